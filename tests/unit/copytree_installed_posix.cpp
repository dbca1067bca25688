// The installed side of the copy natively: files of another owner, files mounted over an
// installed name, linked files that cannot be removed, and entries that are not directories
// where a staged directory belongs.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../support/bound_socket_posix.h"
#include "../support/temp_dir.h"
#include "copytree.h"
#include "platform/faults.h"
#include "platform/fs.h"

namespace orvan {
namespace {

using platform::FsCall;
using platform::joinPath;
using platform::ScopedFault;
using test::makeDirs;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace fs = std::filesystem;

std::string sysText(int code) {
  return platform::systemErrorText(static_cast<std::uint32_t>(code));
}

struct stat lstatOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

// Runs body in a child process and gives back what it wrote to the pipe (the child's report),
// or why it could not run: "skip: ..." when the child could not take the part it was to play.
std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("exception: ") + e.what();
    }
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + report;
  return report;
}

// The installed file as it was when this was made, held open: after the copy it says whether
// the file was written in place (it has the new content and its name) or replaced (it is the old
// file, with its old content and no name left).
class HeldFile {
 public:
  explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool replaced() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_nlink == 0;
  }
  std::string content() const {
    std::string out;
    char buffer[256];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
};

bool writeText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Makes this process the holder of a mount namespace of its own, as any user may where the
// system allows user namespaces (and root always); "" or why not.
std::string ownMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    if (!writeText("/proc/self/setgroups", "deny") ||
        !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("cannot map this user in a namespace: ") + std::strerror(errno);
    }
    return "";
  }
  if (uid == 0 && ::unshare(CLONE_NEWNS) == 0) return "";
  return std::string("no mount namespace of its own: ") + std::strerror(errno);
}

// A file bound over an installed file's name (a bind mount) is never written through, nor can it
// be removed: the copy stops there with an error that names it, and the file mounted there
// keeps its content. The entries before it in the order are copied. Where the system cannot say
// that the opened file is a mount's root (Linux before 5.8: the fault stands for that), the
// file's mount and its directory's still tell, for a walk and for a single copy alike.
TEST(CopyTreeMounts, FileMountedOverAnInstalledFileIsTheMountPointError) {
  struct Case {
    const char* name;
    bool otherFileSystem;
    bool systemAsked;
    bool single;  // CopyFile of that one file rather than CopyDir
  } cases[] = {
      {"a file of the same file system, as the system says", false, true, false},
      {"a file of another file system, as the system says", true, true, false},
      {"a file of the same file system, by its mount", false, false, false},
      {"a file of another file system, by its mount", true, false, false},
      {"one file copied, by its mount", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    makeDirs(tmp.sub("src/lib"));
    makeDirs(tmp.sub("dst/lib"));
    makeDirs(tmp.sub("other"));
    writeFile(tmp.sub("src/lib/a.jar"), "staged a");
    writeFile(tmp.sub("src/lib/b.jar"), "staged b");
    writeFile(tmp.sub("src/lib/c.jar"), "staged c");
    writeFile(tmp.sub("dst/lib/b.jar"), "installed b");
    writeFile(tmp.sub("mounted"), "the file mounted over b");
    const std::string b = joinPath(tmp.sub("dst/lib"), "b.jar");
    const std::string report = inChild([&]() -> std::string {
      if (std::string why = ownMountNamespace(); !why.empty()) return "skip: " + why;
      std::string mounted = tmp.sub("mounted");
      if (c.otherFileSystem) {
        if (::mount("orvan-test", tmp.sub("other").c_str(), "tmpfs", 0, nullptr) != 0) {
          return std::string("skip: cannot mount a tmpfs: ") + std::strerror(errno);
        }
        mounted = tmp.sub("other/file");
        writeFile(mounted, "the file mounted over b");
      }
      if (::mount(mounted.c_str(), b.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::string("skip: cannot bind a file: ") + std::strerror(errno);
      }
      // Not asked for any file: those that are not mounted over are still written.
      platform::FsFault unknown{FsCall::MountUnknown, "", 1, 0};
      unknown.times = platform::kEveryCall;
      ScopedFault fault(c.systemAsked ? std::vector<platform::FsFault>{}
                                      : std::vector<platform::FsFault>{unknown});
      const Error e = c.single ? CopyFile(tmp.sub("src/lib/b.jar"), b)
                               : CopyDir(tmp.sub("src"), tmp.sub("dst"));
      const bool fired = c.systemAsked || fault.allFired();
      std::string report = e.text() + "|" + readFile(b) + "|" + readFile(mounted);
      if (c.single) {
        // A file of that other file system that nothing is mounted over is judged by its own
        // directory's mount, not by the current directory's.
        const std::string plain = tmp.sub("other/plain.jar");
        writeFile(plain, "plain");
        const Error copied = CopyFile(tmp.sub("src/lib/a.jar"), plain);
        report += "|" + copied.text() + "|" + readFile(plain);
      }
      return report + (fired ? "" : "|not asked");
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
    EXPECT_EQ("open " + b + ": is a mount point|the file mounted over b|the file mounted over b" +
                  std::string(c.single ? "||staged a" : ""),
              report);
    EXPECT_EQ("the file mounted over b", readFile(tmp.sub("mounted")));
    EXPECT_EQ("installed b", readFile(b));
    EXPECT_EQ(c.single ? "" : "staged a",
              pathExists(tmp.sub("dst/lib/a.jar")) ? readFile(tmp.sub("dst/lib/a.jar")) : "");
    EXPECT_FALSE(pathExists(tmp.sub("dst/lib/c.jar")));
  }
}

// A linked installed file whose directory may not be changed stops the copy with the removal's
// error; it is neither written through nor mended (read-only, its bits are the other name's too),
// and the other name keeps its content and its bits. (A Windows directory's read-only attribute
// keeps nothing from being removed from it.)
TEST(CopyTreeHardLinks, LinkedFileThatCannotBeRemovedIsTheRemoveError) {
  TempDir tmp;
  if (!test::readOnlyIsEnforced(tmp)) {
    GTEST_SKIP() << "this user (root) changes a directory without write permission";
  }
  makeDirs(tmp.sub("src"));
  makeDirs(tmp.sub("dst"));
  writeFile(tmp.sub("src/a.jar"), "staged a");
  ASSERT_EQ(0, ::chmod(tmp.sub("src/a.jar").c_str(), 0600));
  writeFile(tmp.sub("outside"), "outside");
  ASSERT_EQ(0, ::chmod(tmp.sub("outside").c_str(), 0440));
  const std::string installed = joinPath(tmp.sub("dst"), "a.jar");
  ASSERT_EQ(0, ::link(tmp.sub("outside").c_str(), installed.c_str()));
  ASSERT_EQ(0, ::chmod(tmp.sub("dst").c_str(), 0555));
  const Error e = CopyDir(tmp.sub("src"), tmp.sub("dst"));
  ASSERT_EQ(0, ::chmod(tmp.sub("dst").c_str(), 0755));
  EXPECT_EQ("remove " + installed + ": " + sysText(EACCES), e.text());
  EXPECT_EQ("outside", readFile(tmp.sub("outside")));
  EXPECT_EQ(2u, lstatOf(installed).st_nlink);
  EXPECT_EQ(0440u, lstatOf(installed).st_mode & 07777);
}

// Where a staged directory belongs, an installed FIFO, socket or link that does not lead to a
// directory is removed as an entry and the directory made in its place; what a link pointed at
// stays as it was. A link to a directory is followed, and a regular file there stops the copy.
TEST(CopyTreeSpecialEntries, WhereADirectoryBelongsTheyGiveWayToIt) {
  enum class Kind { Fifo, Socket, Dangling, ToAFile, ToADevice, Loop, ToADirectory, File };
  struct Case {
    const char* name;
    Kind kind;
  } cases[] = {
      {"FIFO", Kind::Fifo},
      {"socket", Kind::Socket},
      {"dangling link", Kind::Dangling},
      {"link to a file", Kind::ToAFile},
      {"link to a device", Kind::ToADevice},
      {"link to itself", Kind::Loop},
      {"link to a directory, followed", Kind::ToADirectory},
      {"regular file, refused", Kind::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    makeDirs(tmp.sub("src/lib/sub"));
    writeFile(tmp.sub("src/lib/a.jar"), "staged a");
    writeFile(tmp.sub("src/lib/sub/inner"), "staged inner");
    writeFile(tmp.sub("src/z"), "last");
    makeDirs(tmp.sub("dst"));
    makeDirs(tmp.sub("outside/dir"));
    writeFile(tmp.sub("outside/file"), "outside");
    const std::string lib = joinPath(tmp.sub("dst"), "lib");
    std::optional<orvan::testing::BoundSocket> sock;
    switch (c.kind) {
      case Kind::Fifo:
        ASSERT_EQ(0, ::mkfifo(lib.c_str(), 0644)) << std::strerror(errno);
        break;
      case Kind::Socket:
        sock.emplace(lib);
        ASSERT_EQ("", sock->error());
        break;
      case Kind::Dangling:
        ASSERT_EQ(0, ::symlink(tmp.sub("outside/nowhere").c_str(), lib.c_str()));
        break;
      case Kind::ToAFile:
        ASSERT_EQ(0, ::symlink(tmp.sub("outside/file").c_str(), lib.c_str()));
        break;
      case Kind::ToADevice:
        ASSERT_EQ(0, ::symlink("/dev/null", lib.c_str()));
        break;
      case Kind::Loop:
        ASSERT_EQ(0, ::symlink(lib.c_str(), lib.c_str()));
        break;
      case Kind::ToADirectory:
        ASSERT_EQ(0, ::symlink(tmp.sub("outside/dir").c_str(), lib.c_str()));
        break;
      case Kind::File:
        writeFile(lib, "installed file");
        break;
    }
    const Error e = CopyDir(tmp.sub("src"), tmp.sub("dst"));
    EXPECT_EQ("outside", readFile(tmp.sub("outside/file")));
    EXPECT_FALSE(pathExists(tmp.sub("outside/nowhere")));
    if (c.kind == Kind::File) {
      EXPECT_EQ("mkdir " + lib + ": " + sysText(EEXIST), e.text());
      EXPECT_EQ("installed file", readFile(lib));
      EXPECT_FALSE(pathExists(tmp.sub("dst/z")));
      continue;
    }
    ASSERT_FALSE(e) << e.text();
    const std::string into = c.kind == Kind::ToADirectory ? tmp.sub("outside/dir") : lib;
    EXPECT_EQ(c.kind == Kind::ToADirectory, S_ISLNK(lstatOf(lib).st_mode));
    EXPECT_TRUE(fs::is_directory(test::fsPath(lib)));
    EXPECT_EQ("staged a", readFile(joinPath(into, "a.jar")));
    EXPECT_EQ("staged inner", readFile(joinPath(into, "sub/inner")));
    EXPECT_EQ("last", readFile(tmp.sub("dst/z")));
  }
}

// One that cannot be removed (its directory may not be changed) stops the copy with the
// removal's error and stays as it was.
TEST(CopyTreeSpecialEntries, OneWhereADirectoryBelongsThatCannotBeRemovedIsTheRemoveError) {
  TempDir tmp;
  if (!test::readOnlyIsEnforced(tmp)) {
    GTEST_SKIP() << "this user (root) changes a directory without write permission";
  }
  makeDirs(tmp.sub("src/lib"));
  writeFile(tmp.sub("src/lib/a.jar"), "staged a");
  makeDirs(tmp.sub("dst"));
  const std::string lib = joinPath(tmp.sub("dst"), "lib");
  ASSERT_EQ(0, ::mkfifo(lib.c_str(), 0644));
  ASSERT_EQ(0, ::chmod(tmp.sub("dst").c_str(), 0555));
  const Error e = CopyDir(tmp.sub("src"), tmp.sub("dst"));
  ASSERT_EQ(0, ::chmod(tmp.sub("dst").c_str(), 0755));
  EXPECT_EQ("remove " + lib + ": " + sysText(EACCES), e.text());
  EXPECT_TRUE(S_ISFIFO(lstatOf(lib).st_mode));
}

// An installed file whose bits must change and that this user may not change (the system's
// "Operation not permitted", which the fault stands in for on a file of this user) is replaced
// by a new file before anything of it is written; where its directory keeps it (may not be
// changed), the copy stops with that chmod error and the file is untouched, content and bits.
// Bits that this user may set are set on the file itself, which is then written in place.
TEST(CopyTreeBits, BitsThisUserMayNotSetReplaceTheFileOrStopBeforeItIsWritten) {
  struct Case {
    const char* name;
    bool refused;
    bool directoryKeepsIt;
  } cases[] = {
      {"set, and written in place", false, false},
      {"refused: replaced", true, false},
      {"refused, and kept by its directory", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    if (c.directoryKeepsIt && !test::readOnlyIsEnforced(tmp)) {
      GTEST_SKIP() << "this user (root) changes a directory without write permission";
    }
    makeDirs(tmp.sub("src/lib"));
    makeDirs(tmp.sub("dst/lib"));
    writeFile(tmp.sub("src/lib/a.jar"), "staged a");
    writeFile(tmp.sub("src/lib/b.jar"), "staged b");
    ASSERT_EQ(0, ::chmod(tmp.sub("src/lib/a.jar").c_str(), 0640));
    const std::string a = joinPath(tmp.sub("dst/lib"), "a.jar");
    writeFile(a, "installed a, longer than the staged one");
    ASSERT_EQ(0, ::chmod(a.c_str(), 0664));
    const HeldFile installed(a);
    if (c.directoryKeepsIt) {
      ASSERT_EQ(0, ::chmod(tmp.sub("dst/lib").c_str(), 0555));
    }
    Error e;
    bool fired;
    {
      ScopedFault fault(c.refused ? std::vector<platform::FsFault>{{FsCall::Chmod, a, 1, EPERM}}
                                  : std::vector<platform::FsFault>{});
      e = CopyDir(tmp.sub("src"), tmp.sub("dst"));
      fired = fault.allFired();
    }
    ASSERT_EQ(0, ::chmod(tmp.sub("dst/lib").c_str(), 0755));
    EXPECT_TRUE(fired);
    const struct stat st = lstatOf(a);
    if (c.directoryKeepsIt) {
      EXPECT_EQ("chmod " + a + ": " + sysText(EPERM), e.text());
      EXPECT_EQ("installed a, longer than the staged one", readFile(a));
      EXPECT_EQ(0664u, st.st_mode & 07777);
      EXPECT_FALSE(installed.replaced());
      EXPECT_FALSE(pathExists(tmp.sub("dst/lib/b.jar")));
    } else {
      EXPECT_FALSE(e) << e.text();
      EXPECT_EQ("staged a", readFile(a));
      EXPECT_EQ(0640u, st.st_mode & 07777);
      EXPECT_EQ(c.refused, installed.replaced());
      EXPECT_EQ(c.refused ? "installed a, longer than the staged one" : "staged a",
                installed.content());
      EXPECT_EQ("staged b", readFile(tmp.sub("dst/lib/b.jar")));
    }
  }
}

// --- Run as root only: a second user is needed, which only root can become.

constexpr uid_t kOtherUser = 64201;  // this user in the child; root owns the installed files
constexpr gid_t kSharedGroup = 64202;

// A group-shared installation: a setgid directory of the group, an installed file of root that
// the group may write, and a staged tree that a member of the group rolls. With the same bits
// the file is written in place and keeps its owner; with other bits it is replaced by a file of
// the member (the directory's group), the staged bits set; where the directory keeps it (sticky:
// only owners may remove their files) the copy stops with the chmod error before anything of the
// file is written. The files after it in the order are installed whenever the copy goes on.
TEST(CopyTreeAsRoot, InstalledFileOfAnotherOwnerInASharedGroupDirectory) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to own the installed files and to run the copy as a second "
                    "user of the group";
  }
  struct Case {
    const char* name;
    mode_t staged;
    mode_t directory;
    bool replaced;
    bool stops;
  } cases[] = {
      {"same bits: written in place", 0664, 02775, false, false},
      {"other bits: replaced by the member's file", 0644, 02775, true, false},
      {"other bits, sticky directory: stops before writing", 0644, 03775, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    makeDirs(tmp.sub("src/lib"));
    makeDirs(tmp.sub("dst/lib"));
    writeFile(tmp.sub("src/lib/a.jar"), "staged a");
    writeFile(tmp.sub("src/lib/b.jar"), "staged b");
    ASSERT_EQ(0, ::chmod(tmp.sub("src/lib/a.jar").c_str(), c.staged));
    const std::string lib = tmp.sub("dst/lib");
    const std::string a = joinPath(lib, "a.jar");
    writeFile(a, "installed a, longer than the staged one");
    ASSERT_EQ(0, ::chown(lib.c_str(), 0, kSharedGroup));
    ASSERT_EQ(0, ::chmod(lib.c_str(), c.directory));
    ASSERT_EQ(0, ::chown(a.c_str(), 0, kSharedGroup));
    ASSERT_EQ(0, ::chmod(a.c_str(), 0664));
    const HeldFile installed(a);
    const std::string report = inChild([&]() -> std::string {
      const gid_t groups[] = {kSharedGroup};
      if (::setgroups(1, groups) != 0 || ::setgid(kSharedGroup) != 0 || ::setuid(kOtherUser) != 0) {
        return std::string("skip: cannot become a second user: ") + std::strerror(errno);
      }
      return CopyDir(tmp.sub("src"), tmp.sub("dst")).text();
    });
    if (report.rfind("skip: ", 0) == 0) GTEST_SKIP() << report.substr(6);
    const struct stat st = lstatOf(a);
    if (c.stops) {
      EXPECT_EQ("chmod " + a + ": " + sysText(EPERM), report);
      EXPECT_EQ("installed a, longer than the staged one", readFile(a));
      EXPECT_EQ(0664u, st.st_mode & 07777);
      EXPECT_EQ(0u, st.st_uid);
      EXPECT_FALSE(installed.replaced());
      EXPECT_FALSE(pathExists(tmp.sub("dst/lib/b.jar")));
      continue;
    }
    EXPECT_EQ("", report);
    EXPECT_EQ("staged a", readFile(a));
    EXPECT_EQ(c.staged, st.st_mode & 07777);
    EXPECT_EQ(c.replaced ? kOtherUser : 0u, st.st_uid);
    EXPECT_EQ(kSharedGroup, st.st_gid);
    EXPECT_EQ(c.replaced, installed.replaced());
    EXPECT_EQ(c.replaced ? "installed a, longer than the staged one" : "staged a",
              installed.content());
    EXPECT_EQ("staged b", readFile(tmp.sub("dst/lib/b.jar")));
  }
}

}  // namespace
}  // namespace orvan
