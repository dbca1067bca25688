#pragma once

// The rounds and the report that both start-up runners share (the native one and the one that
// runs under Wine): every command once per round in an order shuffled afresh each round, and
// medians over the rounds, with differences taken within each round.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace bench {

inline double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(pos);
  const std::size_t hi = std::min(lo + 1, v.size() - 1);
  const double frac = pos - static_cast<double>(lo);
  return v[lo] * (1 - frac) + v[hi] * frac;
}

// Calls run(index) for each of k commands in every round and keeps the samples of the rounds
// after the warm-up ones. A fixed order would always start the same program right after
// another (one started right after itself finds more of its pages warm); the shuffle's seed is
// fixed, so every run sees the same sequence of orders.
template <class Sample, class Run>
std::vector<std::vector<Sample>> shuffledRounds(std::size_t k, int warmup, int runs, Run run) {
  std::vector<std::vector<Sample>> samples(k);
  std::vector<std::size_t> order(k);
  for (std::size_t n = 0; n < k; ++n) order[n] = n;
  std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
  auto random = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  for (int round = 0; round < warmup + runs; ++round) {
    for (std::size_t n = k; n > 1; --n) std::swap(order[n - 1], order[random() % n]);
    for (std::size_t idx : order) {
      Sample s = run(idx);
      if (round >= warmup) samples[idx].push_back(s);
    }
  }
  return samples;
}

// Prints "cmd K wall_median cpu_median wall_q1 wall_q3 memory_median" for every command and
// "diff J K wall_median_of(J-K) cpu_median_of(J-K)" for every pair; memory(sample) gives the
// sample's memory figure in KiB.
template <class Sample, class Memory>
void printReport(const std::vector<std::vector<Sample>>& samples, Memory memory) {
  const std::size_t k = samples.size();
  for (std::size_t c = 0; c < k; ++c) {
    std::vector<double> wall, cpuUs, mem;
    for (const Sample& s : samples[c]) {
      wall.push_back(s.wallUs);
      cpuUs.push_back(s.cpuUs);
      mem.push_back(static_cast<double>(memory(s)));
    }
    std::printf("cmd %zu %.1f %.1f %.1f %.1f %.0f\n", c, quantile(wall, 0.5), quantile(cpuUs, 0.5),
                quantile(wall, 0.25), quantile(wall, 0.75), quantile(mem, 0.5));
  }
  for (std::size_t a = 1; a < k; ++a) {
    for (std::size_t b = 0; b < a; ++b) {
      std::vector<double> wall, cpuUs;
      for (std::size_t r = 0; r < samples[a].size(); ++r) {
        wall.push_back(samples[a][r].wallUs - samples[b][r].wallUs);
        cpuUs.push_back(samples[a][r].cpuUs - samples[b][r].cpuUs);
      }
      std::printf("diff %zu %zu %.1f %.1f\n", a, b, quantile(wall, 0.5), quantile(cpuUs, 0.5));
    }
  }
}

}  // namespace bench
