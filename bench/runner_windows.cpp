// Times Windows programs from one Windows process (under Wine: the measure of a start-up there).
// Each run is one CreateProcessW and one wait, wall time from QueryPerformanceCounter around
// both, CPU time (user + kernel of the started process alone) from GetProcessTimes. As in the
// native runner, the commands run in rounds, each round all of them once in an order shuffled
// afresh (the same sequence of orders on every run); figures are medians over the rounds, and
// differences between two commands are medians of the differences within each round.
//
//   bench_runner_windows [-n ROUNDS] [-w WARMUP] [-m PROBE_MS] COMMAND_LINE [COMMAND_LINE]...
//
// Each COMMAND_LINE is one argument: a whole command line, the program first. With -m the
// runner reads the started process's peak working set after PROBE_MS milliseconds, while it
// still runs. Standard input, output and error of the commands are the null device. Prints, for
// each command K (from 0, in the order given):
//   cmd K wall_median_us cpu_median_us wall_q1_us wall_q3_us peak_working_set_median_kib
// and for each pair of commands J > K:
//   diff J K wall_median_of(J-K)_us cpu_median_of(J-K)_us

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "rounds.h"

namespace {

struct Sample {
  double wallUs = 0;
  double cpuUs = 0;
  double peakKib = -1;
};

double nowUs() {
  static const double perUs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1e6;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / perUs;
}

double fileTimeUs(const FILETIME& t) {
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  return static_cast<double>(ticks) / 10.0;  // 100 ns units
}

[[noreturn]] void die(const char* what, const std::wstring& line, DWORD code) {
  std::fprintf(stderr, "bench_runner_windows: %s (%lu): %ls\n", what, code, line.c_str());
  std::exit(2);
}

Sample runOnce(const std::wstring& line, HANDLE nul, int probeMs) {
  Sample s;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  // Under a loaded Wine a start fails now and then (ERROR_INTERNAL_ERROR) and succeeds when
  // tried again; such a try is not timed.
  double start = 0;
  for (int tries = 1;; ++tries) {
    std::wstring mutableLine = line;
    start = nowUs();
    if (CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &process)) {
      break;
    }
    if (tries == 3) die("cannot start", line, GetLastError());
    Sleep(50);
  }
  if (probeMs > 0) {
    Sleep(static_cast<DWORD>(probeMs));
    PROCESS_MEMORY_COUNTERS counters{};
    if (K32GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters)) {
      s.peakKib = static_cast<double>(counters.PeakWorkingSetSize) / 1024.0;
    }
  }
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0) {
    die("wait failed", line, GetLastError());
  }
  s.wallUs = nowUs() - start;
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  if (code != 0) die("command failed", line, code);
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(process.hProcess, &created, &exited, &kernel, &user)) {
    s.cpuUs = fileTimeUs(kernel) + fileTimeUs(user);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int runs = 100;
  int warmup = 5;
  int probeMs = 0;
  std::vector<std::wstring> cmds;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if ((arg == L"-n" || arg == L"-w" || arg == L"-m") && i + 1 < argc) {
      const int value = _wtoi(argv[++i]);
      (arg == L"-n" ? runs : arg == L"-w" ? warmup : probeMs) = value;
    } else {
      cmds.push_back(arg);
    }
  }
  if (cmds.empty() || runs < 1) {
    std::fprintf(stderr,
                 "usage: bench_runner_windows [-n ROUNDS] [-w WARMUP] [-m PROBE_MS] "
                 "COMMAND_LINE...\n");
    return 2;
  }
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) die("cannot open", L"NUL", GetLastError());

  const size_t k = cmds.size();
  const auto samples = bench::shuffledRounds<Sample>(
      k, warmup, runs, [&](size_t idx) { return runOnce(cmds[idx], nul, probeMs); });
  bench::printReport(samples, [](const Sample& s) { return s.peakKib; });
  CloseHandle(nul);
  return 0;
}
