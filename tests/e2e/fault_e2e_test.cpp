// The real launcher with one chosen system call failing: a test build of it
// (orvan-launcher-faulty) arms the fault named in ORVAN_TEST_FAULT before main runs. Where the
// machine allows it, the condition is real instead: a small file system that fills up, a
// read-only file, a file another program holds open without sharing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "e2e_fixture.h"
#include "held_file.h"
#include "platform/fs.h"

namespace orvan::testing {
namespace {

#ifdef _WIN32
constexpr std::uint32_t kDenied = 5;      // ERROR_ACCESS_DENIED
constexpr std::uint32_t kSharing = 32;    // ERROR_SHARING_VIOLATION
constexpr std::uint32_t kLock = 33;       // ERROR_LOCK_VIOLATION
constexpr std::uint32_t kDiskFull = 112;  // ERROR_DISK_FULL
constexpr std::uint32_t kIoError = 1117;  // ERROR_IO_DEVICE
constexpr char kSep = '\\';
#else
constexpr std::uint32_t kDenied = EACCES;
constexpr std::uint32_t kDiskFull = ENOSPC;
constexpr std::uint32_t kIoError = EIO;
constexpr char kSep = '/';
#endif

std::string sysText(std::uint32_t code) { return platform::systemErrorText(code); }

class FaultE2E : public StagedUpdateTest {
 protected:
  // "op:calls:code:suffix" with the suffix's "/" in the system's separator; calls is one call
  // ("3"), a run of them ("3-5") or every one from a call on ("3-").
  static std::string fault(std::string_view op, std::string_view calls, std::uint32_t code,
                           std::string_view suffix) {
    std::string s(suffix);
    for (char& ch : s) {
      if (ch == '/') ch = kSep;
    }
    return std::string(op) + ":" + std::string(calls) + ":" + std::to_string(code) + ":" + s;
  }
  static std::string fault(std::string_view op, int nth, std::uint32_t code,
                           std::string_view suffix) {
    return fault(op, std::to_string(nth), code, suffix);
  }

  RunResult launchFaulty(const std::string& confPath, const std::string& faultSpec) {
    RunOptions o;
    o.args = {confPath};
    o.env = {{"ORVAN_TEST_FAULT", faultSpec}};
    return launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
  }
};

// Only the test build arms faults: the shipped launcher rolls the same update untouched.
TEST_F(FaultE2E, ShippedLauncherIgnoresTheFaultVariable) {
  lay({{"a.jar", "old a"}, {"update/a.jar", "new a"}});
  const Conf c = rollConf();
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath, {{"ORVAN_TEST_FAULT", fault("open", 1, kDenied, "a.jar")}});
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  EXPECT_EQ("new a", test::readFile(base("a.jar")));
}

// --- The disk fills up during the copy

// a.jar is copied, big.jar fails part-way (several buffers), z.jar is never reached.
const std::vector<std::pair<std::string, std::string>> kDiskFullTree = {
    {"a.jar", "old a"},        {"big.jar", "old big"},
    {"z.jar", "old z"},        {"update/a.jar", "new a"},
    {"update/z.jar", "new z"}, {"update/big.jar", test::pattern(3 * 32768 + 17)},
};

TEST_F(FaultE2E, DiskFullDuringTheCopyStopsTheRoll) {
  struct Case {
    const char* name;
    std::string fault;
    std::string error;
  } cases[] = {
      {"write", fault("write", 2, kDiskFull, "base/big.jar"),
       "write " + base("big.jar") + ": " + sysText(kDiskFull)},
      {"sync", fault("sync", 1, kDiskFull, "base/big.jar"),
       "sync " + base("big.jar") + ": " + sysText(kDiskFull)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lay(kDiskFullTree);
    const auto stagedBefore = contents("update");
    const std::string confPath = writeConf(rollConf());
    RunResult r = launchFaulty(confPath, c.fault);
    ASSERT_RAN(r);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    EXPECT_EQ(rollHead(confPath) + "update roll error " + c.error + "\n", r.out);
    EXPECT_EQ(stagedBefore, contents("update"));
    EXPECT_EQ("new a", test::readFile(base("a.jar")));
    EXPECT_EQ("old z", test::readFile(base("z.jar")));
    EXPECT_FALSE(report().present);
    forgetReport();
  }
}

#ifndef _WIN32
// Unmounts a file system mounted by the test when the test ends.
// A small file system for the test: the one the test script mounted for this user
// (ORVAN_TEST_SMALL_FS, a 1 MiB tmpfs, for runs as an unprivileged user), or one mounted here
// when the test runs as root. Whatever the test left in it is removed, and what it mounted is
// unmounted.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& scratch) {
    if (const char* given = std::getenv("ORVAN_TEST_SMALL_FS"); given != nullptr && *given) {
      path_ = std::string(given) + "/fault-e2e";
      std::error_code ec;
      std::filesystem::remove_all(fsPath(path_), ec);
      test::makeDirs(path_);
      return;
    }
    if (::geteuid() != 0) {
      why_ = "mounting a small tmpfs needs root, and the test script provided none";
      return;
    }
    test::makeDirs(scratch);
    if (::mount("tmpfs", scratch.c_str(), "tmpfs", 0, "size=1m") != 0) {
      why_ = "cannot mount a tmpfs here: " + sysText(static_cast<std::uint32_t>(errno));
      return;
    }
    path_ = scratch;
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) {
      ::umount2(path_.c_str(), MNT_DETACH);
    } else if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(fsPath(path_), ec);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  const std::string& path() const { return path_; }  // empty: none; why() tells
  const std::string& why() const { return why_; }

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};
#endif

TEST_F(FaultE2E, DiskFullOnARealSmallFileSystem) {
#ifdef _WIN32
  GTEST_SKIP() << "a small file system needs mount(2) as root on the native build; the injected "
                  "ERROR_DISK_FULL cases cover Windows";
#else
  SmallFileSystem small(dir.sub("small"));
  if (small.path().empty()) GTEST_SKIP() << small.why();
  baseDir = small.path() + "/base";
  // 700 KiB staged: the file system has room for it once, not twice.
  lay({{"a.jar", "old a"},
       {"z.jar", "old z"},
       {"update/a.jar", "new a"},
       {"update/big.jar", test::pattern(700 * 1024)},
       {"update/z.jar", "new z"}});
  const auto stagedBefore = contents("update");
  const std::string confPath = writeConf(rollConf());
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update roll error write " + base("big.jar") + ": " +
                sysText(ENOSPC) + "\n",
            r.out);
  EXPECT_EQ(stagedBefore, contents("update"));
  EXPECT_EQ("new a", test::readFile(base("a.jar")));
  EXPECT_EQ("old z", test::readFile(base("z.jar")));
  EXPECT_FALSE(report().present);
#endif
}

// --- The roll lock

// A file system that keeps no locks (an NFS mount without a lock daemon, some FUSE file systems)
// refuses the lock call itself: the roll goes on unserialised instead of failing every start. An
// interrupted lock call is made again; one that fails for another reason still stops the roll.
TEST_F(FaultE2E, LockRefusedByTheFileSystem) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows roll lock is the staged directory held open, with no lock call "
                  "that a file system could refuse";
#else
  struct Case {
    const char* name;
    std::uint32_t code;
    bool rolls;
  } cases[] = {
      {"no locks available", ENOLCK, true},
      {"operation not supported", EOPNOTSUPP, true},
      {"function not implemented", ENOSYS, true},
      {"interrupted, and taken when tried again", EINTR, true},
      {"an input/output error", EIO, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    lay({{"a.jar", "old a"}, {"update/a.jar", "new a"}, {"update/lib/b.jar", "new b"}});
    const Conf c = rollConf();
    const std::string confPath = writeConf(c);
    RunResult r = launchFaulty(confPath, "lock:1:" + std::to_string(k.code) + ":");
    ASSERT_RAN(r);
    if (k.rolls) {
      EXPECT_EQ(0u, r.exitCode);
      EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
      EXPECT_EQ("new a", test::readFile(base("a.jar")));
      EXPECT_EQ("new b", test::readFile(base("lib/b.jar")));
      EXPECT_FALSE(test::pathExists(base("update")));
      EXPECT_TRUE(report().present);
    } else {
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      EXPECT_EQ(
          rollHead(confPath) + "update roll error lock " + staged() + ": " + sysText(k.code) + "\n",
          r.out);
      EXPECT_EQ("old a", test::readFile(base("a.jar")));
      EXPECT_EQ("new a", test::readFile(base("update/a.jar")));
      EXPECT_FALSE(report().present);
    }
    forgetReport();
  }
#endif
}

// A staged directory that this user may not read: the roll stops with the error of its open,
// in the same words on both systems ("open", the staged path, the system's description),
// nothing copied and nothing started. Natively the directory is made unreadable; Wine checks
// no rights that a Windows program could take away, so there both opens of the lock (for
// writing, then for reading) are refused through the test build.
TEST_F(FaultE2E, AStagedDirectoryThisUserMayNotReadStopsTheRollWithItsOpenError) {
  lay({{"a.jar", "old a"}, {"update/a.jar", "new a"}});
  const Conf c = rollConf();
  const std::string confPath = writeConf(c);
#ifdef _WIN32
  // The staged path ends with a slash and update, as the roll joins it.
  const RunResult r = launchFaulty(confPath, "lock:1-:" + std::to_string(kDenied) + ":base/update");
#else
  if (!test::readOnlyIsEnforced(dir)) {
    GTEST_SKIP() << "this user may read any directory (root)";
  }
  std::filesystem::permissions(test::fsPath(base("update")), std::filesystem::perms::none);
  const RunResult r = launchConf(confPath);
  std::filesystem::permissions(test::fsPath(base("update")), std::filesystem::perms::owner_all);
#endif
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(
      rollHead(confPath) + "update roll error open " + staged() + ": " + sysText(kDenied) + "\n",
      r.out);
  EXPECT_EQ("old a", test::readFile(base("a.jar")));
  EXPECT_EQ("new a", test::readFile(base("update/a.jar")));
  EXPECT_FALSE(report().present);
}

// A staged directory that this user may read but not write, or that lies on a write-protected
// volume: the lock's open for writing is refused, and the lock is taken for reading instead, so
// that the roll goes on (rolled without cleanAfterUpdate, as such an update is). Wine refuses
// neither: the refusal of the first open is stood in for.
TEST_F(FaultE2E, AStagedDirectoryThatCannotBeWrittenIsLockedForReading) {
#ifndef _WIN32
  GTEST_SKIP() << "the POSIX lock is an flock on a directory opened for reading in any case";
#else
  struct Case {
    const char* name;
    std::uint32_t code;
  } cases[] = {{"writing denied", kDenied}, {"a write-protected volume", 19}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    lay({{"a.jar", "old a"}, {"update/a.jar", "new a"}});
    const Conf c = rollConf(false);
    const std::string confPath = writeConf(c);
    const RunResult r = launchFaulty(confPath, "lock:1:" + std::to_string(k.code) + ":base/update");
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rollHead(confPath) + runLine(c) + "[java out]\n", r.out);
    EXPECT_EQ("new a", test::readFile(base("a.jar")));
    forgetReport();
  }
#endif
}

// A staged directory whose delete is pending, which Windows reports to the lock's open as
// access denied with STATUS_DELETE_PENDING: the roll that held it has removed it, so there is
// nothing to roll. Wine never reports a pending delete: the refusal and the status of the look
// that follows it are stood in for.
TEST_F(FaultE2E, AStagedDirectoryWhoseDeleteIsPendingIsGone) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no pending deletes: a removed directory is gone at once";
#else
  lay({{"a.jar", "old a"}, {"update/a.jar", "new a"}});
  const Conf c = rollConf();
  const std::string confPath = writeConf(c);
  RunOptions o;
  o.args = {confPath};
  o.env = {{"ORVAN_TEST_FAULT", "lock:1:" + std::to_string(kDenied) + ":base/update"},
           {"ORVAN_TEST_NT_STATUS", std::to_string(0xC0000056u)}};
  const RunResult r = launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\nupdate directory " + staged() +
                " doesn't exist. skip update\n" + runLine(c) + "[java out]\n",
            r.out);
  EXPECT_EQ("old a", test::readFile(base("a.jar")));
#endif
}

// --- A destination file that cannot be opened for writing

class OpenFailureE2E : public FaultE2E {
 protected:
  void SetUp() override {
    FaultE2E::SetUp();
    layTree();
  }
  // The installation and its staged update, laid again for each case of a test.
  void layTree() {
    lay({{"a.jar", "old a"},
         {"m.jar", "old m"},
         {"z.jar", "old z"},
         {"update/a.jar", "new a"},
         {"update/m.jar", "new m"},
         {"update/z.jar", "new z"}});
  }
  // The roll stops at m.jar with its open error: a.jar before it is copied, z.jar after it and
  // the staged tree are untouched, and nothing is started.
  // The holder named when this test holds the file: on Windows the Restart Manager names this
  // process; Wine's lists nobody, and the error then names nobody.
  static std::string thisTestAsHolder(const std::string& out) {
#ifdef _WIN32
    const std::string named =
        " (in use by e2e_tests.exe, pid " + std::to_string(GetCurrentProcessId()) + ")";
    return out.find(" (in use by ") != std::string::npos ? named : "";
#else
    (void)out;
    return "";
#endif
  }

  // holders: what the error names after the system's text, as who holds the file.
  void expectStopAtM(const RunResult& r, const std::string& confPath, std::uint32_t code,
                     const std::string& holders = "") {
    ASSERT_RAN(r);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    EXPECT_EQ(rollHead(confPath) + "update roll error open " + base("m.jar") + ": " +
                  sysText(code) + holders + "\n",
              r.out);
    EXPECT_EQ("new a", test::readFile(base("a.jar")));
    EXPECT_EQ("old m", test::readFile(base("m.jar")));
    EXPECT_EQ("old z", test::readFile(base("z.jar")));
    for (const char* name : {"a", "m", "z"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(std::string("new ") + name,
                test::readFile(base(std::string("update/") + name + ".jar")));
    }
    EXPECT_FALSE(report().present);
  }
  // The whole update applied: every file is the staged one, Java started, the staged tree gone.
  void expectWholeRoll(const RunResult& r, const std::string& confPath, const Conf& c) {
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
    for (const char* name : {"a", "m", "z"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(std::string("new ") + name, test::readFile(base(std::string(name) + ".jar")));
    }
    EXPECT_FALSE(test::pathExists(base("update")));
  }
};

// A read-only installed file is no obstacle: it is made writable and overwritten, and takes the
// staged file's state. A refusal of another kind still stops the roll there.
TEST_F(OpenFailureE2E, ReadOnlyDestinationFileIsOverwritten) {
  test::setReadOnly(base("m.jar"), true);
  const Conf c = rollConf();
  const std::string confPath = writeConf(c);
  const RunResult r = launchConf(confPath);
  expectWholeRoll(r, confPath, c);
  EXPECT_FALSE(test::isReadOnly(base("m.jar")));
}

TEST_F(OpenFailureE2E, RefusedDestinationFile) {
  const std::string confPath = writeConf(rollConf());
  const RunResult r = launchFaulty(confPath, fault("open", 1, kDenied, "base/m.jar"));
  expectStopAtM(r, confPath, kDenied);
}

TEST_F(OpenFailureE2E, DestinationFileHeldOpenWithoutSharing) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes: any process may open a file another holds open";
#else
  const std::string confPath = writeConf(rollConf());
  RunResult r;
  {
    HeldFile holder(base("m.jar"), HeldFile::Sharing::None);
    ASSERT_TRUE(holder.held());
    r = launchConf(confPath);
  }
  expectStopAtM(r, confPath, kSharing, thisTestAsHolder(r.out));
#endif
}

// The error of a file still in use names who holds it, as the system tells (here through the
// test build's stand-in for the Restart Manager); any other refusal names nobody.
TEST_F(OpenFailureE2E, AFileStillInUseNamesItsHolders) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes: no file is ever in use for the roll";
#else
  struct Case {
    const char* name;
    std::uint32_t code;
    const char* holders;
    const char* shown;
  } cases[] = {
      {"two holders", kSharing, "javaw.exe:4242,SearchProtocolHost.exe:77",
       " (in use by javaw.exe, pid 4242; SearchProtocolHost.exe, pid 77)"},
      {"nobody known", kSharing, "", ""},
      {"denied, not in use", kDenied, "javaw.exe:4242", ""},
      {"a write-protected volume", 19, "javaw.exe:4242", ""},
      {"a locked range, after every try", kLock, "javaw.exe:4242", ""},
      {"a network error", 64, "javaw.exe:4242", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layTree();
    const std::string confPath = writeConf(rollConf());
    RunOptions o;
    o.args = {confPath};
    o.env = {{"ORVAN_TEST_FAULT", fault("open", "1-", c.code, "base/m.jar")},
             {"ORVAN_TEST_HOLDERS", c.holders}};
    expectStopAtM(launch(o, ORVAN_FAULTY_LAUNCHER_PATH), confPath, c.code, c.shown);
  }
#endif
}

// A staged file that stays in use through every try of its removal names its holders too, as
// the system tells (here through the stand-in for the Restart Manager): the first error met is
// the one reported.
TEST_F(OpenFailureE2E, AStagedFileInUseNamesItsHoldersWhenItCannotBeRemoved) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes: an open file can always be removed";
#else
  const std::string confPath = writeConf(rollConf(true));
  RunOptions o;
  o.args = {confPath};
  o.env = {{"ORVAN_TEST_FAULT", fault("remove", "1-", kSharing, "update/m.jar")},
           {"ORVAN_TEST_HOLDERS", "javaw.exe:4242"}};
  const RunResult r = launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update clean error remove " + base("update/m.jar") + ": " +
                sysText(kSharing) + " (in use by javaw.exe, pid 4242)",
            r.out);
  EXPECT_EQ("new m", test::readFile(base("m.jar")));
  EXPECT_TRUE(test::pathExists(base("update/m.jar")));
#endif
}

// A second start while the application still runs: its JVM holds the jars open for reading
// and lets others read and write them. The roll stops at the jar instead of rewriting it under
// the JVM, and the first start after the application has ended applies the whole update.
TEST_F(OpenFailureE2E, DestinationFileInUseByTheRunningApplication) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes: a file in use is opened and rewritten like any "
                  "other, as README says";
#else
  const Conf c = rollConf();
  const std::string confPath = writeConf(c);
  RunResult r;
  {
    HeldFile jvm(base("m.jar"), HeldFile::Sharing::ReadWrite, HeldFile::Access::Read);
    ASSERT_TRUE(jvm.held());
    r = launchConf(confPath);
  }
  expectStopAtM(r, confPath, kSharing, thisTestAsHolder(r.out));

  r = launchConf(confPath);
  expectWholeRoll(r, confPath, c);
#endif
}

// --- Another program's brief lock: a virus scanner or indexer opens a file just written

// Each lock clears at the fifth try of its call, one before the last: the roll and the removal
// wait it out and the start goes on as if nothing had been in the way.
TEST_F(OpenFailureE2E, BriefLocksAreWaitedOut) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes or pending deletes, and nothing is retried there "
                  "(NothingElseIsRetried)";
#else
  struct Case {
    const char* name;
    std::string fault;
  } cases[] = {
      {"staged file opened", fault("open", "1-5", kSharing, "update/m.jar")},
      {"installed file opened", fault("open", "1-5", kLock, "base/m.jar")},
      // Held for over four seconds: a file to overwrite has the longer schedule.
      {"installed file in use", fault("open", "1-9", kSharing, "base/m.jar")},
      {"staged file removed", fault("remove", "1-5", kSharing, "update/m.jar")},
      // The staged directory's own path ends with a slash and update, as the roll joins it.
      {"staged directory removed", "remove:1-5:" + std::to_string(kLock) + ":base/update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layTree();
    const Conf conf = rollConf();
    const std::string confPath = writeConf(conf);
    expectWholeRoll(launchFaulty(confPath, c.fault), confPath, conf);
    forgetReport();
  }
#endif
}

// An entry whose delete is pending (access denied, and a look at the entry says so) is waited
// for like a brief lock, and past every try its error says why it is still there. Wine never
// reports a pending delete: the refusals and the look are stood in for.
TEST_F(OpenFailureE2E, APendingDeleteIsWaitedForAndNamed) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no pending deletes";
#else
  struct Case {
    const char* name;
    const char* calls;
    bool rolls;
  } cases[] = {{"let go before the last try", "1-5", true}, {"held past every try", "1-", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    layTree();
    const Conf c = rollConf();
    const std::string confPath = writeConf(c);
    RunOptions o;
    o.args = {confPath};
    o.env = {{"ORVAN_TEST_FAULT", fault("open", k.calls, kDenied, "update/m.jar")},
             {"ORVAN_TEST_NT_STATUS", std::to_string(0xC0000056u)}};
    const RunResult r = launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
    if (k.rolls) {
      expectWholeRoll(r, confPath, c);
    } else {
      ASSERT_RAN(r);
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      EXPECT_EQ(rollHead(confPath) + "update roll error open " + base("update/m.jar") +
                    ": pending deletion because another program still has it open\n",
                r.out);
      EXPECT_EQ("old m", test::readFile(base("m.jar")));
    }
    forgetReport();
  }
#endif
}

// A lock held through every try: the error is the one a lock that is not retried gives, after
// the pauses between the tries (620 ms) and within a bound generous enough for a slow machine.
TEST_F(OpenFailureE2E, ALockHeldThroughEveryTryFailsAfterTheLastOne) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes or pending deletes, and nothing is retried there "
                  "(NothingElseIsRetried)";
#else
  // A file to overwrite has ten tries over 4.62 s; the ninth would still have been waited for.
  for (const char* calls : {"1-10", "1-"}) {
    SCOPED_TRACE(calls);
    layTree();
    const std::string confPath = writeConf(rollConf());
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = launchFaulty(confPath, fault("open", calls, kSharing, "base/m.jar"));
    const auto took = std::chrono::steady_clock::now() - start;
    expectStopAtM(r, confPath, kSharing);
    EXPECT_GE(took, std::chrono::milliseconds(4620));
    EXPECT_LT(took, std::chrono::seconds(20));
  }

  layTree();
  const std::string confPath = writeConf(rollConf(true));
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = launchFaulty(confPath, fault("remove", "1-", kSharing, "update/m.jar"));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update clean error remove " + base("update/m.jar") + ": " +
                sysText(kSharing),
            r.out);
  EXPECT_TRUE(test::pathExists(base("update/m.jar")));
  EXPECT_FALSE(test::pathExists(base("update/a.jar")));
  EXPECT_GE(took, std::chrono::milliseconds(620));
  EXPECT_LT(took, std::chrono::seconds(20));
#endif
}

// A failure that is no brief lock fails at once: a fault that would clear after its first call
// still stops the roll. On POSIX this holds for every error.
TEST_F(OpenFailureE2E, NothingElseIsRetried) {
#ifdef _WIN32
  // Access denied without a pending delete, a medium that is write-protected.
  const std::uint32_t codes[] = {kDenied, 19};
#else
  const std::uint32_t codes[] = {EBUSY, EAGAIN, ETXTBSY, EACCES};
#endif
  for (const std::uint32_t code : codes) {
    SCOPED_TRACE(code);
    layTree();
    const std::string confPath = writeConf(rollConf());
    expectStopAtM(launchFaulty(confPath, fault("open", "1", code, "base/m.jar")), confPath, code);
  }
}

// --- Closing a destination file fails after everything else succeeded

TEST_F(FaultE2E, FailingCloseOfADestinationReplacesSuccess) {
  lay({{"a.jar", "old a, longer than the new one"},
       {"z.jar", "old z"},
       {"update/a.jar", "new a"},
       {"update/z.jar", "new z"}});
  const std::string confPath = writeConf(rollConf());
  RunResult r = launchFaulty(confPath, fault("close", 1, kIoError, "base/a.jar"));
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update roll error close " + base("a.jar") + ": " +
                sysText(kIoError) + "\n",
            r.out);
  // Every step before the close succeeded: the bytes are all there.
  EXPECT_EQ("new a", test::readFile(base("a.jar")));
  EXPECT_EQ("old z", test::readFile(base("z.jar")));
  EXPECT_EQ("new a", test::readFile(base("update/a.jar")));
  EXPECT_FALSE(report().present);
}

// --- The removal of the staged tree cannot delete one file

TEST_F(FaultE2E, RemovalThatCannotDeleteOneFileRemovesTheRest) {
  lay({{"update/a.jar", "new a"},
       {"update/lib/b.jar", "new b"},
       {"update/lib/c.jar", "new c"},
       {"update/docs/d.txt", "new d"}});
  const std::string confPath = writeConf(rollConf());
  RunResult r = launchFaulty(confPath, fault("remove", 1, kDenied, "update/lib/b.jar"));
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  // No line break after the message, and nothing else follows it.
  EXPECT_EQ(rollHead(confPath) + "update clean error remove " + base("update/lib/b.jar") + ": " +
                sysText(kDenied),
            r.out);
  const std::pair<const char*, bool> left[] = {
      {"update/lib/b.jar", true},  {"update/lib", true},    {"update", true},
      {"update/lib/c.jar", false}, {"update/a.jar", false}, {"update/docs", false},
  };
  for (const auto& [rel, present] : left) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(present, test::pathExists(base(rel)));
  }
  for (const char* rel : {"a.jar", "lib/b.jar", "lib/c.jar", "docs/d.txt"}) {
    SCOPED_TRACE(rel);
    EXPECT_TRUE(test::pathExists(base(rel)));
  }
  EXPECT_FALSE(report().present);
}

// --- Reading the configuration fails part-way

TEST_F(FaultE2E, ConfigurationReadFailingPartWayStartsNothing) {
  lay({{"a.jar", "old a"}, {"update/a.jar", "new a"}});
  // Padded past one read of the file so that the failure comes after bytes were read.
  Conf c = rollConf();
  const std::string confPath = writeConf(c);
  test::writeFile(confPath, "# " + std::string(100 * 1024, 'x') + "\n" + test::readFile(confPath));
  RunResult r = launchFaulty(confPath, fault("read", 2, kIoError, "launcher.yaml"));
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\nread " + confPath + ": " + sysText(kIoError) + "\n",
            r.out);
  EXPECT_EQ("old a", test::readFile(base("a.jar")));
  EXPECT_EQ("new a", test::readFile(base("update/a.jar")));
  EXPECT_FALSE(report().present);

  // The same file without the fault rolls the update: the padding is not what failed.
  r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ("new a", test::readFile(base("a.jar")));
}

}  // namespace
}  // namespace orvan::testing
