// Times commands precisely: each run is one posix_spawn and one wait4, wall time from the
// monotonic clock around both, CPU time (user + system, the command's waited-for children
// included) from the rusage that wait4 returns. The commands are run in turns, the order reversed
// every other round, so that a slow drift of the machine falls on all of them alike.
//
//   bench_runner [-n RUNS] [-w WARMUP] [-p PREP] [-m PROBE_MS] -- CMD ARGS... [-- CMD ARGS...]...
//
// PREP is a shell command run untimed before every run (for instance "sync"). With -m the runner
// reads VmHWM of the started process from /proc after PROBE_MS milliseconds, while it still runs.
// Standard input, output and error of the commands are the null device. One line per command:
//   index wall_median_us cpu_median_us wall_q1_us wall_q3_us vmhwm_median_kib

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
  double wallUs = 0;
  double cpuUs = 0;
  long hwmKib = -1;
};

double nowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

double tvUs(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) * 1e6 + static_cast<double>(tv.tv_usec);
}

long readHwmKib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      kib = std::strtol(line + 6, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kib;
}

[[noreturn]] void die(const char* what, const std::vector<char*>& argv) {
  std::fprintf(stderr, "bench_runner: %s:", what);
  for (char* a : argv) {
    if (a) std::fprintf(stderr, " %s", a);
  }
  std::fprintf(stderr, "\n");
  std::exit(2);
}

Sample runOnce(std::vector<char*>& argv, int probeMs) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  Sample s;
  pid_t pid = 0;
  const double start = nowUs();
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  if (rc != 0) die(std::strerror(rc), argv);
  if (probeMs > 0) {
    const timespec pause{probeMs / 1000, (probeMs % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
    s.hwmKib = readHwmKib(pid);
  }
  int status = 0;
  rusage ru{};
  pid_t got;
  do {
    got = wait4(pid, &status, 0, &ru);
  } while (got < 0 && errno == EINTR);
  s.wallUs = nowUs() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (got != pid) die("wait4 failed", argv);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("command failed", argv);
  s.cpuUs = tvUs(ru.ru_utime) + tvUs(ru.ru_stime);
  return s;
}

void runPrep(const char* prep) {
  if (!prep) return;
  if (std::system(prep) != 0) {
    std::fprintf(stderr, "bench_runner: prep command failed: %s\n", prep);
    std::exit(2);
  }
}

double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  const double pos = q * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<size_t>(pos);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  const double frac = pos - static_cast<double>(lo);
  return v[lo] * (1 - frac) + v[hi] * frac;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 100;
  int warmup = 5;
  int probeMs = 0;
  const char* prep = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) break;
    if (opt == "-n") {
      runs = std::atoi(argv[++i]);
    } else if (opt == "-w") {
      warmup = std::atoi(argv[++i]);
    } else if (opt == "-p") {
      prep = argv[++i];
    } else if (opt == "-m") {
      probeMs = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "bench_runner: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<std::vector<char*>> cmds;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      cmds.emplace_back();
    } else if (!cmds.empty()) {
      cmds.back().push_back(argv[i]);
    }
  }
  std::erase_if(cmds, [](const std::vector<char*>& c) { return c.empty(); });
  if (cmds.empty() || runs < 1) {
    std::fprintf(stderr,
                 "usage: bench_runner [-n RUNS] [-w WARMUP] [-p PREP] [-m PROBE_MS] "
                 "-- CMD ARGS... [-- CMD ARGS...]...\n");
    return 2;
  }
  for (auto& c : cmds) c.push_back(nullptr);

  std::vector<std::vector<Sample>> samples(cmds.size());
  for (int round = 0; round < warmup + runs; ++round) {
    for (size_t k = 0; k < cmds.size(); ++k) {
      const size_t idx = (round % 2 == 0) ? k : cmds.size() - 1 - k;
      runPrep(prep);
      Sample s = runOnce(cmds[idx], probeMs);
      if (round >= warmup) samples[idx].push_back(s);
    }
  }

  for (size_t k = 0; k < cmds.size(); ++k) {
    std::vector<double> wall, cpu, hwm;
    for (const Sample& s : samples[k]) {
      wall.push_back(s.wallUs);
      cpu.push_back(s.cpuUs);
      hwm.push_back(static_cast<double>(s.hwmKib));
    }
    std::printf("%zu %.1f %.1f %.1f %.1f %.0f\n", k, quantile(wall, 0.5), quantile(cpu, 0.5),
                quantile(wall, 0.25), quantile(wall, 0.75), quantile(hwm, 0.5));
  }
  return 0;
}
