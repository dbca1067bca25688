// The roll lock on the staged directory itself: every spelling of the directory meets the same
// lock, a lock is free again as soon as its holder lets go, and what else holds the directory
// keeps a launcher waiting only where it could keep another launcher out.

#include "platform/roll_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/dir_holder.h"
#include "../support/temp_dir.h"
#include "platform/fs.h"

namespace orvan::platform {
namespace {

using testing::DirHolder;
using testing::HoldKind;

struct Fixture {
  test::TempDir tmp;
  std::string base = tmp.sub("base");
  std::string staged = base + "/update";
  Fixture() { test::makeDirs(tmp.sub("base/update/lib")); }
};

LockTry tryOnce(RollLock& lock, const std::string& staged, Error& e) {
  e = Error();
  return lock.tryTake(staged, e);
}

// Other spellings of base/update that name the same directory.
std::vector<std::string> spellings(const Fixture& f) {
  std::vector<std::string> out = {f.staged, f.base + "//update", f.base + "/./update",
                                  f.base + "/lib/../update", f.base + "/update/"};
#ifdef _WIN32
  std::string upper = f.staged;
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  out.push_back(upper);
  std::string back = f.staged;
  for (char& c : back) c = c == '/' ? '\\' : c;
  out.push_back("\\\\?\\" + back);
  out.push_back("\\\\?\\" + f.base + "/update");  // as the launcher joins a \\?\ baseDir
  std::string forward = f.staged;
  for (char& c : forward) c = c == '\\' ? '/' : c;
  out.push_back(forward);
#else
  std::filesystem::create_directory_symlink(test::fsPath(f.base), test::fsPath(f.tmp.sub("link")));
  out.push_back(f.tmp.sub("link") + "/update");
#endif
  return out;
}

TEST(RollLock, EverySpellingOfTheStagedDirectoryMeetsTheSameLock) {
  Fixture f;
  test::makeDirs(f.base + "/lib");
  for (const std::string& spelling : spellings(f)) {
    SCOPED_TRACE(spelling);
    Error e;
    {
      RollLock first;
      ASSERT_EQ(LockTry::Taken, tryOnce(first, f.staged, e)) << e.text();
      RollLock second;
      EXPECT_EQ(LockTry::Busy, tryOnce(second, spelling, e)) << e.text();
      EXPECT_FALSE(e);
    }
    RollLock first;
    ASSERT_EQ(LockTry::Taken, tryOnce(first, spelling, e)) << e.text();
    RollLock second;
    EXPECT_EQ(LockTry::Busy, tryOnce(second, f.staged, e)) << e.text();
  }
}

TEST(RollLock, IsFreeAgainAsSoonAsItsHolderLetsGo) {
  Fixture f;
  Error e;
  RollLock waiter;
  {
    RollLock holder;
    ASSERT_EQ(LockTry::Taken, tryOnce(holder, f.staged, e)) << e.text();
    EXPECT_EQ(LockTry::Busy, tryOnce(waiter, f.staged, e));
  }
  EXPECT_EQ(LockTry::Taken, tryOnce(waiter, f.staged, e)) << e.text();
  RollLock next;
  EXPECT_EQ(LockTry::Busy, tryOnce(next, f.staged, e)) << "the waiter holds it now";
}

// A wait of two minutes makes hundreds of tries: each one that finds the lock held leaves
// nothing open behind it, or the launcher would run out of descriptors (handles) part-way.
TEST(RollLock, BusyTriesHoldNothingOpen) {
  Fixture f;
  Error e;
  RollLock holder;
  ASSERT_EQ(LockTry::Taken, tryOnce(holder, f.staged, e)) << e.text();
  RollLock waiter;
  for (int i = 0; i < 5000; ++i) {
    const LockTry got = tryOnce(waiter, f.staged, e);
    ASSERT_EQ(LockTry::Busy, got) << "try " << i << ": " << e.text();
  }
}

TEST(RollLock, AStagedDirectoryThatIsNotThereIsGone) {
  Fixture f;
  Error e;
  RollLock lock;
  EXPECT_EQ(LockTry::Gone, tryOnce(lock, f.base + "/missing", e));
  EXPECT_EQ(LockTry::Gone, tryOnce(lock, f.base + "/missing/update", e));
  EXPECT_FALSE(e);
}

TEST(RollLock, RemovingTheHeldTreeLeavesNothingForTheNextLauncher) {
  Fixture f;
  test::writeFile(f.base + "/update/lib/a.jar", "a");
  test::writeFile(f.base + "/update/b.jar", "b");
  test::setReadOnly(f.base + "/update/b.jar", true);
  Error e;
  {
    RollLock holder;
    ASSERT_EQ(LockTry::Taken, tryOnce(holder, f.staged, e)) << e.text();
    const Error removed = removeAll(f.staged);
    EXPECT_FALSE(removed) << removed.text();
    // Gone at once where the system deletes at once; under Wine the directory is delete pending
    // until the lock closes, and the next launcher waits for that. Never taken.
    RollLock next;
    const LockTry meanwhile = tryOnce(next, f.staged, e);
    EXPECT_TRUE(meanwhile == LockTry::Gone || meanwhile == LockTry::Busy) << e.text();
  }
  EXPECT_FALSE(test::pathExists(f.tmp.sub("base/update")));
  RollLock next;
  EXPECT_EQ(LockTry::Gone, tryOnce(next, f.staged, e)) << e.text();
  EXPECT_TRUE(test::pathExists(f.base)) << "the base directory stays";
}

TEST(RollLock, OnlyWhatCouldKeepALauncherOutKeepsItWaiting) {
  struct Case {
    const char* name;
    HoldKind kind;
    LockTry result;
  } cases[] = {
      {"another launcher", HoldKind::AsALauncher, LockTry::Busy},
      // Any process that may read the directory can hold this: the wait for it is bounded.
      {"a reader that keeps it", HoldKind::AsAReader, LockTry::Busy},
      {"a program that keeps nothing", HoldKind::Benign, LockTry::Taken},
      {"an open for attributes only", HoldKind::AttributesOnly, LockTry::Taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    DirHolder holder(f.staged, c.kind);
    ASSERT_TRUE(holder.held());
    Error e;
    RollLock lock;
    EXPECT_EQ(c.result, tryOnce(lock, f.staged, e)) << e.text();
    EXPECT_FALSE(e);
  }
}

// An update staged by another user that this one may read but not change (rolled without
// cleanAfterUpdate): the lock is taken for reading on Windows, and it still keeps out a second
// launcher: natively any, on Windows one that may write.
TEST(RollLock, AStagedDirectoryThisUserMayNotChangeIsLockedAllTheSame) {
  Fixture f;
  if (!test::readOnlyIsEnforced(f.tmp)) {
    GTEST_SKIP() << "this user may change any directory (root)";
  }
  test::setReadOnly(f.staged, true);
#ifdef _WIN32
  {
    DirHolder writing(f.staged, HoldKind::AsALauncher);
    if (writing.held()) {
      writing.release();
      test::setReadOnly(f.staged, false);
      GTEST_SKIP() << "a directory's read-only state does not refuse opening it for writing "
                      "(only an ACL would, which Wine does not check): the lock taken for "
                      "reading is shown on Windows only";
    }
  }
#endif
  Error e;
  RollLock reader;
  const LockTry got = tryOnce(reader, f.staged, e);
  test::setReadOnly(f.staged, false);
  ASSERT_EQ(LockTry::Taken, got) << e.text();
#ifndef _WIN32
  RollLock second;
  EXPECT_EQ(LockTry::Busy, tryOnce(second, f.staged, e)) << e.text();
#else
  // The directory may be written again: a launcher that may write is kept out by the reader.
  RollLock writer;
  EXPECT_EQ(LockTry::Busy, tryOnce(writer, f.staged, e)) << e.text();
#endif
}

// A staged path longer than any name the system takes fails the try with the open's error: it
// is never cut to a shorter path that could name another directory.
TEST(RollLock, AStagedPathLongerThanTheSystemTakesFails) {
  Fixture f;
  const std::string staged = f.base + "/" + std::string(40000, 'a') + "/update";
  Error e;
  RollLock lock;
  EXPECT_EQ(LockTry::Failed, tryOnce(lock, staged, e));
  // Compared, not shown: the path alone is 40 000 characters.
  EXPECT_TRUE(e.text().starts_with("open " + staged + ": ")) << e.text().size();
}

TEST(RollLock, AStagedPathThatIsAFileIsLeftToTheCopyToRefuse) {
  Fixture f;
  test::writeFile(f.base + "/file", "x");
  Error e;
  RollLock lock;
  const LockTry got = tryOnce(lock, f.base + "/file", e);
  EXPECT_TRUE(got == LockTry::Taken || got == LockTry::Unlocked) << e.text();
  EXPECT_FALSE(e);
}

}  // namespace
}  // namespace orvan::platform
