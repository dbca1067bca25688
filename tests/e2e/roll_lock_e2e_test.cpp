// The roll lock seen from outside: a start that finds the staged directory held says that it
// waits, and either rolls once the holder lets go or, past the bound (shortened through the
// test build of the launcher), ends with the lock error and -1, the installation untouched; a
// lock whose holder ended is taken at once; and on Windows every spelling of one folder meets
// the same lock, while no named object of any kind can fail a start.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "dir_holder.h"
#include "e2e_fixture.h"
#include "platform/fs.h"

namespace orvan::testing {
namespace {

constexpr const char* kBoundMs = "2000";
constexpr const char* kBoundText = "held by another launcher or program for 2 seconds";

class RollLockE2E : public StagedUpdateTest {
 protected:
  void SetUp() override {
    lay({{"app.jar", "old app"},
         {"lib/core.jar", "old core"},
         {"update/app.jar", "new app"},
         {"update/lib/core.jar", "new core"}});
  }

  RunResult startWithBound(const std::string& confPath) {
    RunOptions o;
    o.args = {confPath};
    o.env = {{"ORVAN_TEST_ROLL_LOCK_BOUND_MS", kBoundMs}};
    return launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
  }

  std::string waitLine() const { return "update waiting for another launcher: " + staged() + "\n"; }

  void expectRolled() {
    EXPECT_EQ("new app", test::readFile(base("app.jar")));
    EXPECT_EQ("new core", test::readFile(base("lib/core.jar")));
    EXPECT_FALSE(test::pathExists(base("update")));
    EXPECT_TRUE(report().present);
  }
};

TEST_F(RollLockE2E, AHolderThatNeverLetsGoEndsTheStartAtTheBoundWithNothingTouched) {
  struct Case {
    const char* name;
    HoldKind kind;
  } cases[] = {
      {"another launcher", HoldKind::AsALauncher},
      {"a process that may only read the staged directory", HoldKind::AsAReader},
  };
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  const auto before = contents("");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DirHolder holder(staged(), k.kind);
    ASSERT_TRUE(holder.held());
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = startWithBound(confPath);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_RAN(r);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    EXPECT_EQ("read conf " + confPath + "\n" + waitLine() + "update dir at path " + staged() +
                  "\nupdate roll error lock " + staged() + ": " + kBoundText + "\n",
              r.out);
    EXPECT_GE(took, std::chrono::milliseconds(2000));
    EXPECT_LT(took, std::chrono::milliseconds(2000 + 20000));
    EXPECT_EQ(before, contents(""));
    EXPECT_FALSE(report().present);
  }
}

TEST_F(RollLockE2E, AWaitingStartRollsAsSoonAsTheHolderLetsGo) {
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  DirHolder holder(staged(), HoldKind::AsALauncher);
  ASSERT_TRUE(holder.held());
  // Let go once the launcher says that it waits: after a fixed delay, a start slowed down by a
  // loaded machine could find the lock free already and never wait. After 30 s it is let go
  // all the same, and the output below tells what went wrong.
  std::thread letGo([&] {
    const auto out = test::fsPath(dir.sub("stdout.txt"));
    for (int i = 0; i < 3000; ++i) {
      std::ifstream in(out, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (text.find("update waiting for another launcher") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    holder.release();
  });
  const RunResult r = launchConf(confPath);
  letGo.join();
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\n" + waitLine() + "update dir at path " + staged() +
                "\nupdate directory deleted " + staged() + "\n" + runLine(c) + "[java out]\n",
            r.out);
  expectRolled();
}

// A start that comes after the launcher ahead of it removed the staged tree skips the update
// and starts Java; it never reports the removed tree as a roll error. Where it waited, the
// launcher ahead removes the tree while it holds the lock and then lets go, as a rolling
// launcher does: the start's next try finds the directory gone. Natively there is a moment
// besides, between the lock's open and its flock: a start that opened the directory just before
// the removal takes the lock on a directory that is gone (its inode lives on while open), and
// only the look after the lock finds it missing. The test build holds the lock call at that
// moment while the test removes the tree. On Windows the open is the lock, with no such moment.
TEST_F(RollLockE2E, AStartAfterTheLauncherAheadRemovedTheTreeSkipsTheUpdate) {
  struct Case {
    const char* name;
    bool waited;  // the start found the lock held first, and waited
    // The lock call held (ORVAN_TEST_HOLD), or none: after a wait, the second try's.
    const char* hold;
  } cases[] = {
      {"a start that waited, trying again after the removal", true, nullptr},
#ifndef _WIN32
      {"a start that waited, held between its open and its flock", true, "lock:2:update"},
      {"a start that came just after, held between its open and its flock", false, "lock:1:update"},
#endif
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    const Conf c = rollConf(true);
    const std::string confPath = writeConf(c);
    std::optional<DirHolder> holder;
    if (k.waited) {
      holder.emplace(staged(), HoldKind::AsALauncher);
      ASSERT_TRUE(holder->held());
    }
    const std::string flag = dir.sub("held.flag");
    // The moment: the start holds at the chosen call, or says that it waits.
    const auto atTheMoment = [&] {
      if (k.hold != nullptr) return test::pathExists(flag);
      std::ifstream in(test::fsPath(dir.sub("stdout.txt")), std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      return text.find("update waiting for another launcher") != std::string::npos;
    };
    bool reached = false;
    std::atomic<bool> ended{false};
    // The launcher ahead: at the moment it removes the staged tree and ends, which lets go of
    // its lock; then the start goes on. A start that never gets there ends the watch at once (a
    // waiting one at its bound).
    std::thread ahead([&] {
      for (int i = 0; i < 3000 && !reached && !ended; ++i) {
        reached = atTheMoment();
        if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (reached) {
        EXPECT_FALSE(platform::removeAll(staged()));
      }
      holder.reset();
      std::error_code ignored;
      std::filesystem::remove(test::fsPath(flag), ignored);
    });
    RunOptions o;
    o.args = {confPath};
    // Once held, the start takes the lock whatever the time; the bound only ends a start that
    // never gets to the moment.
    o.env = {{"ORVAN_TEST_ROLL_LOCK_BOUND_MS", "5000"}};
    if (k.hold != nullptr) {
      o.env.emplace_back("ORVAN_TEST_HOLD", k.hold);
      o.env.emplace_back("ORVAN_TEST_HOLD_FLAG", flag);
    }
    const auto started = std::chrono::steady_clock::now();
    const RunResult r = launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
    const auto took = std::chrono::steady_clock::now() - started;
    ended = true;
    ahead.join();
    ASSERT_RAN(r);
    EXPECT_TRUE(reached);
    // A held call goes on as soon as the test lets it, long before the hold's own 30 s.
    EXPECT_LT(took, std::chrono::seconds(20));
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ("read conf " + confPath + "\n" + (k.waited ? waitLine() : "") + "update directory " +
                  staged() + " doesn't exist. skip update\n" + runLine(c) + "[java out]\n",
              r.out);
    EXPECT_EQ("old app", test::readFile(base("app.jar")));
    EXPECT_EQ("old core", test::readFile(base("lib/core.jar")));
    EXPECT_TRUE(report().present);
    forgetReport();
  }
}

TEST_F(RollLockE2E, WhatKeepsNoLauncherOutNeverDelaysAStart) {
  struct Case {
    const char* name;
    bool onBase;  // held on the base directory, not the staged one
    HoldKind kind;
  } cases[] = {
      {"a program that locks nothing", false, HoldKind::Benign},
      {"an open for attributes only", false, HoldKind::AttributesOnly},
      // Where the lock of an earlier design was (natively): it no longer counts.
      {"the base directory held as a launcher holds the staged one", true, HoldKind::AsALauncher},
      {"the base directory held by a reader", true, HoldKind::AsAReader},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    const Conf c = rollConf(false);
    const std::string confPath = writeConf(c);
    DirHolder holder(k.onBase ? base() : staged(), k.kind);
    ASSERT_TRUE(holder.held());
    const RunResult r = startWithBound(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rollHead(confPath) + runLine(c) + "[java out]\n", r.out);
    EXPECT_EQ("new app", test::readFile(base("app.jar")));
    test::writeFile(base("app.jar"), "old app");
  }
}

TEST_F(RollLockE2E, ALockLeftByAHolderThatEndedIsTakenAtOnce) {
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunOptions o;
  o.args = {confPath};
  // Killed at its first write, in the middle of the copy, holding the lock.
  o.env = {{"ORVAN_TEST_FAULT", "write:1:kill"}};
  const RunResult killed = launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
  ASSERT_RAN(killed);
  ASSERT_NE(0u, killed.exitCode);
  ASSERT_EQ(rollHead(confPath), killed.out);
  ASSERT_TRUE(test::pathExists(base("update")));
  const RunResult r = startWithBound(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  expectRolled();
}

#ifdef _WIN32

// A second drive letter for a folder, as subst or a mapped drive gives it: under Wine a link in
// the prefix's dosdevices, made and removed by a Linux program (which Wine starts detached, so
// its effect is waited for; its command line is split by Windows rules); on Windows
// DefineDosDeviceW.
class DriveLetter {
 public:
  explicit DriveLetter(const std::string& folder) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    for (wchar_t c = L'Y'; c >= L'M' && letter_ == 0; --c) {
      if (GetFileAttributesW((std::wstring(1, c) + L":\\").c_str()) == INVALID_FILE_ATTRIBUTES) {
        letter_ = c;
      }
    }
    if (letter_ == 0) {
      why_ = "no free drive letter";
      return;
    }
    const std::wstring drive = std::wstring(1, letter_) + L":";
    if (unixName == nullptr) {
      if (!DefineDosDeviceW(0, drive.c_str(), platform::toWide(folder).c_str())) {
        why_ = "DefineDosDeviceW failed: " + std::to_string(GetLastError());
      }
      return;
    }
    char* target = unixName(platform::toWide(folder).c_str());
    const std::string prefix = winePrefix();
    if (target == nullptr || prefix.empty()) {
      why_ = "the Wine prefix or the folder's Linux path is unknown";
      return;
    }
    link_ = prefix + "/dosdevices/" + static_cast<char>(std::tolower(letter_)) + ":";
    runLinux(L"Z:\\bin\\ln", "ln -s \"" + std::string(target) + "\" \"" + link_ + "\"");
    HeapFree(GetProcessHeap(), 0, target);
    if (!waitFor(true)) why_ = "the link " + link_ + " did not appear";
  }
  ~DriveLetter() {
    if (letter_ == 0) return;
    if (link_.empty()) {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION, (std::wstring(1, letter_) + L":").c_str(), nullptr);
      return;
    }
    runLinux(L"Z:\\bin\\rm", "rm -f \"" + link_ + "\"");
    waitFor(false);
  }
  DriveLetter(const DriveLetter&) = delete;
  DriveLetter& operator=(const DriveLetter&) = delete;

  // Empty when the letter is there, else why not.
  const std::string& why() const { return why_; }
  std::string root() const { return std::string(1, static_cast<char>(letter_)) + ":\\"; }

 private:
  static std::string winePrefix() {
    wchar_t buffer[4096];
    DWORD n = GetEnvironmentVariableW(L"WINEPREFIX", buffer, 4096);
    if (n > 0 && n < 4096) return platform::toUtf8(std::wstring(buffer, n));
    n = GetEnvironmentVariableW(L"HOME", buffer, 4096);
    if (n > 0 && n < 4096) return platform::toUtf8(std::wstring(buffer, n)) + "/.wine";
    return "";
  }
  static void runLinux(const wchar_t* program, const std::string& line) {
    std::wstring command = platform::toWide(line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process)) {
      if (process.hThread != nullptr) CloseHandle(process.hThread);
      if (process.hProcess != nullptr) CloseHandle(process.hProcess);
    }
  }
  bool waitFor(bool there) const {
    for (int i = 0; i < 250; ++i) {
      const bool now = GetFileAttributesW((std::wstring(1, letter_) + L":\\").c_str()) !=
                       INVALID_FILE_ATTRIBUTES;
      if (now == there) return true;
      Sleep(20);
    }
    return false;
  }

  wchar_t letter_ = 0;
  std::string link_;
  std::string why_;
};

// Two starts at once through three spellings of one folder (its own path, a second drive letter,
// the \\?\ form): one rolls, the others wait for it or come after it, and all start Java.
TEST_F(RollLockE2E, StartsThroughOtherSpellingsOfTheFolderRollOnce) {
  DriveLetter letter(dir.path());
  if (!letter.why().empty()) GTEST_SKIP() << letter.why();
  ASSERT_TRUE(test::pathExists(letter.root() + "base\\update\\app.jar"));
  const std::vector<std::string> spellings = {baseDir, letter.root() + "base", "\\\\?\\" + baseDir};
  std::vector<std::pair<std::string, std::string>> tree = {{"app.jar", "old app"}};
  for (int i = 0; i < 300; ++i) {
    tree.emplace_back("update/lib/" + std::to_string(i) + ".jar", "new " + std::to_string(i));
  }
  tree.emplace_back("update/app.jar", "new app");
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    lay(tree);
    std::vector<RunResult> results(spellings.size());
    std::vector<std::string> confs;
    std::vector<Conf> cs;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      Conf c = rollConf(true);
      c.baseDir = spellings[i];
      cs.push_back(c);
      confs.push_back(writeConf(c, "spelling" + std::to_string(i) + ".yaml"));
    }
    std::vector<std::thread> starts;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      starts.emplace_back([&, i] {
        const std::string own = makeDir("start" + std::to_string(i));
        std::error_code ignored;
        std::filesystem::remove(fsPath(own + "/report.txt"), ignored);
        RunOptions o;
        o.args = {confs[i]};
        o.captureDir = own;
        o.env = {{"FAKE_JAVA_REPORT", own + "/report.txt"}};
        results[i] = runProgram(ORVAN_LAUNCHER_PATH, o);
      });
    }
    for (std::thread& t : starts) t.join();
    int rolls = 0;
    for (std::size_t i = 0; i < spellings.size(); ++i) {
      SCOPED_TRACE(spellings[i]);
      const RunResult& r = results[i];
      ASSERT_RAN(r);
      EXPECT_EQ(0u, r.exitCode) << r.out;
      const std::string stagedHere = spellings[i] + "/update";
      const std::string head = "read conf " + confs[i] + "\n";
      const std::string skip = "update directory " + stagedHere + " doesn't exist. skip update\n" +
                               runLine(cs[i]) + "[java out]\n";
      const std::string rolled = head + "update dir at path " + stagedHere +
                                 "\nupdate directory deleted " + stagedHere + "\n" +
                                 runLine(cs[i]) + "[java out]\n";
      const std::string waited =
          head + "update waiting for another launcher: " + stagedHere + "\n" + skip;
      EXPECT_TRUE(r.out == rolled || r.out == waited || r.out == head + skip) << r.out;
      rolls += r.out == rolled ? 1 : 0;
      EXPECT_TRUE(test::pathExists(dir.sub("start" + std::to_string(i) + "/report.txt")));
    }
    EXPECT_EQ(1, rolls);
    EXPECT_FALSE(test::pathExists(base("update")));
    EXPECT_EQ("new app", test::readFile(base("app.jar")));
    EXPECT_EQ("new 299", test::readFile(base("lib/299.jar")));
  }
}

// The name a launcher of an earlier design gave its lock (a mutex named from the staged path's
// text), for the staged directory at the full path staged.
std::wstring earlierLockName(const std::string& staged) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  std::string full = staged;
  while (!full.empty() && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  for (char c : full) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "orvan-launcher-roll-";
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(hash >> shift) & 0xf]);
  return platform::toWide(name);
}

// Objects of every kind under every name that a launcher has used or plausibly might: none of
// them fails or holds up a start.
TEST_F(RollLockE2E, NoNamedObjectOfAnyKindFailsOrDelaysAStart) {
  std::wstring stagedName = platform::toWide(staged());
  for (wchar_t& ch : stagedName) ch = ch == L'\\' ? L'/' : ch;
  std::vector<std::wstring> names;
  for (const wchar_t* space : {L"Local\\", L"Global\\", L""}) {
    names.push_back(space + earlierLockName(staged()));
    names.push_back(space + earlierLockName(platform::cleanPath(staged())));
    names.push_back(std::wstring(space) + L"orvan-launcher-roll");
    names.push_back(std::wstring(space) + L"orvan-launcher");
    names.push_back(space + stagedName);
  }
  struct Kind {
    const char* name;
    HANDLE (*make)(const std::wstring&);
  } kinds[] = {
      {"event",
       [](const std::wstring& n) { return CreateEventW(nullptr, TRUE, FALSE, n.c_str()); }},
      {"owned mutex", [](const std::wstring& n) { return CreateMutexW(nullptr, TRUE, n.c_str()); }},
      {"semaphore",
       [](const std::wstring& n) { return CreateSemaphoreW(nullptr, 0, 1, n.c_str()); }},
      {"file mapping",
       [](const std::wstring& n) {
         return CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096,
                                   n.c_str());
       }},
      {"waitable timer",
       [](const std::wstring& n) { return CreateWaitableTimerW(nullptr, TRUE, n.c_str()); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    std::vector<HANDLE> made;
    for (const std::wstring& name : names) {
      if (HANDLE h = kind.make(name); h != nullptr) made.push_back(h);
    }
    ASSERT_FALSE(made.empty());
    SetUp();
    const Conf c = rollConf(true);
    const std::string confPath = writeConf(c);
    const RunResult r = startWithBound(confPath);
    for (HANDLE h : made) CloseHandle(h);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
    expectRolled();
    forgetReport();
  }
}

#endif

}  // namespace
}  // namespace orvan::testing
