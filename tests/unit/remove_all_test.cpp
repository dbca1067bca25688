#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "platform/faults.h"
#include "platform/fs.h"

namespace orvan::platform {
namespace {

using test::makeDirs;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

#ifdef _WIN32
constexpr std::uint32_t kInUse = 32;             // ERROR_SHARING_VIOLATION
constexpr std::uint32_t kDenied = 5;             // ERROR_ACCESS_DENIED
constexpr std::uint32_t kReadOnlyAttribute = 1;  // FILE_ATTRIBUTE_READONLY
#else
constexpr std::uint32_t kInUse = EBUSY;
constexpr std::uint32_t kDenied = EACCES;
#endif

TEST(RemoveAll, RemovesATreeWithReadOnlyEntries) {
  TempDir tmp;
  const std::string tree = tmp.sub("tree");
  makeDirs(tmp.sub("tree/a/b/c"));
  makeDirs(tmp.sub("tree/empty"));
  makeDirs(tmp.sub("tree/locked/inner"));
  writeFile(tmp.sub("tree/file"), "x");
  writeFile(tmp.sub("tree/a/b/c/deep"), "x");
  writeFile(tmp.sub("tree/a/read-only"), "x");
  writeFile(tmp.sub("tree/locked/inner/f"), "x");
  writeFile(tmp.sub("tree/locked/f"), "x");
  test::setReadOnly(tmp.sub("tree/a/read-only"), true);
  test::setReadOnly(tmp.sub("tree/locked/f"), true);
  test::setReadOnly(tmp.sub("tree/locked"), true);
#ifndef _WIN32
  // Not even readable or searchable by its owner: made so before it is emptied.
  makeDirs(tmp.sub("tree/closed"));
  writeFile(tmp.sub("tree/closed/f"), "x");
  std::filesystem::permissions(test::fsPath(tmp.sub("tree/closed")), std::filesystem::perms::none);
#endif
  test::setReadOnly(tree, true);
  writeFile(tmp.sub("beside"), "stays");

  EXPECT_FALSE(removeAll(tree)) << removeAll(tree).text();
  EXPECT_FALSE(pathExists(tree));
  EXPECT_EQ("stays", readFile(tmp.sub("beside")));
}

TEST(RemoveAll, SingleFilesAndMissingPaths) {
  TempDir tmp;
  writeFile(tmp.sub("file"), "x");
  test::setReadOnly(tmp.sub("file"), true);
  EXPECT_FALSE(removeAll(tmp.sub("file")));
  EXPECT_FALSE(pathExists(tmp.sub("file")));
  // Already gone, or never there: removed all the same.
  EXPECT_FALSE(removeAll(tmp.sub("file")));
  EXPECT_FALSE(removeAll(tmp.sub("missing/below")));
  EXPECT_TRUE(pathExists(tmp.path()));
}

TEST(RemoveAll, GoesOnPastAFailureAndReportsIt) {
  TempDir tmp;
  const std::string tree = tmp.sub("tree");
  makeDirs(tmp.sub("tree/held/sub"));
  makeDirs(tmp.sub("tree/other"));
  writeFile(tmp.sub("tree/held/sub/busy"), "x");
  writeFile(tmp.sub("tree/held/sub/free"), "x");
  writeFile(tmp.sub("tree/other/f"), "x");
  writeFile(tmp.sub("tree/top"), "x");
  const std::string busy = tmp.sub("tree/held/sub/busy");

  Error e;
  {
    FsFault held{FsCall::Remove, busy, 1, kInUse};
    held.times = kEveryCall;  // still in use however often the removal tries
    ScopedFault fault({held});
    e = removeAll(tree);
    EXPECT_TRUE(fault.allFired());
  }
  EXPECT_EQ("remove " + busy + ": " + systemErrorText(kInUse), e.text());
  // What could go is gone; the directories around the busy file stay.
  EXPECT_TRUE(pathExists(busy));
  EXPECT_FALSE(pathExists(tmp.sub("tree/held/sub/free")));
  EXPECT_FALSE(pathExists(tmp.sub("tree/other")));
  EXPECT_FALSE(pathExists(tmp.sub("tree/top")));
  EXPECT_TRUE(pathExists(tmp.sub("tree/held/sub")));
}

// A directory that still holds an entry the removal could not remove is not empty for good:
// its removal is tried once, not waited on like a pending delete (that would cost 0.62 s per
// directory on the way up, for nothing).
TEST(RemoveAll, ADirectoryLeftNonEmptyIsTriedOnce) {
#ifdef _WIN32
  constexpr std::uint32_t kNotEmpty = 145;  // ERROR_DIR_NOT_EMPTY
#else
  constexpr std::uint32_t kNotEmpty = ENOTEMPTY;
#endif
  TempDir tmp;
  const std::string tree = tmp.sub("tree");
  makeDirs(tmp.sub("tree/held/sub"));
  writeFile(tmp.sub("tree/held/sub/kept"), "x");
  const std::string kept = tmp.sub("tree/held/sub/kept");
  // The entry is refused for good (access denied, which is never waited out), and each
  // directory above it then says what the system says of it: not empty.
  std::vector<FsFault> faults = {{FsCall::Remove, kept, 1, kDenied}};
  for (const std::string& d : {tmp.sub("tree/held/sub"), tmp.sub("tree/held"), tree}) {
    faults.push_back({FsCall::Remove, d, 1, kNotEmpty});
    faults.back().times = kEveryCall;
  }
  faults.front().times = kEveryCall;
  Error e;
  {
    ScopedFault fault(faults);
    e = removeAll(tree);
    EXPECT_TRUE(fault.allFired());
    EXPECT_EQ(4, fault.hits()) << "one try for the entry and one for each directory above it";
  }
  EXPECT_EQ("remove " + kept + ": " + systemErrorText(kDenied), e.text());
  EXPECT_TRUE(pathExists(kept));
}

// A directory that is not empty when its turn comes (another program put an entry back into it
// meanwhile) fails with its own error and the system's description of it.
TEST(RemoveAll, ADirectoryFilledAgainFailsWithItsOwnError) {
#ifdef _WIN32
  constexpr std::uint32_t kGone = 2;        // ERROR_FILE_NOT_FOUND
  constexpr std::uint32_t kNotEmpty = 145;  // ERROR_DIR_NOT_EMPTY
#else
  constexpr std::uint32_t kGone = ENOENT;
  constexpr std::uint32_t kNotEmpty = ENOTEMPTY;
#endif
  TempDir tmp;
  const std::string tree = tmp.sub("tree");
  makeDirs(tmp.sub("tree/held"));
  const std::string back = tmp.sub("tree/held/back");
  writeFile(back, "x");
  Error e;
  {
    // The entry is gone when removed, and there again afterwards.
    ScopedFault fault({{FsCall::Remove, back, 1, kGone}});
    e = removeAll(tree);
    EXPECT_TRUE(fault.allFired());
  }
  EXPECT_EQ("remove " + tmp.sub("tree/held") + ": " + systemErrorText(kNotEmpty), e.text());
  EXPECT_TRUE(pathExists(back));
}

TEST(RemoveAll, AFileHeldOpenStays) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX removes files that are open";
#else
  TempDir tmp;
  const std::string tree = tmp.sub("tree");
  makeDirs(tree);
  writeFile(tmp.sub("tree/open"), "x");
  writeFile(tmp.sub("tree/closed"), "x");
  File held;  // shares reading and writing, not deleting
  ASSERT_FALSE(File::openRead(tmp.sub("tree/open"), held));
  const Error e = removeAll(tree);
  EXPECT_EQ("remove " + tmp.sub("tree/open") + ": " + systemErrorText(kInUse), e.text());
  EXPECT_TRUE(pathExists(tmp.sub("tree/open")));
  EXPECT_FALSE(pathExists(tmp.sub("tree/closed")));
  ASSERT_FALSE(held.close());
  EXPECT_FALSE(removeAll(tree));
  EXPECT_FALSE(pathExists(tree));
#endif
}

// What the removal could not remove stays as it was: a read-only file that another program
// holds open is read-only again afterwards, so that the next roll installs the staged file
// read-only as it was staged.
TEST(RemoveAll, AnEntryThatStaysKeepsItsReadOnlyState) {
#ifndef _WIN32
  GTEST_SKIP() << "POSIX removes files that are open, and removes a file without changing it";
#else
  TempDir tmp;
  const std::string tree = tmp.sub("tree");
  makeDirs(tmp.sub("tree/held"));
  const std::string open = tmp.sub("tree/held/open");
  writeFile(open, "x");
  writeFile(tmp.sub("tree/held/closed"), "x");
  test::setReadOnly(open, true);
  test::setReadOnly(tmp.sub("tree/held/closed"), true);
  File held;  // shares reading and writing, not deleting
  ASSERT_FALSE(File::openRead(open, held));
  EXPECT_EQ("remove " + open + ": " + systemErrorText(kInUse), removeAll(tree).text());
  ASSERT_FALSE(held.close());
  EXPECT_FALSE(pathExists(tmp.sub("tree/held/closed")));
  std::uint32_t attributes = 0;
  ASSERT_FALSE(getAttributes(open, attributes));
  EXPECT_NE(0u, attributes & kReadOnlyAttribute);
  EXPECT_FALSE(removeAll(tree));
  EXPECT_FALSE(pathExists(tree));
#endif
}

#ifndef _WIN32
// Real symbolic links exist only on the native build (and a Linux link deleted through Wine
// deletes its target).
TEST(RemoveAll, LinksGoAsLinksAndTheirTargetsStay) {
  namespace fs = std::filesystem;
  TempDir tmp;
  makeDirs(tmp.sub("outside/dir"));
  writeFile(tmp.sub("outside/dir/inner"), "outside inner");
  writeFile(tmp.sub("outside/file"), "outside");
  test::setReadOnly(tmp.sub("outside/dir"), true);
  // Also where the listings say nothing of what an entry is (ext2 made without its filetype
  // feature).
  FsFault untyped{FsCall::Untyped, "", 1, 0};
  untyped.times = kEveryCall;
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "listings with entry types" : "listings without entry types");
    makeDirs(tmp.sub("tree/sub"));
    fs::create_directory_symlink(tmp.sub("outside/dir"), tmp.sub("tree/dir-link"));
    fs::create_symlink(tmp.sub("outside/file"), tmp.sub("tree/sub/file-link"));
    fs::create_symlink(tmp.sub("nowhere"), tmp.sub("tree/dangling"));

    ScopedFault fault(typed ? std::vector<FsFault>{} : std::vector<FsFault>{untyped});
    EXPECT_FALSE(removeAll(tmp.sub("tree")));
    EXPECT_TRUE(fault.allFired());
    EXPECT_FALSE(pathExists(tmp.sub("tree")));
    EXPECT_EQ("outside inner", readFile(tmp.sub("outside/dir/inner")));
    EXPECT_EQ("outside", readFile(tmp.sub("outside/file")));
    // Not even made writable on the way.
    EXPECT_TRUE(test::isReadOnly(tmp.sub("outside/dir")));
  }

  // A link given as the path itself goes as well, its target stays.
  fs::create_directory_symlink(tmp.sub("outside/dir"), tmp.sub("top-link"));
  EXPECT_FALSE(removeAll(tmp.sub("top-link")));
  EXPECT_FALSE(pathExists(tmp.sub("top-link")));
  EXPECT_EQ("outside inner", readFile(tmp.sub("outside/dir/inner")));
}
#endif

}  // namespace
}  // namespace orvan::platform
