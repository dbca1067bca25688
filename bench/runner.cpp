// Times commands precisely: each run is one posix_spawn and one wait4, no shell, wall time from the
// monotonic clock around both, CPU time (user + system, the command's waited-for children
// included) from the rusage that wait4 returns. The runner and everything it starts are pinned to
// one CPU, so that a start-up is not spread over CPUs that wake at their own pace. The commands
// run in rounds, each round all of them once in an order shuffled afresh (the same sequence of
// orders on every run), so that each command comes in every position and after every other one
// alike: a program started right after itself finds more of its pages warm. Figures are medians
// over the rounds, and differences between two commands are medians of the differences within
// each round, so that a slow drift of the machine cancels out of them.
//
//   bench_runner [-n ROUNDS] [-w WARMUP] [-p PREP] [-m PROBE_MS] [-c CPU] -- CMD ARGS...
//                [-- CMD ARGS...]...
//
// PREP is a shell command run untimed before every run (for instance "sync"). With -m the runner
// reads VmHWM of the started process from /proc after PROBE_MS milliseconds, while it still runs.
// CPU defaults to the highest-numbered CPU the runner may use. Standard input, output and error of
// the commands are the null device. Prints, for each command K (from 0, in the order given):
//   cmd K wall_median_us cpu_median_us wall_q1_us wall_q3_us vmhwm_median_kib
// and for each pair of commands J > K:
//   diff J K wall_median_of(J-K)_us cpu_median_of(J-K)_us

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "rounds.h"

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

// The same file actions for every command, made once, so that no command pays for them.
class NullStdio {
 public:
  NullStdio() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
  }
  ~NullStdio() { posix_spawn_file_actions_destroy(&actions_); }
  NullStdio(const NullStdio&) = delete;
  NullStdio& operator=(const NullStdio&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

Sample runOnce(const NullStdio& stdio, std::vector<char*>& argv, int probeMs) {
  Sample s;
  pid_t pid = 0;
  const double start = nowUs();
  const int rc = posix_spawn(&pid, argv[0], stdio.get(), nullptr, argv.data(), environ);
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

// Pins the runner, and so everything it starts, to cpu; -1 picks the highest allowed one.
void pin(int cpu) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    std::perror("bench_runner: sched_getaffinity");
    std::exit(2);
  }
  if (cpu < 0) {
    for (int c = CPU_SETSIZE - 1; c >= 0 && cpu < 0; --c) {
      if (CPU_ISSET(c, &allowed)) cpu = c;
    }
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    std::fprintf(stderr, "bench_runner: cannot pin to CPU %d: %s\n", cpu, std::strerror(errno));
    std::exit(2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 100;
  int warmup = 5;
  int probeMs = 0;
  int cpu = -1;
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
    } else if (opt == "-c") {
      cpu = std::atoi(argv[++i]);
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
                 "usage: bench_runner [-n ROUNDS] [-w WARMUP] [-p PREP] [-m PROBE_MS] [-c CPU] "
                 "-- CMD ARGS... [-- CMD ARGS...]...\n");
    return 2;
  }
  for (auto& c : cmds) c.push_back(nullptr);
  pin(cpu);

  const NullStdio stdio;
  const size_t k = cmds.size();
  const auto samples = bench::shuffledRounds<Sample>(k, warmup, runs, [&](size_t idx) {
    runPrep(prep);
    return runOnce(stdio, cmds[idx], probeMs);
  });
  bench::printReport(samples, [](const Sample& s) { return s.hwmKib; });
  return 0;
}
