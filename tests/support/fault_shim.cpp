// Linked only into the test build of the launcher (orvan-launcher-faulty): before main runs, it
// arms one file-system fault from the environment, so that an end-to-end test can make one
// chosen system call of the real launcher fail. The shipped launcher reads no such variable.
//
//   ORVAN_TEST_FAULT=op:calls:code[:pathsuffix]
//
// op is one of stat, readdir, mkdir, open, read, write, sync, chmod, close, remove, lock (the
// roll lock on POSIX), untyped (a listing without entry types, POSIX; the code is not used);
// calls counts
// the matching calls from 1 and is one (3), a range (3-5: the third to the fifth, then the
// fault clears) or open-ended (3-: the third and every one after it); code is the system error
// code (errno, or a Win32 code on Windows), or "kill" to have the process killed at that call
// (SIGKILL natively);
// pathsuffix, which may itself hold colons, limits the fault to paths ending with it.
//
//   ORVAN_TEST_HOLD=op:nth[:pathsuffix]  holds the nth matching call of op (one with a hold
//                                        point: lock, POSIX) just before it is made
//   ORVAN_TEST_HOLD_FLAG=path            the file made when that call is held; the call goes on
//                                        once the test removes it (after 30 s at the latest)
//   ORVAN_TEST_ROLL_LOCK_BOUND_MS=N      waits at most N ms (N > 0) for another launcher
//   ORVAN_TEST_HOLDERS=name:pid[,...]    who the system says holds a file in use (Windows);
//                                        empty: nobody
//
// A malformed value ends the program with status 125 before anything else happens.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/faults.h"

namespace {

using orvan::platform::FsCall;
using orvan::platform::FsFault;

std::optional<FsCall> callNamed(std::string_view name) {
  static constexpr std::pair<std::string_view, FsCall> kCalls[] = {
      {"stat", FsCall::Stat},     {"readdir", FsCall::ReadDir}, {"mkdir", FsCall::MakeDir},
      {"open", FsCall::Open},     {"read", FsCall::Read},       {"write", FsCall::Write},
      {"sync", FsCall::Sync},     {"chmod", FsCall::Chmod},     {"close", FsCall::Close},
      {"remove", FsCall::Remove}, {"lock", FsCall::Lock},       {"untyped", FsCall::Untyped},
  };
  for (const auto& [n, call] : kCalls) {
    if (n == name) return call;
  }
  return std::nullopt;
}

std::optional<unsigned long> number(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value;
}

constexpr unsigned long kMostCalls = 1000000;

// "3", "3-5" or "3-" into the fault's nth and times; false when malformed.
bool parseCalls(std::string_view text, FsFault& fault) {
  const size_t dash = text.find('-');
  const std::optional<unsigned long> first = number(text.substr(0, dash));
  if (!first || *first == 0 || *first > kMostCalls) return false;
  fault.nth = static_cast<int>(*first);
  if (dash == std::string_view::npos) return true;
  const std::string_view rest = text.substr(dash + 1);
  if (rest.empty()) {
    fault.times = orvan::platform::kEveryCall;
    return true;
  }
  const std::optional<unsigned long> last = number(rest);
  if (!last || *last < *first || *last > kMostCalls) return false;
  fault.times = static_cast<int>(*last - *first + 1);
  return true;
}

std::optional<FsFault> parseFault(std::string_view text) {
  const size_t first = text.find(':');
  const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const size_t third = text.find(':', second + 1);
  const std::optional<FsCall> call = callNamed(text.substr(0, first));
  const std::string_view codeText = text.substr(
      second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);
  const bool kill = codeText == "kill";
  const std::optional<unsigned long> code = kill ? 0ul : number(codeText);
  FsFault fault;
  if (!call || !parseCalls(text.substr(first + 1, second - first - 1), fault) || !code ||
      *code > 0xFFFFFFFFul) {
    return std::nullopt;
  }
  fault.kill = kill;
  fault.call = *call;
  fault.code = static_cast<std::uint32_t>(*code);
  if (third != std::string_view::npos) {
    fault.path = std::string(text.substr(third + 1));
    fault.pathIsSuffix = true;
  }
  return fault;
}

// "javaw.exe:4242,indexer.exe:77" into holders; false when malformed.
bool parseHolders(std::string_view text, std::vector<orvan::FileHolder>& out) {
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t colon = item.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::optional<unsigned long> pid = number(item.substr(colon + 1));
    if (!pid || *pid > 0xFFFFFFFFul) return false;
    out.push_back({std::string(item.substr(0, colon)), static_cast<std::uint32_t>(*pid)});
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

// The hold of ORVAN_TEST_HOLD: which call, and the flag file that says it is held.
struct Hold {
  FsCall call = FsCall::Lock;
  unsigned long nth = 1;
  std::string suffix;
  std::string flag;
  unsigned long seen = 0;
};
Hold chosenHold;

std::optional<Hold> parseHold(std::string_view text) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find(':', first + 1);
  const std::optional<FsCall> call = callNamed(text.substr(0, first));
  const std::optional<unsigned long> nth = number(text.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1));
  if (!call || !nth || *nth == 0 || *nth > kMostCalls) return std::nullopt;
  Hold h;
  h.call = *call;
  h.nth = *nth;
  if (second != std::string_view::npos) h.suffix = std::string(text.substr(second + 1));
  return h;
}

bool flagThere(const std::string& flag) {
  std::FILE* f = std::fopen(flag.c_str(), "rb");
  if (f != nullptr) std::fclose(f);
  return f != nullptr;
}

// Makes the flag at the chosen call and waits until the test removes it: the test does what it
// must at this moment, then lets the call go on.
void holdCall(FsCall call, std::string_view path) {
  Hold& h = chosenHold;
  if (call != h.call || !path.ends_with(h.suffix) || ++h.seen != h.nth) return;
  if (std::FILE* f = std::fopen(h.flag.c_str(), "wb")) std::fclose(f);
  for (int i = 0; i < 3000 && flagThere(h.flag); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

[[noreturn]] void malformed(const char* name, const char* text) {
  std::fprintf(stderr, "%s: cannot read \"%s\"\n", name, text);
  std::exit(125);
}

const bool armedFromEnvironment = [] {
  namespace seam = orvan::platform::test_seam;
  if (const char* text = std::getenv("ORVAN_TEST_ROLL_LOCK_BOUND_MS")) {
    const std::optional<unsigned long> ms = number(text);
    if (!ms || *ms == 0 || *ms > 0xFFFFFFFFul) malformed("ORVAN_TEST_ROLL_LOCK_BOUND_MS", text);
    seam::rollLockBoundMs = static_cast<std::uint32_t>(*ms);
  }
  if (const char* text = std::getenv("ORVAN_TEST_HOLDERS")) {
    static std::vector<orvan::FileHolder> holders;
    if (!parseHolders(text, holders)) malformed("ORVAN_TEST_HOLDERS", text);
    seam::holders = &holders;
  }
  if (const char* text = std::getenv("ORVAN_TEST_HOLD")) {
    const std::optional<Hold> h = parseHold(text);
    if (!h) malformed("ORVAN_TEST_HOLD", text);
    const char* flag = std::getenv("ORVAN_TEST_HOLD_FLAG");
    if (flag == nullptr || *flag == '\0') malformed("ORVAN_TEST_HOLD_FLAG", flag ? flag : "");
    chosenHold = *h;
    chosenHold.flag = flag;
    seam::hold = holdCall;
  }
  const char* text = std::getenv("ORVAN_TEST_FAULT");
  if (text == nullptr) return false;
  const std::optional<FsFault> fault = parseFault(text);
  if (!fault) malformed("ORVAN_TEST_FAULT", text);
  orvan::platform::fault_detail::armed.push_back({*fault});
  return true;
}();

}  // namespace
