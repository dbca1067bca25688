// The installed side of the copy where one file has several names (hard links), and the bits
// that are already right: on both targets.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "copytree.h"
#include "platform/faults.h"
#include "platform/fs.h"

namespace orvan {
namespace {

using platform::FsCall;
using platform::ScopedFault;
using test::makeDirs;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr std::uint32_t kChmodRefused = 5;  // ERROR_ACCESS_DENIED
#else
constexpr std::uint32_t kChmodRefused = 1;  // EPERM
#endif

// An installed file that shares its data with another name is removed as an entry and the
// staged file created in its place: the other name, outside the installation or inside it,
// keeps its own content and its read-only state. Two installed names on one file each end with
// their own staged content.
TEST(CopyTreeHardLinks, LinkedInstalledFilesAreReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    const char* linkedTo;  // relative to the test's directory
    bool outsideReadOnly;
  } cases[] = {
      {"linked to a file outside the tree", "outside", false},
      {"linked to a read-only file of this user outside the tree", "outside", true},
      {"linked to another installed file that the update also names", "dst/b.jar", false},
      {"linked to another installed file that the update leaves alone", "dst/kept.jar", false},
#ifndef _WIN32
      // Staged by linking rather than copying: truncating the installed name would empty the
      // staged file before it is read. (Windows refuses the open for overwriting while the staged
      // name is open for reading, a sharing violation.)
      {"linked to its own staged file", "src/a.jar", false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    makeDirs(tmp.sub("src"));
    makeDirs(tmp.sub("dst"));
    writeFile(tmp.sub("src/b.jar"), "staged b, longer than a");
    const std::string other = tmp.sub(c.linkedTo);
    const bool ownStaged = other == tmp.sub("src/a.jar");
    writeFile(tmp.sub("src/a.jar"), ownStaged ? "the other name's content" : "staged a");
    writeFile(other, "the other name's content");
    if (c.outsideReadOnly) test::setReadOnly(other, true);
    std::error_code ec;
    fs::create_hard_link(test::fsPath(other), test::fsPath(tmp.sub("dst/a.jar")), ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_EQ("the other name's content", readFile(tmp.sub("dst/a.jar")));

    const Error e = CopyDir(tmp.sub("src"), tmp.sub("dst"));
    ASSERT_FALSE(e) << e.text();
    const std::string staged = ownStaged ? "the other name's content" : "staged a";
    EXPECT_EQ(staged, readFile(tmp.sub("dst/a.jar")));
    EXPECT_FALSE(test::isReadOnly(tmp.sub("dst/a.jar")));
    const std::string otherContent =
        other == tmp.sub("dst/b.jar") ? "staged b, longer than a" : "the other name's content";
    EXPECT_EQ(otherContent, readFile(other));
    EXPECT_EQ(c.outsideReadOnly, test::isReadOnly(other));
    // The two names no longer share their data: a change to one does not show in the other.
    test::setReadOnly(other, false);
    writeFile(other, "changed later");
    EXPECT_EQ(staged, readFile(tmp.sub("dst/a.jar")));
  }
}

// Bits that an installed file already has are not set again: natively the system refuses even
// that change of nothing to a user who is not the file's owner, and used to after the file's
// content was written. The refusal stands in for that here: it must not be met, whether the
// file is written in place or made new with the staged bits.
TEST(CopyTreeBits, ChmodThatWouldChangeNothingIsNotMade) {
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed file with the staged bits" : "new file");
    TempDir tmp;
    makeDirs(tmp.sub("src"));
    makeDirs(tmp.sub("dst"));
    writeFile(tmp.sub("src/a.jar"), "staged");
    writeFile(tmp.sub("probe"), "made as the copy makes a file");
    const std::string to = platform::joinPath(tmp.sub("dst"), "a.jar");
    if (installed) writeFile(to, "installed, longer than the staged file");
    auto bits = [](const std::string& path) {
      return static_cast<unsigned>(fs::status(test::fsPath(path)).permissions());
    };
    if (bits(tmp.sub("src/a.jar")) != bits(tmp.sub("probe"))) {
      GTEST_SKIP() << "new files here do not get the bits of the staged one (umask)";
    }
    platform::FsFault refused{FsCall::Chmod, to, 1, kChmodRefused};
    refused.times = platform::kEveryCall;
    ScopedFault fault({refused});
    const Error e = CopyDir(tmp.sub("src"), tmp.sub("dst"));
    EXPECT_FALSE(e) << e.text();
    EXPECT_EQ(0, fault.hits());
    EXPECT_EQ("staged", readFile(to));
  }
}

#ifdef _WIN32
TEST(CopyTreeSpecialEntries, WhereADirectoryBelongsTheyGiveWayToIt) {
  GTEST_SKIP() << "Wine makes no Windows links, junctions or sockets to put where a directory "
                  "belongs; the decision is the WindowsDirectorySlotAction table's, and a file "
                  "there (refused) is CopyTreeTest.ErrorsOfTheTreeWalk's";
}
#endif

}  // namespace
}  // namespace orvan
