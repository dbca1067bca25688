#include "copytree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <thread>

#include "../support/bound_socket_posix.h"
#endif

#include "../support/temp_dir.h"
#include "platform/faults.h"
#include "platform/fs.h"
#include "winpath.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace orvan {
namespace {

using platform::FsCall;
using platform::FsFault;
using platform::joinPath;
using platform::ScopedFault;
using test::makeDirs;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

#ifdef _WIN32
constexpr std::uint32_t kDenied = 5;      // ERROR_ACCESS_DENIED
constexpr std::uint32_t kMissing = 2;     // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kDiskFull = 112;  // ERROR_DISK_FULL
constexpr std::uint32_t kIoError = 1117;  // ERROR_IO_DEVICE
constexpr std::uint32_t kExists = 183;    // ERROR_ALREADY_EXISTS
#else
constexpr std::uint32_t kDenied = EACCES;
constexpr std::uint32_t kMissing = ENOENT;
constexpr std::uint32_t kDiskFull = ENOSPC;
constexpr std::uint32_t kIoError = EIO;
constexpr std::uint32_t kExists = EEXIST;
#endif

std::string sysText(std::uint32_t code) { return platform::systemErrorText(code); }

class CopyTreeTest : public ::testing::Test {
 protected:
  TempDir tmp;
  const std::string src = tmp.sub("src");
  const std::string dst = tmp.sub("dst");
};

TEST_F(CopyTreeTest, EmptySourceCreatesOnlyTheDestination) {
  makeDirs(src);
  const std::string deep = joinPath(dst, "new/deeper");
  ASSERT_FALSE(CopyDir(src, deep));
  EXPECT_TRUE(std::filesystem::is_directory(test::fsPath(deep)));
  EXPECT_TRUE(std::filesystem::is_empty(test::fsPath(deep)));
  const auto parent = std::filesystem::directory_iterator(test::fsPath(joinPath(dst, "new")));
  EXPECT_EQ(1, std::distance(parent, std::filesystem::directory_iterator()));
}

TEST_F(CopyTreeTest, MergesIntoAnExistingTree) {
  makeDirs(tmp.sub("src/reused/inner"));
  makeDirs(tmp.sub("src/created/inner"));
  writeFile(tmp.sub("src/top"), "new top");
  writeFile(tmp.sub("src/reused/file"), "new");
  writeFile(tmp.sub("src/reused/inner/file"), "inner");
  writeFile(tmp.sub("src/created/inner/file"), "created");
  writeFile(tmp.sub("src/empty"), "");
  makeDirs(tmp.sub("dst/reused"));
  writeFile(tmp.sub("dst/top"), "an old top that is much longer than the new one");
  writeFile(tmp.sub("dst/reused/file"), "old and longer");
  writeFile(tmp.sub("dst/reused/extra"), "extra");
  writeFile(tmp.sub("dst/extra"), "top extra");
  writeFile(tmp.sub("dst/empty"), "not empty yet");

  ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();

  struct Expect {
    const char* path;
    const char* content;
  } expected[] = {
      {"dst/top", "new top"},
      {"dst/reused/file", "new"},
      {"dst/reused/inner/file", "inner"},
      {"dst/created/inner/file", "created"},
      {"dst/empty", ""},
      {"dst/reused/extra", "extra"},
      {"dst/extra", "top extra"},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.content, readFile(tmp.sub(e.path)));
  }
  // The source is only read.
  EXPECT_EQ("new top", readFile(tmp.sub("src/top")));
}

// Names sort by their bytes (upper case before lower case, UTF-8 after ASCII) and the walk is
// depth first: a failure injected at one entry shows which entries came before it.
TEST_F(CopyTreeTest, CopiesInByteOrderDepthFirst) {
  const std::string eAcute = "\xc3\xa9";
  const std::vector<std::string> order = {"B", "C/f", "a", eAcute};
  struct Case {
    const char* failAt;
    std::size_t copiedBefore;
  } cases[] = {{"B", 0}, {"C/f", 1}, {"a", 2}, {"\xc3\xa9", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failAt);
    TempDir dir;
    const std::string from = dir.sub("src");
    const std::string to = dir.sub("dst");
    makeDirs(dir.sub("src/C"));
    for (const std::string& name : order) writeFile(dir.sub("src/" + name), name);
    const std::string failing = dir.sub(std::string("dst/") + c.failAt);
    ScopedFault fault({{FsCall::Open, failing, 1, kDenied}});
    const Error e = CopyDir(from, to);
    EXPECT_TRUE(fault.allFired());
    EXPECT_EQ("open " + failing + ": " + sysText(kDenied), e.text());
    for (std::size_t i = 0; i < order.size(); ++i) {
      SCOPED_TRACE(order[i]);
      EXPECT_EQ(i < c.copiedBefore, pathExists(dir.sub("dst/" + order[i])));
    }
  }
}

TEST_F(CopyTreeTest, ErrorsOfTheTreeWalk) {
  makeDirs(src);
  writeFile(tmp.sub("src/f"), "data");
  makeDirs(tmp.sub("dst/f"));
  writeFile(tmp.sub("file"), "a file");
  makeDirs(tmp.sub("blocked"));
  writeFile(tmp.sub("blocked/parent"), "a file where a directory should be");
  makeDirs(tmp.sub("staged-dir/sub"));
  makeDirs(tmp.sub("installed-file"));
  writeFile(tmp.sub("installed-file/sub"), "a file where the staged tree has a directory");
  const std::string missing = tmp.sub("missing");
  const std::string dstFile = joinPath(dst, "f");
  const std::string fileForDir = joinPath(tmp.sub("installed-file"), "sub");
  const std::string deepBlocked = tmp.sub("blocked/parent/child");
  struct Case {
    const char* name;
    std::string src;
    std::string dst;
    std::string text;
  } cases[] = {
      {"missing source", missing, dst, "stat " + missing + ": " + sysText(kMissing)},
      {"source is a file", tmp.sub("file"), dst, "source is not a directory"},
      {"destination file is a directory", src, dst, "open " + dstFile + ": is a directory"},
      {"destination directory is a file", tmp.sub("staged-dir"), tmp.sub("installed-file"),
       "mkdir " + fileForDir + ": " + sysText(kExists)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, CopyDir(c.src, c.dst).text());
  }
  EXPECT_EQ(ErrorKind::NotExist, CopyDir(missing, dst).kind());
  // A parent that exists as a file: the system's own words differ, the form does not.
  const Error blocked = CopyDir(src, deepBlocked);
  const std::string prefix = "mkdir " + tmp.sub("blocked/parent") + ": ";
  EXPECT_EQ(prefix, blocked.text().substr(0, prefix.size())) << blocked.text();
  EXPECT_TRUE(pathExists(tmp.sub("blocked/parent")));
}

// Only "." and ".." are the listing's own; every other name that begins with dots is an entry
// like any other, copied and removed.
TEST_F(CopyTreeTest, NamesBeginningWithDotsAreCopiedAndRemoved) {
  makeDirs(tmp.sub("src/...cfg"));
  writeFile(tmp.sub("src/..data"), "two dots");
  writeFile(tmp.sub("src/.profile"), "one dot");
  writeFile(tmp.sub("src/...cfg/..inner"), "inner");
  ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();
  EXPECT_EQ("two dots", readFile(tmp.sub("dst/..data")));
  EXPECT_EQ("one dot", readFile(tmp.sub("dst/.profile")));
  EXPECT_EQ("inner", readFile(tmp.sub("dst/...cfg/..inner")));
  for (const std::string& tree : {src, dst}) {
    SCOPED_TRACE(tree);
    EXPECT_EQ("", platform::removeAll(tree).text());
    EXPECT_FALSE(pathExists(tree));
  }
}

TEST_F(CopyTreeTest, PathsAreCleanedFirst) {
  makeDirs(tmp.sub("src/sub"));
  writeFile(tmp.sub("src/sub/f"), "x");
  // Doubled separators, "." and ".." all clean away; errors then name the cleaned path.
  const std::string messy = tmp.path() + "/./src//sub/..//";
  ASSERT_FALSE(CopyDir(messy, dst + "/x/../"));
  EXPECT_EQ("x", readFile(tmp.sub("dst/sub/f")));
  const std::string missing = tmp.path() + "//missing/.";
  EXPECT_EQ("stat " + joinPath(tmp.path(), "missing") + ": " + sysText(kMissing),
            CopyDir(missing, dst).text());
}

TEST_F(CopyTreeTest, FileLargerThanTheBufferIsCopiedExactly) {
  makeDirs(src);
  const std::string data = test::pattern(3 * 32768 + 4321);
  writeFile(tmp.sub("src/big"), data);
  makeDirs(dst);
  writeFile(tmp.sub("dst/big"), test::pattern(std::size_t{5} * 32768));  // longer, to be truncated
  ASSERT_FALSE(CopyDir(src, dst));
  const std::string copied = readFile(tmp.sub("dst/big"));
  ASSERT_EQ(data.size(), copied.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != copied[i]) FAIL() << "first difference at byte " << i;
  }
}

TEST_F(CopyTreeTest, DeepPathBeyondTheClassicLimit) {
  // Made through the file-system layer: its long-path handling is what is under test.
  std::string rel = "src";
  for (int i = 0; i < 7; ++i) rel += "/" + std::string(45, static_cast<char>('a' + i));
  const std::string deepDir = tmp.sub(rel);
  ASSERT_GT(deepDir.size(), 300u);
  ASSERT_FALSE(platform::makeDirAll(deepDir, 0777));
  const std::string deepFile = joinPath(deepDir, "file.txt");
  {
    platform::File f;
    ASSERT_FALSE(platform::File::createTruncate(deepFile, 0666, f));
    std::size_t written = 0;
    ASSERT_FALSE(f.write("deep", 4, written));
    ASSERT_FALSE(f.close());
  }
  ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();
  const std::string copied = dst + deepFile.substr(src.size());
  platform::ByteBuffer content;
  ASSERT_FALSE(platform::readWholeFile(copied, content));
  EXPECT_EQ("deep", content.view());
  // Messages show the path as given, not the system's extended form.
  const std::string missing = joinPath(deepDir, "missing");
  EXPECT_EQ("open " + missing + ": " + sysText(kMissing),
            CopyFile(missing, joinPath(deepDir, "out")).text());
}

TEST_F(CopyTreeTest, ReadOnlySourceGivesReadOnlyDestination) {
  makeDirs(src);
  writeFile(tmp.sub("src/ro"), "read only");
  writeFile(tmp.sub("src/rw"), "writable");
  test::setReadOnly(tmp.sub("src/ro"), true);
  ASSERT_FALSE(CopyDir(src, dst));
  EXPECT_EQ("read only", readFile(tmp.sub("dst/ro")));
  EXPECT_TRUE(test::isReadOnly(tmp.sub("dst/ro")));
  EXPECT_FALSE(test::isReadOnly(tmp.sub("dst/rw")));
}

// A staged read-only directory must not give a destination that the copy itself cannot fill:
// the update would then fail at every start. New directories get the owner's write and search
// on top of the source's bits; existing ones keep theirs.
TEST_F(CopyTreeTest, ReadOnlySourceDirectoryGivesAFillableDestination) {
#ifndef _WIN32
  // Under the usual umask 022 a lost group write bit would not show; under 002 it does.
  struct Umask {
    mode_t saved = ::umask(002);
    ~Umask() { ::umask(saved); }
  } umask002;
#endif
  makeDirs(tmp.sub("src/new/inner"));
  makeDirs(tmp.sub("src/kept"));
  makeDirs(tmp.sub("src/shared"));
  writeFile(tmp.sub("src/new/inner/f"), "inner");
  writeFile(tmp.sub("src/kept/f"), "kept");
  writeFile(tmp.sub("src/shared/f"), "shared");
  makeDirs(tmp.sub("dst/kept"));
  namespace fs = std::filesystem;
  const fs::perms readAndSearch = fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;
  const fs::perms keptPerms = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  fs::permissions(test::fsPath(tmp.sub("dst/kept")), keptPerms);
  fs::permissions(test::fsPath(tmp.sub("src/shared")), static_cast<fs::perms>(0775));
  for (const char* dir : {"src/new/inner", "src/new", "src/kept", "src"}) {
    fs::permissions(test::fsPath(tmp.sub(dir)), readAndSearch);
  }

  ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();
  EXPECT_EQ("inner", readFile(tmp.sub("dst/new/inner/f")));
  EXPECT_EQ("kept", readFile(tmp.sub("dst/kept/f")));
  EXPECT_EQ("shared", readFile(tmp.sub("dst/shared/f")));
#ifndef _WIN32
  auto bits = [&](const char* dir) {
    return static_cast<unsigned>(fs::status(test::fsPath(tmp.sub(dir))).permissions());
  };
  const struct {
    const char* dir;
    unsigned bits;
  } expected[] = {
      {"dst/new", 0755},
      {"dst/new/inner", 0755},
      {"dst/shared", 0775},
      {"dst/kept", static_cast<unsigned>(keptPerms)},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.dir);
    EXPECT_EQ(e.bits, bits(e.dir));
  }
#endif
}

// Staged trees often come out of tools that make every file read-only: copying such a file
// again, or over an installed read-only file, must not fail every later update. A refusal that
// is not the read-only state still stops the copy there.
TEST_F(CopyTreeTest, ReadOnlyDestinationFilesAreOverwritten) {
  makeDirs(src);
  makeDirs(dst);
  writeFile(tmp.sub("src/a"), "first");
  writeFile(tmp.sub("src/m"), "read only");
  writeFile(tmp.sub("src/w"), "writable now");
  writeFile(tmp.sub("src/z"), "last");
  writeFile(tmp.sub("dst/w"), "installed read-only, and longer than the new one");
  test::setReadOnly(tmp.sub("src/m"), true);
  test::setReadOnly(tmp.sub("dst/w"), true);
  for (int copy = 1; copy <= 2; ++copy) {
    SCOPED_TRACE(copy);
    ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();
    EXPECT_EQ("read only", readFile(tmp.sub("dst/m")));
    EXPECT_TRUE(test::isReadOnly(tmp.sub("dst/m")));
    EXPECT_EQ("writable now", readFile(tmp.sub("dst/w")));
    EXPECT_FALSE(test::isReadOnly(tmp.sub("dst/w")));
  }

  writeFile(tmp.sub("src/a"), "second");
  std::filesystem::remove(test::fsPath(tmp.sub("dst/z")));
  const std::string refused = joinPath(dst, "m");
  ScopedFault fault({{FsCall::Open, refused, 1, kDenied}});
  test::setReadOnly(refused, false);  // writable, and refused all the same
  EXPECT_EQ("open " + refused + ": " + sysText(kDenied), CopyDir(src, dst).text());
  EXPECT_TRUE(fault.allFired());
  EXPECT_EQ("second", readFile(tmp.sub("dst/a")));
  EXPECT_FALSE(test::isReadOnly(refused));
  EXPECT_FALSE(pathExists(tmp.sub("dst/z")));
}

// The mend covers any installed file of this user whose mode keeps the owner from opening it for
// reading and writing, not only one without the write bit; the file then takes the staged
// file's mode.
TEST_F(CopyTreeTest, InstalledFilesOfThisUserWithAnyModeAreOverwritten) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has the read-only attribute alone, which "
                  "ReadOnlyDestinationFilesAreOverwritten covers";
#else
  if (!test::readOnlyIsEnforced(tmp)) {
    GTEST_SKIP() << "this user opens any file whatever its mode (root)";
  }
  struct Case {
    const char* name;
    mode_t installed;
  } cases[] = {
      {"0444, read-only", 0444},
      {"0000, no bits at all", 0000},
      {"0100, execute only", 0100},
      {"0200, write only", 0200},
      {"0555, read-only executable", 0555},
  };
  makeDirs(src);
  makeDirs(dst);
  writeFile(tmp.sub("src/a.jar"), "staged");
  ASSERT_EQ(0, ::chmod(tmp.sub("src/a.jar").c_str(), 0640));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(tmp.sub("dst/a.jar"), "installed, and longer than the staged file");
    ASSERT_EQ(0, ::chmod(tmp.sub("dst/a.jar").c_str(), c.installed));
    const Error e = CopyDir(src, dst);
    EXPECT_FALSE(e) << e.text();
    EXPECT_EQ(0, ::chmod(tmp.sub("dst/a.jar").c_str(), 0600));  // readable for the check
    EXPECT_EQ("staged", readFile(tmp.sub("dst/a.jar")));
  }
  // Mended, the file ends with the staged file's bits.
  ASSERT_EQ(0, ::chmod(tmp.sub("dst/a.jar").c_str(), 0000));
  ASSERT_FALSE(CopyDir(src, dst));
  struct stat st {};
  ASSERT_EQ(0, ::stat(tmp.sub("dst/a.jar").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
#endif
}

// A mended file that still cannot be opened (a program running from it: "Text file busy") gets
// its own bits back and stops the copy.
TEST_F(CopyTreeTest, MendThatStillCannotOpenPutsTheBitsBack) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows mend is the read-only attribute, put back the same way";
#else
  makeDirs(src);
  makeDirs(dst);
  writeFile(tmp.sub("src/prog"), "staged");
  const std::string prog = tmp.sub("dst/prog");
  std::filesystem::copy_file("/bin/sleep", test::fsPath(prog));
  ASSERT_EQ(0, ::chmod(prog.c_str(), 0500));
  const auto installedSize = std::filesystem::file_size(test::fsPath(prog));
  std::string program = prog;
  std::string seconds = "30";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(0, ::posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv, environ));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // running from the file now
  const Error e = CopyFile(tmp.sub("src/prog"), prog);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ("open " + prog + ": " + sysText(ETXTBSY), e.text());
  struct stat st {};
  ASSERT_EQ(0, ::stat(prog.c_str(), &st));
  EXPECT_EQ(0500u, st.st_mode & 07777);
  EXPECT_EQ(installedSize, std::filesystem::file_size(test::fsPath(prog)));
#endif
}

// The mend clears the read-only state only to open the file again; when that open fails too
// (natively a read-only program that is running, on Windows a file another program holds open),
// the file is left read-only as it was, not made writable by a copy that changed nothing.
TEST_F(CopyTreeTest, ReadOnlyFileThatStillCannotBeOpenedStaysReadOnly) {
  makeDirs(src);
  makeDirs(dst);
  writeFile(tmp.sub("src/prog"), "staged");
  const std::string installed = joinPath(dst, "prog");
#ifndef _WIN32
  namespace fs = std::filesystem;
  fs::copy_file("/bin/sleep", test::fsPath(installed));
  const auto readOnlyProgram = static_cast<fs::perms>(0555);
  fs::permissions(test::fsPath(installed), readOnlyProgram);
  std::string program = installed;
  std::string seconds = "30";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t running = -1;
  ASSERT_EQ(0, ::posix_spawn(&running, program.c_str(), nullptr, nullptr, argv, environ));
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{running};
#else
  writeFile(installed, "installed");
  test::setReadOnly(installed, true);
  platform::File held;  // as a running JVM holds its jars: reading and writing shared
  ASSERT_FALSE(platform::File::openRead(installed, held));
#endif
  // The first open refused as a read-only file is refused, also where the system lets this
  // user write through the read-only state (root; Wine run as root).
  ScopedFault fault({{FsCall::Open, installed, 1, kDenied}});
#ifndef _WIN32
  // What still stands in the way is reported: the running program.
  EXPECT_EQ("open " + installed + ": " + sysText(ETXTBSY), CopyDir(src, dst).text());
#else
  EXPECT_EQ("open " + installed + ": " + sysText(kDenied), CopyDir(src, dst).text());
#endif
  EXPECT_TRUE(fault.allFired());
  EXPECT_TRUE(test::isReadOnly(installed));
#ifndef _WIN32
  EXPECT_EQ(readOnlyProgram, fs::status(test::fsPath(installed)).permissions());
#else
  EXPECT_EQ("installed", readFile(installed));
#endif
}

TEST_F(CopyTreeTest, HiddenSystemDestinationIsOverwrittenAndStaysHidden) {
#ifndef _WIN32
  GTEST_SKIP() << "hidden and system attributes exist only on Windows";
#else
  // Wine also accepts CREATE_ALWAYS on a hidden file, so the refusal Windows gives does not
  // show here; what does show is that the attributes survive the copy.
  makeDirs(src);
  makeDirs(dst);
  writeFile(tmp.sub("src/h"), "new");
  writeFile(tmp.sub("dst/h"), "old and longer");
  ASSERT_FALSE(platform::setAttributes(tmp.sub("dst/h"), kAttrHidden | kAttrSystem));
  ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();
  EXPECT_EQ("new", readFile(tmp.sub("dst/h")));
  std::uint32_t attributes = 0;
  ASSERT_FALSE(platform::getAttributes(tmp.sub("dst/h"), attributes));
  EXPECT_EQ(kAttrHidden | kAttrSystem, attributes & (kAttrHidden | kAttrSystem | kAttrReadOnly));
#endif
}

#ifndef _WIN32
// Real symbolic links exist only on the native build: under Wine they are not made, and a Linux
// link in a tree that a Windows program walks is followed.
TEST_F(CopyTreeTest, LinksAreSkippedAndNeverFollowed) {
  namespace fs = std::filesystem;
  makeDirs(tmp.sub("outside/dir"));
  writeFile(tmp.sub("outside/file"), "outside");
  writeFile(tmp.sub("outside/dir/inner"), "outside inner");
  makeDirs(tmp.sub("src/sub"));
  writeFile(tmp.sub("src/real"), "real");
  fs::create_symlink(tmp.sub("outside/file"), tmp.sub("src/file-link"));
  fs::create_directory_symlink(tmp.sub("outside/dir"), tmp.sub("src/dir-link"));
  fs::create_symlink(tmp.sub("nowhere"), tmp.sub("src/dangling"));
  fs::create_directory_symlink(tmp.sub("outside/dir"), tmp.sub("src/sub/nested-link"));
  // A destination entry of a link's name must stay as it is, too.
  makeDirs(dst);
  writeFile(tmp.sub("dst/file-link"), "kept");

  // Also where the listings say nothing of what an entry is (ext2 made without its filetype
  // feature): what the opened entry is decides.
  FsFault untyped{FsCall::Untyped, "", 1, 0};
  untyped.times = platform::kEveryCall;
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "listings with entry types" : "listings without entry types");
    ScopedFault fault(typed ? std::vector<FsFault>{} : std::vector<FsFault>{untyped});
    ASSERT_FALSE(CopyDir(src, dst));
    EXPECT_TRUE(fault.allFired());
    EXPECT_EQ("real", readFile(tmp.sub("dst/real")));
    EXPECT_EQ("kept", readFile(tmp.sub("dst/file-link")));
    EXPECT_FALSE(pathExists(tmp.sub("dst/dir-link")));
    EXPECT_FALSE(pathExists(tmp.sub("dst/dangling")));
    EXPECT_FALSE(pathExists(tmp.sub("nowhere")));
    EXPECT_TRUE(fs::is_empty(test::fsPath(tmp.sub("dst/sub"))));
    EXPECT_EQ("outside", readFile(tmp.sub("outside/file")));
    EXPECT_EQ("outside inner", readFile(tmp.sub("outside/dir/inner")));
  }
}

// A link where a destination file belongs is replaced by a regular file with the new bytes; what
// it pointed at, outside the tree or the very source being copied, stays as it was.
TEST_F(CopyTreeTest, DestinationFileLinksAreReplacedNotWrittenThrough) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* target;  // relative to the test's directory
    bool targetIsDir;
  } cases[] = {
      {"link to a file outside", "outside/file", false},
      {"link to another source file", "src/a", false},
      {"link to its own source file", "src/z", false},
      {"dangling link", "outside/nowhere", false},
      {"link to a directory outside", "outside/dir", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    makeDirs(dir.sub("outside/dir"));
    writeFile(dir.sub("outside/file"), "outside");
    makeDirs(dir.sub("src"));
    writeFile(dir.sub("src/a"), "source a");
    writeFile(dir.sub("src/z"), "source z");
    makeDirs(dir.sub("dst"));
    if (c.targetIsDir) {
      fs::create_directory_symlink(dir.sub(c.target), dir.sub("dst/z"));
    } else {
      fs::create_symlink(dir.sub(c.target), dir.sub("dst/z"));
    }

    ASSERT_FALSE(CopyDir(dir.sub("src"), dir.sub("dst"))) << c.name;
    const fs::file_status copied = fs::symlink_status(test::fsPath(dir.sub("dst/z")));
    EXPECT_TRUE(fs::is_regular_file(copied));
    EXPECT_EQ("source z", readFile(dir.sub("dst/z")));
    EXPECT_EQ("source a", readFile(dir.sub("src/a")));
    EXPECT_EQ("source z", readFile(dir.sub("src/z")));
    EXPECT_EQ("outside", readFile(dir.sub("outside/file")));
    EXPECT_FALSE(pathExists(dir.sub("outside/nowhere")));
    EXPECT_TRUE(fs::is_empty(test::fsPath(dir.sub("outside/dir"))));
  }
}

// A link where a file belongs that cannot be removed (its directory may not be written) stops
// the copy with the removal's error, and the link stays as it was.
TEST_F(CopyTreeTest, DestinationLinkThatCannotBeRemovedIsTheRemoveError) {
  if (!test::readOnlyIsEnforced(tmp)) {
    GTEST_SKIP() << "this user (root) writes into a directory without write permission";
  }
  namespace fs = std::filesystem;
  makeDirs(src);
  writeFile(tmp.sub("src/f"), "staged");
  writeFile(tmp.sub("outside"), "outside");
  makeDirs(dst);
  fs::create_symlink(tmp.sub("outside"), tmp.sub("dst/f"));
  fs::permissions(test::fsPath(dst), static_cast<fs::perms>(0555));
  const Error e = CopyDir(src, dst);
  fs::permissions(test::fsPath(dst), static_cast<fs::perms>(0755));
  EXPECT_EQ("remove " + joinPath(dst, "f") + ": " + sysText(kDenied), e.text());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(test::fsPath(tmp.sub("dst/f")))));
  EXPECT_EQ("outside", readFile(tmp.sub("outside")));
}

// Staged entries swapped for links while the copy and the removal run (between the listing and
// the open), by a loop that exchanges them atomically: the links' targets outside the tree are
// never copied in, and never touched by the removal. Bounded in trials and in time.
TEST(CopyTreeRace, EntriesSwappedForLinksNeverBringTheirTargetsIn) {
  namespace fs = std::filesystem;
  constexpr int kPairs = 40;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int trials = 0;
  for (; trials < 20 && std::chrono::steady_clock::now() < deadline; ++trials) {
    SCOPED_TRACE(trials);
    TempDir tmp;
    makeDirs(tmp.sub("outside/dir"));
    makeDirs(tmp.sub("src"));
    writeFile(tmp.sub("outside/secret"), "outside secret");
    writeFile(tmp.sub("outside/dir/inner"), "outside inner");
    std::vector<std::pair<std::string, std::string>> swaps;
    for (int k = 0; k < kPairs; ++k) {
      const std::string n = std::to_string(k);
      writeFile(tmp.sub("src/f" + n), "staged");
      fs::create_symlink(tmp.sub("outside/secret"), tmp.sub("src/l" + n));
      makeDirs(tmp.sub("src/d" + n));
      writeFile(tmp.sub("src/d" + n + "/inner"), "staged inner");
      fs::create_directory_symlink(tmp.sub("outside/dir"), tmp.sub("src/m" + n));
      swaps.emplace_back(tmp.sub("src/f" + n), tmp.sub("src/l" + n));
      swaps.emplace_back(tmp.sub("src/d" + n), tmp.sub("src/m" + n));
    }
    std::atomic<bool> stop = false;
    auto race = [&] {
      while (!stop) {
        for (const auto& [a, b] : swaps) {
          ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
        }
      }
    };
    std::thread swapper(race);
    const Error copied = CopyDir(tmp.sub("src"), tmp.sub("dst"));
    stop = true;
    swapper.join();
    EXPECT_FALSE(copied) << copied.text();
    for (const auto& entry : fs::recursive_directory_iterator(test::fsPath(tmp.sub("dst")))) {
      const std::string path = test::utf8Path(entry.path());
      ASSERT_FALSE(entry.is_symlink()) << path;
      if (entry.is_regular_file()) {
        const std::string content = readFile(path);
        ASSERT_TRUE(content == "staged" || content == "staged inner") << path << ": " << content;
      }
    }

    stop = false;
    std::thread remover(race);
    const Error removed = platform::removeAll(tmp.sub("src"));
    stop = true;
    remover.join();
    // A directory renamed under the removal may stay; what it must never do is reach outside.
    if (removed) {
      EXPECT_FALSE(platform::removeAll(tmp.sub("src")));
    }
    EXPECT_FALSE(pathExists(tmp.sub("src")));
    EXPECT_EQ("outside secret", readFile(tmp.sub("outside/secret")));
    EXPECT_EQ("outside inner", readFile(tmp.sub("outside/dir/inner")));
  }
  EXPECT_GE(trials, 3) << "too few trials in the time given";
}

// A walk deeper than the directories it keeps open climbs back by "..", and where a destination
// directory was reached through a link (".." leads elsewhere there) by name from above; either
// way the entries after the deep one are still copied into the right directory.
TEST_F(CopyTreeTest, DeepTreeBelowADestinationLinkIsCopiedAndClimbedBack) {
  std::string deep = "src/a/link";
  for (int level = 0; level < 200; ++level) deep += "/d";
  makeDirs(tmp.sub(deep));
  writeFile(tmp.sub(deep + "/leaf"), "deep");
  writeFile(tmp.sub("src/a/z"), "after the deep tree");
  writeFile(tmp.sub("src/z"), "last");
  makeDirs(tmp.sub("elsewhere/real"));
  makeDirs(tmp.sub("dst/a"));
  std::filesystem::create_directory_symlink(tmp.sub("elsewhere/real"), tmp.sub("dst/a/link"));

  ASSERT_FALSE(CopyDir(src, dst)) << CopyDir(src, dst).text();
  EXPECT_EQ("deep", readFile(tmp.sub("elsewhere/real" + deep.substr(10) + "/leaf")));
  EXPECT_EQ("after the deep tree", readFile(tmp.sub("dst/a/z")));
  EXPECT_EQ("last", readFile(tmp.sub("dst/z")));
  EXPECT_FALSE(pathExists(tmp.sub("elsewhere/z")));
  EXPECT_FALSE(platform::removeAll(src));
  EXPECT_FALSE(pathExists(src));
}

TEST_F(CopyTreeTest, SourceReachedThroughALinkIsCopied) {
  makeDirs(tmp.sub("real/sub"));
  writeFile(tmp.sub("real/sub/f"), "through the link");
  std::filesystem::create_directory_symlink(tmp.sub("real"), tmp.sub("src"));
  ASSERT_FALSE(CopyDir(src, dst));
  EXPECT_EQ("through the link", readFile(tmp.sub("dst/sub/f")));
  EXPECT_FALSE(std::filesystem::is_symlink(test::fsPath(dst)));
}

TEST_F(CopyTreeTest, DestinationLinkToADirectoryIsReused) {
  makeDirs(src);
  writeFile(tmp.sub("src/f"), "x");
  makeDirs(tmp.sub("target"));
  std::filesystem::create_directory_symlink(tmp.sub("target"), dst);
  ASSERT_FALSE(CopyDir(src, dst));
  EXPECT_EQ("x", readFile(tmp.sub("target/f")));
}

#else
TEST(CopyTreeRace, EntriesSwappedForLinksNeverBringTheirTargetsIn) {
  GTEST_SKIP() << "Wine makes no Windows links to swap in; the walk's decision from the opened "
                  "handle is the WindowsEntryKind table's";
}

TEST_F(CopyTreeTest, DestinationFileLinksAreReplacedNotWrittenThrough) {
  GTEST_SKIP() << "Wine makes no Windows links (CreateSymbolicLinkW creates nothing, junctions "
                  "cannot be set) and follows a Linux link in the tree; the decision is covered "
                  "by the WindowsOverwriteAction table";
}
#endif

// What opening an existing destination file for overwriting does on Windows, from the entry's
// own attributes and reparse tag.
TEST(WindowsOverwriteAction, Table) {
  constexpr std::uint32_t kCloudTag = 0x9000001A;  // IO_REPARSE_TAG_CLOUD
  constexpr std::uint32_t kDedupTag = 0x80000013;  // IO_REPARSE_TAG_DEDUP
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t tag;
    OverwriteAction action;
    std::uint32_t links = 1;
  } cases[] = {
      {"plain file", kAttrArchive, 0, OverwriteAction::Truncate},
      {"hidden system file", kAttrHidden | kAttrSystem, 0, OverwriteAction::Truncate},
      {"read-only file", kAttrReadOnly, 0, OverwriteAction::Truncate},
      {"file symlink", kAttrReparsePoint | kAttrArchive, kReparseTagSymlink,
       OverwriteAction::ReplaceLink},
      {"directory symlink", kAttrReparsePoint | kAttrDirectory, kReparseTagSymlink,
       OverwriteAction::ReplaceLink},
      {"junction", kAttrReparsePoint | kAttrDirectory, kReparseTagMountPoint,
       OverwriteAction::ReplaceLink},
      {"cloud placeholder file", kAttrReparsePoint, kCloudTag, OverwriteAction::ReopenAndTruncate},
      {"deduplicated file", kAttrReparsePoint | kAttrArchive, kDedupTag,
       OverwriteAction::ReopenAndTruncate},
      {"directory", kAttrDirectory, 0, OverwriteAction::RefuseDirectory},
      {"cloud placeholder directory", kAttrReparsePoint | kAttrDirectory, kCloudTag,
       OverwriteAction::RefuseDirectory},
      {"WSL symbolic link", kAttrReparsePoint, 0xA000001D, OverwriteAction::ReplaceLink},
      {"AF_UNIX socket", kAttrReparsePoint | kAttrArchive, kReparseTagAfUnix,
       OverwriteAction::ReplaceLink},
      {"app execution alias", kAttrReparsePoint, kReparseTagAppExecLink,
       OverwriteAction::ReplaceLink},
      {"file with another name", kAttrArchive, 0, OverwriteAction::ReplaceLink, 2},
      {"read-only file with other names", kAttrReadOnly, 0, OverwriteAction::ReplaceLink, 5},
      {"deduplicated file with another name", kAttrReparsePoint | kAttrArchive, kDedupTag,
       OverwriteAction::ReplaceLink, 2},
      {"directory with a link count", kAttrDirectory, 0, OverwriteAction::RefuseDirectory, 3},
      {"volume mount point", kAttrReparsePoint | kAttrDirectory, kReparseTagMountPoint,
       OverwriteAction::ReplaceLink, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.action, windowsOverwriteAction(c.attributes, c.tag, c.links));
  }
}

// An entry that takes the destination's place after the copy has looked at it (the Stat fault
// stands for that look finding nothing yet) is judged again from what the open finds: a FIFO
// opened is closed unwritten, a link or socket refuses the open; each is replaced by the file.
TEST_F(CopyTreeTest, SpecialEntryAppearingAfterTheLookIsReplaced) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows destination is judged from the opened entry alone "
                  "(WindowsOverwriteAction)";
#else
  makeDirs(src);
  makeDirs(dst);
  const std::string data = test::pattern(100 * 1024);  // more than a pipe holds
  writeFile(tmp.sub("src/f"), data);
  writeFile(tmp.sub("outside"), "outside");
  const std::string to = tmp.sub("dst/f");
  enum class Kind { Fifo, Socket, Link, File };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {
      {"FIFO", Kind::Fifo},
      {"socket", Kind::Socket},
      {"symbolic link", Kind::Link},
      {"regular file, overwritten", Kind::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(test::fsPath(to));
    std::optional<orvan::testing::BoundSocket> sock;
    switch (c.kind) {
      case Kind::Fifo:
        ASSERT_EQ(0, ::mkfifo(to.c_str(), 0644)) << std::strerror(errno);
        break;
      case Kind::Socket:
        sock.emplace(to);
        ASSERT_EQ("", sock->error());
        break;
      case Kind::Link:
        ASSERT_EQ(0, ::symlink(tmp.sub("outside").c_str(), to.c_str()));
        break;
      case Kind::File:
        writeFile(to, "installed, to be overwritten");
        break;
    }
    // The installed entry as it was, held open: a regular file is overwritten in place (it keeps
    // its name), everything else is replaced (it has none left).
    const int held = ::open(to.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(held, 0) << std::strerror(errno);
    Error e;
    bool fired;
    {
      ScopedFault fault({{FsCall::Stat, to, 1, kMissing}});
      e = CopyFile(tmp.sub("src/f"), to);
      fired = fault.allFired();
    }
    EXPECT_TRUE(fired);
    EXPECT_FALSE(e) << e.text();
    struct stat st {};
    ASSERT_EQ(0, ::lstat(to.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(data, readFile(to));
    EXPECT_EQ("outside", readFile(tmp.sub("outside")));
    struct stat was {};
    ASSERT_EQ(0, ::fstat(held, &was));
    ::close(held);
    EXPECT_EQ(c.kind == Kind::File ? 1u : 0u, was.st_nlink);
  }
#endif
}

// A special entry that cannot be removed (its directory may not be changed) stops the copy with
// the removal's error; it is never written through instead.
TEST_F(CopyTreeTest, SpecialEntryThatCannotBeRemovedIsTheRemoveError) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows destination holds no FIFO that Wine can make";
#else
  if (!test::readOnlyIsEnforced(tmp)) {
    GTEST_SKIP() << "this user may change any directory (root)";
  }
  makeDirs(src);
  makeDirs(dst);
  writeFile(tmp.sub("src/f"), "staged");
  const std::string to = tmp.sub("dst/f");
  ASSERT_EQ(0, ::mkfifo(to.c_str(), 0644)) << std::strerror(errno);
  ASSERT_EQ(0, ::chmod(dst.c_str(), 0555));
  const Error e = CopyFile(tmp.sub("src/f"), to);
  ASSERT_EQ(0, ::chmod(dst.c_str(), 0755));
  EXPECT_EQ("remove " + to + ": " + sysText(EACCES), e.text());
  struct stat st {};
  ASSERT_EQ(0, ::lstat(to.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
#endif
}

// --- CopyFile under injected faults

TEST_F(CopyTreeTest, CopyFileFaults) {
  makeDirs(src);
  const std::string from = tmp.sub("src/f");
  const std::string to = tmp.sub("src/g");
  const std::string data = test::pattern(2 * 32768 + 100);
  writeFile(from, data);
  // Read-only, so that every copy has bits to change (a change of nothing is not made).
  test::setReadOnly(from, true);
  struct Case {
    const char* name;
    std::vector<FsFault> faults;
    std::string text;
  } cases[] = {
      {"opening the source",
       {{FsCall::Open, from, 1, kDenied}},
       "open " + from + ": " + sysText(kDenied)},
      {"opening the destination",
       {{FsCall::Open, to, 1, kDenied}},
       "open " + to + ": " + sysText(kDenied)},
      {"read", {{FsCall::Read, from, 2, kIoError}}, "read " + from + ": " + sysText(kIoError)},
      {"second write",
       {{FsCall::Write, to, 2, kDiskFull}},
       "write " + to + ": " + sysText(kDiskFull)},
      {"short write", {{FsCall::Write, to, 1, 0, true}}, "short write"},
      {"sync", {{FsCall::Sync, to, 1, kIoError}}, "sync " + to + ": " + sysText(kIoError)},
      {"status after the copy",
       {{FsCall::Stat, from, 1, kDenied}},
       "stat " + from + ": " + sysText(kDenied)},
      {"chmod", {{FsCall::Chmod, to, 1, kDenied}}, "chmod " + to + ": " + sysText(kDenied)},
      {"closing the destination replaces success",
       {{FsCall::Close, to, 1, kIoError}},
       "close " + to + ": " + sysText(kIoError)},
      {"closing the destination replaces a write error",
       {{FsCall::Write, to, 1, kDiskFull}, {FsCall::Close, to, 1, kIoError}},
       "close " + to + ": " + sysText(kIoError)},
      {"closing the source is ignored", {{FsCall::Close, from, 1, kIoError}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(test::fsPath(to));
    bool fired;
    Error e;
    {
      ScopedFault fault(c.faults);
      e = CopyFile(from, to);
      fired = fault.allFired();
    }
    EXPECT_TRUE(fired);
    EXPECT_EQ(c.text, e.text());
    // Both files were closed on the way out: the destination can be replaced at once.
    if (pathExists(to)) {
      EXPECT_FALSE(platform::removeAll(to));
    }
  }
}

TEST_F(CopyTreeTest, TreeWalkFaults) {
  makeDirs(tmp.sub("src/sub"));
  writeFile(tmp.sub("src/sub/f"), "x");
  const std::string sub = joinPath(src, "sub");
  const std::string dstSub = joinPath(dst, "sub");
  struct Case {
    const char* name;
    FsFault fault;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"creating the destination",
       {FsCall::MakeDir, dst, 1, kDenied},
       "mkdir " + dst + ": " + sysText(kDenied)},
      {"creating a subdirectory",
       {FsCall::MakeDir, dstSub, 1, kDenied},
       "mkdir " + dstSub + ": " + sysText(kDenied)},
      {"listing a subdirectory",
       {FsCall::ReadDir, sub, 1, kIoError},
       "open " + sub + ": " + sysText(kIoError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFault fault({c.fault});
    EXPECT_EQ(c.text, CopyDir(src, dst).text());
    EXPECT_TRUE(fault.allFired());
  }
}

}  // namespace
}  // namespace orvan
