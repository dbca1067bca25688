// Times the launcher's configuration reader against libyaml's bare event parse of the same file.
//
//   bench_decode compare FILE RUNS
//       RUNS rounds, each: readConf(FILE), and reading FILE whole plus pulling every event from a
//       libyaml parser over its bytes (the least any YAML reader must do). Also both without the
//       file read: decodeConf and the event parse over the bytes in memory. Prints the medians in
//       microseconds: readconf_us bare_read_parse_us decode_us bare_parse_us, then the file's size.
//       The file must decode without error.
//   bench_decode hostile FILE RUNS
//       readConf(FILE) RUNS times; prints the median in microseconds, "rejected" or "accepted",
//       and the first line of the error text.

#include <fcntl.h>
#include <unistd.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config.h"

namespace {

using Clock = std::chrono::steady_clock;

double usSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool readFile(const char* path, std::string& out) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

// Pulls every event of the input; returns the number of events, or -1 on a parse error.
long parseEvents(const std::string& bytes) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) return -1;
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size());
  long events = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) {
      events = -1;
      break;
    }
    const bool end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    ++events;
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return events;
}

int compare(const char* path, int runs) {
  std::string bytes;
  if (!readFile(path, bytes)) {
    std::fprintf(stderr, "bench_decode: cannot read %s\n", path);
    return 1;
  }
  std::vector<double> readConfUs, bareReadUs, decodeUs, bareUs;
  for (int i = 0; i < runs + 2; ++i) {
    auto t = Clock::now();
    orvan::AppConf conf;
    const orvan::Error err = orvan::readConf(path, conf);
    const double a = usSince(t);
    if (err) {
      std::fprintf(stderr, "bench_decode: readConf failed: %s\n", err.text().c_str());
      return 1;
    }

    t = Clock::now();
    std::string again;
    const bool ok = readFile(path, again) && parseEvents(again) > 0;
    const double b = usSince(t);
    if (!ok) {
      std::fprintf(stderr, "bench_decode: libyaml rejects %s\n", path);
      return 1;
    }

    t = Clock::now();
    orvan::AppConf conf2;
    const orvan::Error err2 = orvan::decodeConf(bytes, conf2);
    const double c = usSince(t);
    if (err2) return 1;

    t = Clock::now();
    const long events = parseEvents(bytes);
    const double d = usSince(t);
    if (events <= 0) return 1;

    if (i >= 2) {  // the first two rounds warm the caches
      readConfUs.push_back(a);
      bareReadUs.push_back(b);
      decodeUs.push_back(c);
      bareUs.push_back(d);
    }
  }
  std::printf("%.1f %.1f %.1f %.1f %zu\n", median(readConfUs), median(bareReadUs), median(decodeUs),
              median(bareUs), bytes.size());
  return 0;
}

int hostile(const char* path, int runs) {
  std::vector<double> us;
  std::string firstLine;
  bool rejected = true;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    orvan::AppConf conf;
    const orvan::Error err = orvan::readConf(path, conf);
    us.push_back(usSince(t));
    rejected = static_cast<bool>(err);
    firstLine = err.text().substr(0, err.text().find('\n'));
  }
  std::printf("%.1f %s %s\n", median(us), rejected ? "rejected" : "accepted", firstLine.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 4 && mode == "compare") return compare(argv[2], std::atoi(argv[3]));
  if (argc == 4 && mode == "hostile") return hostile(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: bench_decode compare|hostile FILE RUNS\n");
  return 2;
}
