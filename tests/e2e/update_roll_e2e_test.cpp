// The real launcher rolling a staged update: "update" under the base directory is copied over
// the base directory and, when asked, removed, before the fake Java is started.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ios>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

#include "bound_socket_posix.h"
#endif

#include "dir_holder.h"
#include "e2e_fixture.h"
#include "held_file.h"
#include "literal_file.h"
#include "platform/fs.h"

namespace orvan::testing {
namespace {

using UpdateRollE2E = StagedUpdateTest;

// A staged tree of files with names that the system's path rules would change, rolled with
// the clean-up: each must arrive under its own name with its own bytes, and be gone from the
// staged tree.
class LiteralNamesE2E : public StagedUpdateTest {
 protected:
  ~LiteralNamesE2E() override {
    // The scoped directory's removal goes through the path rules and could not remove them.
    for (const std::string& name : names_) {
      for (const char* rel : {"", "update", "lib", "update/lib"}) removeLiteral(base(rel), name);
    }
  }

  // Stages every name in update and in update/lib; "" when done, else why it cannot be here.
  std::string stage(const std::vector<std::string>& names) {
    names_ = names;
    test::makeDirs(base("update/lib"));
    for (const std::string& name : names) {
      for (const char* rel : {"update", "update/lib"}) {
        if (std::string why = writeLiteral(base(rel), name, content(rel, name)); !why.empty()) {
          return why;
        }
      }
    }
    return "";
  }

  void rollAndCheck() {
    // What the dropped dot or space would turn a.jar. or b.jar into, installed: it stays.
    lay({{"a.jar", "installed a"}, {"lib/b.jar", "installed b"}});
    const Conf c = rollConf(true);
    const std::string confPath = writeConf(c);
    const RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
    for (const std::string& name : names_) {
      SCOPED_TRACE(name);
      for (const auto& [to, from] : {std::pair{"", "update"}, std::pair{"lib", "update/lib"}}) {
        EXPECT_EQ(content(from, name), readLiteral(base(to), name)) << to;
      }
    }
    EXPECT_EQ("installed a", test::readFile(base("a.jar")));
    EXPECT_EQ("installed b", test::readFile(base("lib/b.jar")));
    EXPECT_FALSE(test::pathExists(base("update")));
  }

 private:
  static std::string content(const char* rel, const std::string& name) {
    return std::string("staged ") + rel + " [" + name + "]";
  }
  std::vector<std::string> names_;
};

TEST_F(UpdateRollE2E, NoStagedDirectoryIsAnnouncedAndTheLaunchFollows) {
  test::makeDirs(base());
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath, {{"FAKE_JAVA_EXIT", "3"}});
  ASSERT_RAN(r);
  EXPECT_EQ(3u, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\nupdate directory " + staged() +
                " doesn't exist. skip update\n" + runLine(c) + "[java out]\n",
            r.out);
}

TEST_F(UpdateRollE2E, RollUpdateFalseLooksAtNothing) {
  // A staged path that would fail the roll (a file) proves it is never examined.
  lay({{"update", "not a directory"}});
  Conf c = baseConf();
  c.cleanAfterUpdate = true;
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
  EXPECT_EQ("not a directory", test::readFile(base("update")));
}

TEST_F(UpdateRollE2E, EmptyStagedDirectoryIsRemoved) {
  test::makeDirs(base("update"));
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  EXPECT_FALSE(test::pathExists(base("update")));
  EXPECT_TRUE(report().present);
}

TEST_F(UpdateRollE2E, NestedTreeIsMergedOverTheInstallationAndRemoved) {
  lay({{"app.jar", "old app, longer than the new one"},
       {"lib/kept.jar", "installed, not in the update"},
       {"lib/core.jar", "old core"},
       {"extra.txt", "untouched"},
       {"update/app.jar", "new app"},
       {"update/lib/core.jar", "new core"},
       {"update/lib/plugins/new.jar", "a new plugin"},
       {"update/docs/readme.txt", "new docs"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  const std::pair<const char*, const char*> want[] = {
      {"app.jar", "new app"},
      {"lib/core.jar", "new core"},
      {"lib/plugins/new.jar", "a new plugin"},
      {"docs/readme.txt", "new docs"},
      {"lib/kept.jar", "installed, not in the update"},
      {"extra.txt", "untouched"},
  };
  for (const auto& [rel, content] : want) {
    SCOPED_TRACE(rel);
    EXPECT_EQ(content, test::readFile(base(rel)));
  }
  EXPECT_FALSE(test::pathExists(base("update")));
}

TEST_F(UpdateRollE2E, WithoutCleanTheStagedTreeStaysAndIsCopiedAgain) {
  lay({{"app.jar", "old"}, {"update/app.jar", "new"}});
  const Conf c = rollConf(false);
  const std::string confPath = writeConf(c);
  const std::string want = rollHead(confPath) + runLine(c) + "[java out]\n";
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(want, r.out);
    EXPECT_EQ("new", test::readFile(base("app.jar")));
    EXPECT_EQ("new", test::readFile(base("update/app.jar")));
    test::writeFile(base("app.jar"), "changed by hand between starts");
  }
}

TEST_F(UpdateRollE2E, StagedPathThatIsAFileFailsTheRoll) {
  lay({{"update", "a file"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update roll error source is not a directory\n", r.out);
  EXPECT_EQ("a file", test::readFile(base("update")));
  EXPECT_FALSE(report().present);
}

// A staged "update" that is a file, which another program holds without sharing writing: the
// roll lock's open refuses a file before it looks at sharing, so the start fails at once with
// the copy's error instead of waiting for the file as for a held lock.
TEST_F(UpdateRollE2E, StagedPathThatIsAFileHeldByAProgramFailsAtOnce) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX has no share modes: no program can hold a file against the lock's open";
#else
  lay({{"update", "a file"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  HeldFile holder(base("update"), HeldFile::Sharing::None, HeldFile::Access::Read);
  ASSERT_TRUE(holder.held());
  RunOptions o;
  o.args = {confPath};
  o.env = {{"ORVAN_TEST_ROLL_LOCK_BOUND_MS", "20000"}};
  const auto started = std::chrono::steady_clock::now();
  RunResult r = launch(o, ORVAN_FAULTY_LAUNCHER_PATH);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update roll error source is not a directory\n", r.out);
  EXPECT_LT(took, std::chrono::seconds(10)) << "no wait for the holder";
  EXPECT_FALSE(report().present);
#endif
}

TEST_F(UpdateRollE2E, ReadOnlyStagedFileIsCopiedReadOnlyAndStillRemoved) {
  lay({{"update/bin/tool.cfg", "read-only content"}});
  test::setReadOnly(base("update/bin/tool.cfg"), true);
  const Conf c = rollConf(true);
  RunResult r = launchConf(writeConf(c));
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ("read-only content", test::readFile(base("bin/tool.cfg")));
  EXPECT_TRUE(test::isReadOnly(base("bin/tool.cfg")));
  EXPECT_FALSE(test::pathExists(base("update")));
}

TEST_F(UpdateRollE2E, CopyFailureKeepsTheStagedTreeAndStartsNothing) {
  // In name order: a.txt is copied, b.txt is a directory in the installation, c.txt is never
  // reached.
  lay({{"a.txt", "old a"},
       {"b.txt/inside", "installed"},
       {"c.txt", "old c"},
       {"update/a.txt", "new a"},
       {"update/b.txt", "new b"},
       {"update/c.txt", "new c"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update roll error open " + base("b.txt") + ": is a directory\n",
            r.out);
  EXPECT_EQ("new a", test::readFile(base("a.txt")));
  EXPECT_EQ("installed", test::readFile(base("b.txt/inside")));
  EXPECT_EQ("old c", test::readFile(base("c.txt")));
  EXPECT_EQ("new c", test::readFile(base("update/c.txt")));
  EXPECT_FALSE(report().present);
}

// Read-only staged files over read-only installed ones, rolled at two starts: neither the
// installed file nor the copy of the first roll blocks the second.
TEST_F(UpdateRollE2E, ReadOnlyFilesNeverBlockALaterRoll) {
  lay({{"bin/tool.cfg", "installed read-only"},
       {"update/bin/tool.cfg", "first update"},
       {"update/lib/core.jar", "first core"}});
  test::setReadOnly(base("bin/tool.cfg"), true);
  test::setReadOnly(base("update/bin/tool.cfg"), true);
  test::setReadOnly(base("update/lib/core.jar"), true);
  const Conf c = rollConf(false);
  const std::string confPath = writeConf(c);
  for (const char* content : {"first", "second"}) {
    SCOPED_TRACE(content);
    test::setReadOnly(base("update/bin/tool.cfg"), false);
    test::writeFile(base("update/bin/tool.cfg"), std::string(content) + " update");
    test::setReadOnly(base("update/bin/tool.cfg"), true);
    RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode) << r.out;
    EXPECT_EQ(rollHead(confPath) + runLine(c) + "[java out]\n", r.out);
    EXPECT_EQ(std::string(content) + " update", test::readFile(base("bin/tool.cfg")));
    EXPECT_TRUE(test::isReadOnly(base("bin/tool.cfg")));
    EXPECT_TRUE(test::isReadOnly(base("lib/core.jar")));
    EXPECT_TRUE(report().present);
    forgetReport();
  }
}

TEST_F(UpdateRollE2E, StagedEntryNamedUpdateIsCopiedOntoTheStagedTreeAndEnds) {
  lay({{"update/update/inner.txt", "from the nested update"}, {"update/top.txt", "top"}});
  const Conf c = rollConf(false);
  RunResult r = launchConf(writeConf(c));
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  // base/update/update was copied onto base/update itself, from a listing taken beforehand.
  EXPECT_EQ("from the nested update", test::readFile(base("update/inner.txt")));
  EXPECT_EQ("from the nested update", test::readFile(base("update/update/inner.txt")));
  EXPECT_FALSE(test::pathExists(base("update/update/update")));
  EXPECT_EQ("top", test::readFile(base("top.txt")));
  EXPECT_TRUE(report().present);
}

// A program whose current directory is the staged folder (a command prompt cd'd into it)
// holds it open without sharing its deletion, and the folder cannot go: the error says what to
// close. Once that program lets go, the next start removes what is left. Wine holds nothing
// for a current directory, so the folder is held here as Windows holds it (reading and writing
// shared, deleting not).
TEST_F(UpdateRollE2E, AStagedFolderThatIsAProgramsCurrentDirectorySaysWhatToClose) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX removes a directory that is another process's current directory";
#else
  lay({{"app.jar", "old"}, {"update/app.jar", "new"}, {"update/lib/a.jar", "a"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r;
  {
    DirHolder prompt(staged(), HoldKind::Benign);
    ASSERT_TRUE(prompt.held());
    r = launchConf(confPath);
  }
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update clean error remove " + staged() + ": " +
                platform::systemErrorText(32) +
                " (a program has the folder open, such as a command prompt whose current "
                "directory it is: close that program or change its directory)",
            r.out);
  EXPECT_EQ("new", test::readFile(base("app.jar")));
  EXPECT_EQ("a", test::readFile(base("lib/a.jar")));
  EXPECT_TRUE(test::pathExists(base("update")));
  EXPECT_FALSE(test::pathExists(base("update/app.jar")));
  EXPECT_FALSE(test::pathExists(base("update/lib")));
  EXPECT_FALSE(report().present);

  r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  EXPECT_FALSE(test::pathExists(base("update")));
#endif
}

TEST_F(UpdateRollE2E, RemovalFailureEndsWithTheCleanErrorAndNoLineBreak) {
  lay({{"app.jar", "old"},
       {"lib/installed.jar", "installed"},
       {"z.txt", "old z"},
       {"update/app.jar", "new"},
       {"update/lib/a.jar", "a"},
       {"update/z.txt", "z"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  // What keeps the staged tree from going away differs: on Windows a file in use, elsewhere a
  // base directory that the user may not change (the staged directory itself stays; the copy
  // only overwrites files and fills existing directories, so it needs no change there).
  HeldFile inUse(base("update/lib/a.jar"), HeldFile::Sharing::ReadWrite);
  std::string stays;
  if (inUse.held()) {
    stays = base("update/lib/a.jar");
  } else {
    if (!test::readOnlyIsEnforced(dir)) {
      GTEST_SKIP() << "this user may change any directory (root), and POSIX lets an open file "
                      "be deleted, so nothing here can keep the staged tree from being removed";
    }
    test::setReadOnly(base(), true);
    stays = base("update");
  }
  RunResult r = launchConf(confPath);
  if (!inUse.held()) test::setReadOnly(base(), false);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  const std::string head = rollHead(confPath) + "update clean error ";
  EXPECT_EQ(head, r.out.substr(0, head.size())) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find('\n', head.size())) << "nothing follows the error";
  EXPECT_NE(std::string::npos, r.out.find(stays, head.size())) << r.out;
  EXPECT_EQ("new", test::readFile(base("app.jar")));
  // The removal went on past the entry it could not remove.
  EXPECT_TRUE(test::pathExists(stays));
  EXPECT_FALSE(test::pathExists(base("update/app.jar")));
  EXPECT_FALSE(test::pathExists(base("update/z.txt")));
  EXPECT_FALSE(report().present);
}

// A trailing dot or space is dropped by the path rules, and nul, con and aux.txt name devices.
TEST_F(LiteralNamesE2E, NamesThePathRulesWouldChangeAreCopiedAndRemoved) {
  const std::string why = stage({"a.jar.", "b.jar ", "nul", "con", "aux.txt"});
  ASSERT_EQ("", why);
  rollAndCheck();
}

// NTFS takes any 16-bit units as a name: a lone high surrogate (U+D800), a lone low one
// (U+DFFF). On POSIX the same bytes are an ordinary name.
TEST_F(LiteralNamesE2E, NamesWithUnpairedSurrogatesAreCopiedAndRemoved) {
  const std::string why = stage({"high-\xed\xa0\x80.jar", "low-\xed\xbf\xbf.jar"});
  if (!why.empty()) {
    GTEST_SKIP() << "this system cannot create a name with an unpaired surrogate (" << why
                 << "), as Wine cannot; the Wtf8 conversion tables cover these names";
  }
  rollAndCheck();
}

TEST_F(UpdateRollE2E, LinksInTheStagedTreeNeverReachOutside) {
#ifdef _WIN32
  GTEST_SKIP() << "Wine cannot make Windows links, and a Linux link seen through Wine is "
                  "followed and deleting it deletes its target; the native build and the "
                  "link-decision tables cover this";
#else
  lay({{"update/app.jar", "new"}});
  const std::string outsideDir = makeDir("outside/dir");
  test::writeFile(outsideDir + "/precious.txt", "keep me");
  test::writeFile(dir.sub("outside/file.txt"), "keep me too");
  std::filesystem::create_directory_symlink(fsPath(outsideDir), fsPath(base("update/dirlink")));
  std::filesystem::create_symlink(fsPath(dir.sub("outside/file.txt")),
                                  fsPath(base("update/filelink")));
  const Conf c = rollConf(true);
  RunResult r = launchConf(writeConf(c));
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode) << r.out;
  EXPECT_EQ("new", test::readFile(base("app.jar")));
  EXPECT_FALSE(test::pathExists(base("dirlink")));
  EXPECT_FALSE(test::pathExists(base("filelink")));
  EXPECT_FALSE(test::pathExists(base("update")));
  EXPECT_EQ("keep me", test::readFile(outsideDir + "/precious.txt"));
  EXPECT_EQ("keep me too", test::readFile(dir.sub("outside/file.txt")));
#endif
}

// Without a base directory "update" would be the current directory's: the roll would lay a
// folder of that name over the user's own files there and delete it.
TEST_F(UpdateRollE2E, EmptyBaseDirIsRefusedAndTouchesNothing) {
  const std::string cwd = makeDir("home");
  test::writeFile(dir.sub("home/notes.txt"), "the user's own");
  test::makeDirs(dir.sub("home/update"));
  test::writeFile(dir.sub("home/update/notes.txt"), "not an update");
  Conf c = rollConf(true);
  c.baseDir = "";
  const std::string confPath = writeConf(c);
  RunOptions o;
  o.args = {confPath};
  o.cwd = cwd;
  RunResult r = launch(o);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\nupdate roll error baseDir is empty\n", r.out);
  EXPECT_EQ("the user's own", test::readFile(dir.sub("home/notes.txt")));
  EXPECT_EQ("not an update", test::readFile(dir.sub("home/update/notes.txt")));
  EXPECT_FALSE(report().present);
}

// A staged path whose status cannot be read for another reason than its absence is no
// "doesn't exist": the roll goes on and fails at the copy with the status error.
TEST_F(UpdateRollE2E, StagedPathThatCannotBeExaminedFailsAtTheCopy) {
  test::makeDirs(base());
#ifdef _WIN32
  // Wine makes no links; a name the system refuses gives "invalid name" instead.
  baseDir = dir.sub("base") + "\\bad\"name";
  const std::uint32_t code = 123;  // ERROR_INVALID_NAME
#else
  std::filesystem::create_symlink("update", fsPath(base("update")));  // a link to itself
  const std::uint32_t code = ELOOP;
#endif
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(rollHead(confPath) + "update roll error stat " + platform::cleanPath(staged()) + ": " +
                platform::systemErrorText(code) + "\n",
            r.out);
  EXPECT_FALSE(report().present);
}

// A base directory that the roll cannot open, to take its lock on or otherwise: the staged
// path's own status error is what the roll reports, as it would be without the lock.
TEST_F(UpdateRollE2E, BaseDirectoryThatCannotBeOpenedFailsWithTheStagedStatusError) {
#ifdef _WIN32
  GTEST_SKIP() << "a staged path below a file reads as not found on Windows, which skips the "
                  "update; a base directory this user may not read is shown natively";
#else
  if (!test::readOnlyIsEnforced(dir)) {
    GTEST_SKIP() << "this user may read and search any directory (root), so a directory without "
                    "permissions would open all the same";
  }
  struct Case {
    const char* name;
    std::function<void()> make;
    int code;
  } cases[] = {
      {"a file", [this] { test::writeFile(baseDir, "not a directory"); }, ENOTDIR},
      {"a directory this user may not read or search",
       [this] {
         test::makeDirs(base("update"));
         std::filesystem::permissions(fsPath(baseDir), std::filesystem::perms::none);
       },
       EACCES},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    baseDir = dir.sub(std::string("base ") + std::to_string(&k - cases));
    k.make();
    const std::string confPath = writeConf(rollConf(true));
    RunResult r = launchConf(confPath);
    std::error_code ignored;
    std::filesystem::permissions(fsPath(baseDir), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    ASSERT_RAN(r);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    EXPECT_EQ(rollHead(confPath) + "update roll error stat " + staged() + ": " +
                  platform::systemErrorText(static_cast<std::uint32_t>(k.code)) + "\n",
              r.out);
    EXPECT_FALSE(report().present);
  }
#endif
}

// The roll lock is let go when the roll ends, not when the launcher does: a second start while
// the first one's application still runs (an updater staged again meanwhile) rolls at once
// instead of waiting for the application to exit.
TEST_F(UpdateRollE2E, ASecondStartRollsWhileTheFirstOnesJavaRuns) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows roll lock is tested with its own release (roll_lock_windows.cpp)";
#else
  lay({{"app.jar", "old"}, {"update/app.jar", "first"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  const std::string release = dir.sub("release-first-java");
  const std::string firstDir = makeDir("first");
  std::atomic<bool> firstEnded{false};
  RunResult first;
  std::thread firstStart([&] {
    RunOptions o;
    o.args = {confPath};
    o.captureDir = firstDir;
    o.env = {{"FAKE_JAVA_REPORT", firstDir + "/report.txt"}, {"FAKE_JAVA_AWAIT_FILE", release}};
    first = runProgram(ORVAN_LAUNCHER_PATH, o);
    firstEnded = true;
  });
  // The first Java is let go and waited for however the test ends.
  struct Release {
    std::string path;
    std::thread& start;
    ~Release() {
      test::writeFile(path, "");
      start.join();
    }
  } releaseAtEnd{release, firstStart};
  // The first Java has reported: the first roll is over.
  for (int i = 0; i < 3000 && !test::pathExists(firstDir + "/report.txt"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(test::pathExists(firstDir + "/report.txt")) << "the first Java did not start";
  ASSERT_EQ("first", test::readFile(base("app.jar")));

  lay({{"update/app.jar", "second"}});
  const RunResult second = launchConf(confPath);
  EXPECT_FALSE(firstEnded) << "the second start waited for the first one to end";
  ASSERT_RAN(second);
  EXPECT_EQ(0u, second.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), second.out);
  EXPECT_EQ("second", test::readFile(base("app.jar")));
#endif
}

// Starts at once (a double click twice during a long roll, a script starting several): one
// rolls, the others wait for it (or come after it), find the staged tree gone and start Java;
// the installation ends as after one roll.
class ConcurrentStartsE2E : public StagedUpdateTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConcurrentStartsE2E, RollOnceAndAllStartJava) {
  const int launchers = GetParam();
  std::vector<std::pair<std::string, std::string>> tree = {{"app.jar", "old app"}};
  for (int i = 0; i < 300; ++i) {
    tree.emplace_back("update/lib/" + std::to_string(i) + ".jar", "new " + std::to_string(i));
  }
  tree.emplace_back("update/app.jar", "new app");
  tree.emplace_back("update/big.bin", test::pattern(std::size_t{4} << 20));
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  const std::string rolled = rollHead(confPath) + "update directory deleted " + staged() + "\n" +
                             runLine(c) + "[java out]\n";
  const std::string skip = "update directory " + staged() + " doesn't exist. skip update\n" +
                           runLine(c) + "[java out]\n";
  const std::string head = "read conf " + confPath + "\n";
  const std::string waitedAndSkipped =
      head + "update waiting for another launcher: " + staged() + "\n" + skip;
  const std::string skipped = head + skip;
  const int trials = launchers == 2 ? 3 : 1;
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE(trial);
    lay(tree);
    std::vector<RunResult> results(static_cast<std::size_t>(launchers));
    std::vector<std::thread> starts;
    for (int i = 0; i < launchers; ++i) {
      starts.emplace_back([&, i] {
        const std::string own = makeDir("start" + std::to_string(i));
        std::error_code ignored;
        std::filesystem::remove(fsPath(own + "/report.txt"), ignored);
        RunOptions o;
        o.args = {confPath};
        o.captureDir = own;
        o.env = {{"FAKE_JAVA_REPORT", own + "/report.txt"}};
        results[static_cast<std::size_t>(i)] = runProgram(ORVAN_LAUNCHER_PATH, o);
      });
    }
    for (std::thread& t : starts) t.join();
    int rolls = 0;
    for (int i = 0; i < launchers; ++i) {
      SCOPED_TRACE(i);
      const RunResult& r = results[static_cast<std::size_t>(i)];
      ASSERT_RAN(r);
      EXPECT_EQ(0u, r.exitCode) << r.out;
      EXPECT_TRUE(r.out == rolled || r.out == waitedAndSkipped || r.out == skipped) << r.out;
      rolls += r.out == rolled ? 1 : 0;
      EXPECT_TRUE(test::pathExists(dir.sub("start" + std::to_string(i) + "/report.txt")));
    }
    EXPECT_EQ(1, rolls);
    EXPECT_FALSE(test::pathExists(base("update")));
    EXPECT_EQ("new app", test::readFile(base("app.jar")));
    EXPECT_EQ("new 299", test::readFile(base("lib/299.jar")));
    EXPECT_EQ(std::size_t{4} << 20, std::filesystem::file_size(fsPath(base("big.bin"))));
  }
}

INSTANTIATE_TEST_SUITE_P(Launchers, ConcurrentStartsE2E, ::testing::Values(2, 5, 20),
                         [](const auto& info) { return std::to_string(info.param); });

#ifndef _WIN32
// Kinds that are neither file nor directory (Windows has none of them in a tree that Wine can
// make): they are left alone by the copy and removed with the staged tree, also where listings
// say nothing of what an entry is (ext2 made without its filetype feature), as the test build
// of the launcher makes every listing with the fault "untyped".
class SpecialEntryE2E : public StagedUpdateTest {
 protected:
  static constexpr bool kListingTypes[] = {true, false};

  void expectSkippedAndRemoved(const std::vector<std::string>& names, bool typed) {
    const Conf c = rollConf(true);
    const std::string confPath = writeConf(c);
    RunOptions o;
    o.args = {confPath};
    if (!typed) o.env = {{"ORVAN_TEST_FAULT", "untyped:1-:0:"}};
    RunResult r = launch(o, typed ? ORVAN_LAUNCHER_PATH : ORVAN_FAULTY_LAUNCHER_PATH);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
    EXPECT_EQ("new", test::readFile(base("app.jar")));
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      EXPECT_FALSE(test::pathExists(base(name)));
    }
    EXPECT_FALSE(test::pathExists(base("update")));
  }
};

TEST_F(SpecialEntryE2E, FifoAndSocketAreSkippedAndRemoved) {
  for (const bool typed : kListingTypes) {
    SCOPED_TRACE(typed ? "listings with entry types" : "listings without entry types");
    lay({{"update/app.jar", "new"}, {"update/sub/keep.txt", "kept"}});
    // A FIFO with no writer would block an open for reading forever.
    ASSERT_EQ(0, ::mkfifo(base("update/a-fifo").c_str(), 0644)) << std::strerror(errno);
    ASSERT_EQ(0, ::mkfifo(base("update/sub/b-fifo").c_str(), 0644)) << std::strerror(errno);
    const BoundSocket sock(base("update/c-socket"));
    ASSERT_EQ("", sock.error());
    expectSkippedAndRemoved({"a-fifo", "sub/b-fifo", "c-socket"}, typed);
    EXPECT_EQ("kept", test::readFile(base("sub/keep.txt")));
    forgetReport();
  }
}

TEST_F(SpecialEntryE2E, DeviceNodeIsSkippedAndRemoved) {
  for (const bool typed : kListingTypes) {
    SCOPED_TRACE(typed ? "listings with entry types" : "listings without entry types");
    lay({{"update/app.jar", "new"}});
    // The kind of /dev/zero: copied as a file, it would fill the disk.
    if (::mknod(base("update/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
      GTEST_SKIP() << "this user may not make device nodes (" << std::strerror(errno)
                   << "); only root can";
    }
    expectSkippedAndRemoved({"zero"}, typed);
    forgetReport();
  }
}

// An installed entry that is neither a file, a directory nor a link, where a staged file
// belongs: it is never opened for writing (the bytes would go into a pipe, a device or nowhere)
// but removed as an entry, and the staged file takes its place.
class InstalledSpecialE2E : public StagedUpdateTest {
 protected:
  // Rolls update/lib/a.jar (staged bytes) over whatever make() put at lib/a.jar, and checks
  // that it became a plain file with those bytes and that the staged tree is gone.
  void expectReplaced(const std::string& staged) {
    const Conf c = rollConf(true);
    const std::string confPath = writeConf(c);
    RunResult r = launchConf(confPath);
    ASSERT_RAN(r);
    EXPECT_EQ(0u, r.exitCode);
    EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
    struct stat st {};
    ASSERT_EQ(0, ::lstat(base("lib/a.jar").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << std::oct << st.st_mode;
    EXPECT_EQ(staged, test::readFile(base("lib/a.jar")));
    EXPECT_FALSE(test::pathExists(base("update")));
    EXPECT_TRUE(report().present);
  }
};

TEST_F(InstalledSpecialE2E, FifoAndSocketAreReplacedByTheStagedFile) {
  struct Case {
    const char* name;
    bool fifo;  // else a socket
    std::size_t size;
  } cases[] = {
      {"FIFO, a one-byte staged file", true, 1},
      // More than a pipe holds: written into the FIFO, the roll would wait for a reader forever.
      {"FIFO, a staged file larger than a pipe's buffer", true, 256 * 1024},
      {"socket", false, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(platform::removeAll(base()));
    const std::string staged(c.size, 'n');
    lay({{"lib/other.jar", "other"}, {"update/lib/a.jar", staged}});
    std::optional<BoundSocket> sock;
    if (c.fifo) {
      ASSERT_EQ(0, ::mkfifo(base("lib/a.jar").c_str(), 0644)) << std::strerror(errno);
    } else {
      sock.emplace(base("lib/a.jar"));
      ASSERT_EQ("", sock->error());
    }
    expectReplaced(staged);
    EXPECT_EQ("other", test::readFile(base("lib/other.jar")));
    forgetReport();
  }
}

TEST_F(InstalledSpecialE2E, DeviceNodeIsReplacedNeverWrittenThrough) {
  lay({{"update/lib/a.jar", "new"}});
  // /dev/null's numbers: written through, the bytes would vanish and the roll report success.
  test::makeDirs(base("lib"));
  if (::mknod(base("lib/a.jar").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "this user may not make device nodes (" << std::strerror(errno)
                 << "); only root can";
  }
  expectReplaced("new");
}

// A directory where the staged file belongs stays a clean refusal: it may hold the user's files.
TEST_F(InstalledSpecialE2E, DirectoryStopsTheRollAndKeepsTheStagedTree) {
  lay({{"lib/a.jar/inside", "installed"}, {"update/lib/a.jar", "new"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(
      rollHead(confPath) + "update roll error open " + base("lib/a.jar") + ": is a directory\n",
      r.out);
  EXPECT_EQ("installed", test::readFile(base("lib/a.jar/inside")));
  EXPECT_EQ("new", test::readFile(base("update/lib/a.jar")));
  EXPECT_FALSE(report().present);
}

// A staged tree deeper than PATH_MAX: walked relative to open directories, it is copied and
// removed like any other, on both sides.
TEST_F(UpdateRollE2E, TreeDeeperThanPathMaxIsCopiedAndRemoved) {
  constexpr int kDepth = 2100;  // "d/" each: 4200 bytes below the base directory
  lay({{"update/app.jar", "new"}});
  auto openDown = [](const std::string& top, bool make, std::string& error) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < kDepth; ++level) {
      if (make) ::mkdirat(fd, "d", 0755);
      const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) error = "level " + std::to_string(level) + ": " + std::strerror(errno);
      ::close(fd);
      fd = next;
    }
    return fd;
  };
  std::string error;
  int fd = openDown(base("update"), true, error);
  ASSERT_GE(fd, 0) << error;
  const int leaf = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(leaf, 0);
  ASSERT_EQ(4, ::write(leaf, "deep", 4));
  ::close(leaf);
  ::close(fd);

  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  // A bounded number of descriptors, however deep the tree: the launcher may have 256 open, far
  // fewer than a walk that held every level of both trees would need.
  RunResult r;
  {
    rlimit saved{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    rlimit few = saved;
    few.rlim_cur = 256;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &few));
    r = launchConf(confPath);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &saved));
  }
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode) << r.out.substr(0, 300);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  EXPECT_FALSE(test::pathExists(base("update")));
  fd = openDown(base(), false, error);
  ASSERT_GE(fd, 0) << error;
  char got[8] = {};
  const int copied = ::openat(fd, "leaf.txt", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(copied, 0);
  EXPECT_EQ(4, ::read(copied, got, sizeof got));
  EXPECT_STREQ("deep", got);
  ::close(copied);
  ::close(fd);
  // The scoped directory's own removal stops at PATH_MAX.
  EXPECT_FALSE(platform::removeAll(base("d")));
}

// A low open-file limit (ulimit -n 32) and a staged tree deeper than it would hold open on both
// sides at once: the walk holds fewer levels and opens the others again, on the copy and the
// removal alike.
TEST_F(UpdateRollE2E, LowOpenFileLimitStillRollsADeepTree) {
  constexpr rlim_t kLimit = 32;
  std::string rel = "update";
  for (int level = 0; level < 40; ++level) rel += "/d" + std::to_string(level);
  lay({{rel + "/leaf.txt", "deep"}, {"update/top.txt", "top"}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  struct rlimit saved {};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
  struct rlimit limited = saved;
  limited.rlim_cur = kLimit;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &limited));
  RunResult r = launchConf(confPath);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &saved));
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  EXPECT_EQ("deep", test::readFile(base(rel.substr(std::string("update/").size()) + "/leaf.txt")));
  EXPECT_EQ("top", test::readFile(base("top.txt")));
  EXPECT_FALSE(test::pathExists(base("update")));
}

// A file-size limit (ulimit -f) below a staged file's size: the write past it fails instead of
// ending the launcher through SIGXFSZ, the roll reports it, and the staged tree waits for a start
// without the limit.
TEST_F(UpdateRollE2E, FileSizeLimitFailsTheRollAndALaterStartCompletesIt) {
  constexpr rlim_t kLimit = 1024 * 1024;
  const std::string staged(3 * 1024 * 1024, 's');
  lay({{"lib/a.jar", "installed"}, {"update/lib/a.jar", staged}});
  const Conf c = rollConf(true);
  const std::string confPath = writeConf(c);
  struct rlimit saved {};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
  if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < kLimit) {
    GTEST_SKIP() << "this process's hard file-size limit is already below the test's";
  }
  struct rlimit limited = saved;
  limited.rlim_cur = kLimit;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &limited));
  RunResult r = launchConf(confPath);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &saved));
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ(
      rollHead(confPath) + "update roll error write " + base("lib/a.jar") + ": File too large\n",
      r.out);
  EXPECT_EQ(kLimit, test::readFile(base("lib/a.jar")).size());
  EXPECT_EQ(staged, test::readFile(base("update/lib/a.jar")));
  EXPECT_FALSE(report().present);

  r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode);
  EXPECT_EQ(rolledAndRanOut(confPath, c), r.out);
  EXPECT_EQ(staged, test::readFile(base("lib/a.jar")));
  EXPECT_FALSE(test::pathExists(base("update")));
}
// The open-file floor that README names: a staged tree with subdirectories rolls and is removed
// from ulimit -n 10 on, one of files alone from 8; below that the roll stops with the open error
// and keeps the staged tree.
TEST_F(UpdateRollE2E, OpenFileLimitFloor) {
  struct Case {
    const char* name;
    rlim_t limit;
    bool nested;
    bool rolls;
  } cases[] = {
      {"nested tree at 10", 10, true, true},
      {"nested tree at 9", 9, true, false},
      {"flat tree at 8", 8, false, true},
      {"flat tree at 7", 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(test::fsPath(base()));
    if (c.nested) {
      lay({{"update/a/b/c/leaf.txt", "deep"}, {"update/a/z.txt", "z"}, {"update/top.txt", "top"}});
    } else {
      lay({{"update/one.txt", "one"}, {"update/two.txt", "two"}});
    }
    const Conf conf = rollConf(true);
    const std::string confPath = writeConf(conf);
    struct rlimit saved {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
    // Descriptors the test inherited itself (from ctest, say) would count against the launcher's
    // limit as well: the floor is the launcher's own.
    for (int fd = 3; fd < static_cast<int>(c.limit) + 16; ++fd) {
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
    struct rlimit limited = saved;
    limited.rlim_cur = c.limit;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &limited));
    RunResult r = launchConf(confPath);
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &saved));
    ASSERT_RAN(r);
    if (c.rolls) {
      EXPECT_EQ(0u, r.exitCode);
      EXPECT_EQ(rolledAndRanOut(confPath, conf), r.out);
      EXPECT_EQ(c.nested ? "deep" : "two",
                test::readFile(base(c.nested ? "a/b/c/leaf.txt" : "two.txt")));
      EXPECT_FALSE(test::pathExists(base("update")));
    } else {
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      const std::string head = rollHead(confPath) + "update roll error open ";
      EXPECT_EQ(head, r.out.substr(0, head.size())) << r.out;
      EXPECT_NE(std::string::npos, r.out.find(": Too many open files\n")) << r.out;
      EXPECT_TRUE(test::pathExists(base("update")));
    }
  }
}
// --- Run as root only: root owns the installed files and starts the launcher as a member of
// their group.
using UpdateRollE2EAsRoot = StagedUpdateTest;

// A group-shared installation (a setgid directory of the group, root's file that the group may
// write) and an update that a member of the group rolls: with the same bits the file is
// overwritten and keeps its owner, with other bits it becomes the member's, and the files after
// it are installed either way; where the directory keeps root's file (sticky) the roll stops
// before anything of it is written, with the chmod error.
TEST_F(UpdateRollE2EAsRoot, SharedGroupInstallationRolledByAMember) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to own the installed files and start the launcher as a second "
                    "user of their group";
  }
  constexpr uid_t kMember = 64211;
  constexpr gid_t kGroup = 64212;
  const std::vector<std::string> asMember = {"--reuid=" + std::to_string(kMember),
                                             "--regid=" + std::to_string(kGroup),
                                             "--groups=" + std::to_string(kGroup), "--"};
  auto runAsMember = [&](std::vector<std::string> command) {
    RunOptions o;
    o.args = asMember;
    o.args.insert(o.args.end(), command.begin(), command.end());
    return launch(o, "/usr/bin/setpriv");
  };
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0777));  // the fake Java's report
  const RunResult reach = runAsMember({"/bin/sh", "-c", "test -x \"$0\" && test -x \"$1\"",
                                       ORVAN_LAUNCHER_PATH, ORVAN_FAKE_JAVA_PATH});
  if (!reach.failure.empty() || reach.exitCode != 0) {
    GTEST_SKIP() << "a second user cannot run the launcher from this build directory";
  }
  struct Case {
    const char* name;
    mode_t staged;
    mode_t lib;
    bool rolls;
    uid_t owner;  // of lib/a.jar after the roll
  } cases[] = {
      {"same bits: overwritten, root's still", 0664, 02775, true, 0},
      {"other bits: replaced, the member's", 0644, 02775, true, kMember},
      {"other bits, sticky directory: untouched", 0644, 03775, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(test::fsPath(base()));
    lay({{"lib/a.jar", "installed a, longer than the staged one"},
         {"update/lib/a.jar", "staged a"},
         {"update/lib/b.jar", "staged b"}});
    ASSERT_EQ(0, ::chmod(base("update/lib/a.jar").c_str(), c.staged));
    for (const char* rel : {"", "lib"}) {
      ASSERT_EQ(0, ::chown(base(rel).c_str(), 0, kGroup));
      ASSERT_EQ(0, ::chmod(base(rel).c_str(), std::string(rel).empty() ? 02775 : c.lib));
    }
    ASSERT_EQ(0, ::chown(base("lib/a.jar").c_str(), 0, kGroup));
    ASSERT_EQ(0, ::chmod(base("lib/a.jar").c_str(), 0664));
    for (const char* rel : {"update", "update/lib", "update/lib/a.jar", "update/lib/b.jar"}) {
      ASSERT_EQ(0, ::chown(base(rel).c_str(), kMember, kGroup));  // staged by the member
    }
    const Conf conf = rollConf(true);
    const std::string confPath = writeConf(conf);
    const RunResult r = runAsMember({ORVAN_LAUNCHER_PATH, confPath});
    ASSERT_RAN(r);
    struct stat st {};
    ASSERT_EQ(0, ::stat(base("lib/a.jar").c_str(), &st));
    EXPECT_EQ(c.owner, st.st_uid);
    EXPECT_EQ(kGroup, st.st_gid);
    if (c.rolls) {
      EXPECT_EQ(0u, r.exitCode);
      EXPECT_EQ(rolledAndRanOut(confPath, conf), r.out);
      EXPECT_EQ("staged a", test::readFile(base("lib/a.jar")));
      EXPECT_EQ(c.staged, st.st_mode & 07777);
      EXPECT_EQ("staged b", test::readFile(base("lib/b.jar")));
      EXPECT_FALSE(test::pathExists(base("update")));
    } else {
      EXPECT_EQ(kStatusMinusOne, r.exitCode);
      EXPECT_EQ(rollHead(confPath) + "update roll error chmod " + base("lib/a.jar") + ": " +
                    std::strerror(EPERM) + "\n",
                r.out);
      EXPECT_EQ("installed a, longer than the staged one", test::readFile(base("lib/a.jar")));
      EXPECT_EQ(0664u, st.st_mode & 07777);
      EXPECT_FALSE(test::pathExists(base("lib/b.jar")));
      EXPECT_TRUE(test::pathExists(base("update/lib/a.jar")));
    }
  }
}

#else
TEST_F(UpdateRollE2E, FileSizeLimitFailsTheRollAndALaterStartCompletesIt) {
  GTEST_SKIP() << "Windows has no per-process file-size limit";
}

TEST_F(UpdateRollE2E, LowOpenFileLimitStillRollsADeepTree) {
  GTEST_SKIP() << "Windows has no per-process limit on open handles that a test can lower";
}

TEST_F(UpdateRollE2E, OpenFileLimitFloor) {
  GTEST_SKIP() << "Windows has no per-process limit on open handles that a test can lower";
}

TEST_F(UpdateRollE2E, InstalledFifoSocketAndDeviceAreReplaced) {
  GTEST_SKIP() << "a Windows installation holds no FIFOs or device nodes, and Wine makes none; "
                  "an installed special reparse point is replaced like a link, which "
                  "WindowsOverwriteAction covers";
}

TEST_F(UpdateRollE2E, FifoSocketAndDeviceNodeAreSkippedAndRemoved) {
  GTEST_SKIP() << "a Windows tree holds no FIFOs or device nodes, and Wine makes none; sockets "
                  "there are reparse points, which the entry-kind table covers";
}

TEST_F(UpdateRollE2E, TreeDeeperThanPathMaxIsCopiedAndRemoved) {
  GTEST_SKIP() << "Wine maps every path to a Linux path, which Linux refuses beyond PATH_MAX; "
                  "the walk's \\\\?\\ paths are shown past the classic limit by "
                  "CopyTreeTest.DeepPathBeyondTheClassicLimit";
}
#endif

}  // namespace
}  // namespace orvan::testing
