// File-system services on POSIX: File, and the create that never writes through a link, a FIFO,
// a device or a socket, which Dir uses too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_posix.h"

namespace orvan::platform {

using namespace detail;

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

bool File::isOpen() const noexcept { return fd_ >= 0; }

namespace detail {

Error openError(std::string_view path, int code) {
  if (code == EISDIR) return pathError("open", path, "is a directory");
  return sysError("open", path, code);
}

int openCode(int dirFd, const char* name, std::string_view shown, int flags, int& fd) {
  if (int code = injected(FsCall::Open, shown)) return code;
  do fd = ::openat(dirFd, name, flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

bool entryIsReplaced(int dirFd, const char* name, std::string_view shown) {
  if (injected(FsCall::Stat, shown) != 0) return false;
  struct stat st;
  return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && isReplaced(st.st_mode);
}

}  // namespace detail

namespace {

// Opened for overwriting without truncating it: what the open found decides whether it may be
// written at all. No link is followed; a FIFO that took the file's place does not block the open
// and a terminal does not become the launcher's.
constexpr int kOverwrite = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;

// An installed file of this user that its mode keeps the owner from opening for reading and
// writing (0444, 0000, 0100): staged trees often come out of tools that make every file
// read-only, and refusing it the second time would fail every later update. Only the owner's
// read and write bits are added, to a regular file of this user with no other name and never
// through a link; a file of another owner, or one that the owner may open and is refused all the
// same, stays as it is. One with other names (hard links) is not mended, since the bits are
// theirs too: linked says so, and it is replaced instead. The result is the open's, 0 or an
// errno; the bits go back when the file still cannot be opened.
int reopenUnwritableFile(int dirFd, const char* name, int& fd, bool& linked) {
  linked = false;
  struct stat st;
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != ::geteuid() || (st.st_mode & kOwnerReadWrite) == kOwnerReadWrite) {
    return EACCES;
  }
  if (st.st_nlink > 1) {
    linked = true;
    return 0;
  }
  const mode_t bits = st.st_mode & 07777;
  if (::fchmodat(dirFd, name, bits | kOwnerReadWrite, AT_SYMLINK_NOFOLLOW) != 0) return EACCES;
  do fd = ::openat(dirFd, name, (kOverwrite & ~O_CREAT) | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  const int code = fd < 0 ? errno : 0;
  if (code != 0) static_cast<void>(::fchmodat(dirFd, name, bits, AT_SYMLINK_NOFOLLOW));
  return code;
}

// The id of the mount that the open descriptor fd lies on, as /proc tells it (Linux 3.15 on), or
// -1 when it cannot be read.
long mountIdOf(int fd) {
  ByteBuffer info;
  if (readWholeFile("/proc/self/fdinfo/" + std::to_string(fd), info)) return -1;
  const std::string_view text = info.view();
  const std::size_t field = text.find("mnt_id:");
  if (field == std::string_view::npos) return -1;
  std::string_view value = text.substr(field + 7);
  value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
  long id = -1;
  std::from_chars(value.data(), value.data() + value.size(), id);
  return id;
}

// Whether the opened file fd, the entry name of the directory dirFd, is the root of a mount (a
// file bound over the entry): writing would change the file mounted there, and the entry
// cannot be removed while it is mounted. The system says so where it can (Linux 5.8 on); before
// that the file's mount and its directory's are compared, and where they cannot be read the file
// counts as none: a device number would mislead (overlay file systems give files other devices
// than their directories).
bool isMountRoot(int dirFd, const char* name, std::string_view shown, int fd) {
  struct statx stx {};
  if (hit(FsCall::MountUnknown, shown) == nullptr && ::statx(fd, "", AT_EMPTY_PATH, 0, &stx) == 0 &&
      (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  int dir = dirFd;
  if (dirFd == AT_FDCWD) {
    const std::string_view path(name);
    const std::size_t slash = path.rfind('/');
    const std::string parent =
        slash != std::string_view::npos ? std::string(path.substr(0, slash + 1)) : ".";
    dir = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
  }
  const long fileMount = mountIdOf(fd);
  const long dirMount = mountIdOf(dir);
  if (dir != dirFd) ::close(dir);
  return fileMount >= 0 && dirMount >= 0 && fileMount != dirMount;
}

// What the open of an existing regular file found that keeps the copy from writing into it.
enum class Obstacle {
  None,
  MountPoint,  // refused: "is a mount point"
  Linked,      // other names share the file: replaced
  Mode,        // its bits must change and this user may not change them: replaced
};

// Gives the opened file fd the bits perm before anything is written, where they differ: the
// system's own answer for the opened file decides whether this user may set them (its owner
// may, and so may a user with the privilege over files of that owner). Mounted or linked, the
// file is neither changed nor judged further. The result is 0 or the chmod's errno, obstacle
// what stands in the way.
int prepareOpened(int dirFd, const char* name, std::string_view shown, int fd,
                  const struct stat& opened, std::uint32_t perm, Obstacle& obstacle) {
  obstacle = Obstacle::None;
  if (isMountRoot(dirFd, name, shown, fd)) {
    obstacle = Obstacle::MountPoint;
    return 0;
  }
  if (opened.st_nlink > 1) {
    obstacle = Obstacle::Linked;
    return 0;
  }
  const mode_t bits = static_cast<mode_t>(perm & kPermMask);
  if ((opened.st_mode & 07777) == bits) return 0;  // nothing to change, nothing to ask
  int code = injected(FsCall::Chmod, shown);
  if (code == 0) {
    int rc;
    do rc = ::fchmod(fd, bits);
    while (rc != 0 && errno == EINTR);
    code = rc != 0 ? errno : 0;
  }
  if (code == EPERM) obstacle = Obstacle::Mode;
  return code;
}

}  // namespace

namespace detail {

Error createAt(int dirFd, const char* name, std::string_view shown, std::uint32_t perm, int& fd) {
  // The entry is looked at before anything opens it, since opening a device can act on it, and
  // the open itself then decides: one swapped in meanwhile is closed unwritten and replaced.
  bool replace = entryIsReplaced(dirFd, name, shown);
  bool modeRefused = false;
  int code = 0;
  if (!replace) {
    code = openCode(dirFd, name, shown, kOverwrite, fd);
    if (code == ELOOP || code == ENXIO) {
      // A link, or a socket or a device without its driver, took the file's place; ELOOP also
      // stands for a loop of links among the parents, so only the last element is replaced.
      replace = entryIsReplaced(dirFd, name, shown);
    } else if (code == EACCES) {
      // Mended, what still stands in the way is reported ("Text file busy"), not the mode.
      code = reopenUnwritableFile(dirFd, name, fd, replace);
    }
    if (code == 0 && !replace) {
      struct stat opened;
      if (::fstat(fd, &opened) != 0) {
        code = errno;
        ::close(std::exchange(fd, -1));
        return sysError("open", shown, code);
      }
      Obstacle obstacle = Obstacle::None;
      if (S_ISREG(opened.st_mode)) {
        code = prepareOpened(dirFd, name, shown, fd, opened, perm, obstacle);
      } else {
        replace = true;  // a directory never opens for writing
      }
      if (replace || code != 0 || obstacle != Obstacle::None) ::close(std::exchange(fd, -1));
      if (obstacle == Obstacle::MountPoint) return pathError("open", shown, "is a mount point");
      if (obstacle == Obstacle::Linked || obstacle == Obstacle::Mode) {
        replace = true;
        modeRefused = obstacle == Obstacle::Mode;
      } else if (code != 0) {
        return sysError("chmod", shown, code);
      }
    }
  }
  if (replace) {
    if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
      // Where the directory keeps the file as it is, the bits that could not be set are the
      // reason, and nothing of the file was touched.
      if (modeRefused) return sysError("chmod", shown, EPERM);
      return sysError("remove", shown, errno);
    }
    // One that appears meanwhile in its place is refused rather than followed.
    code = openCode(dirFd, name, shown, kOverwrite | O_EXCL, fd);
  }
  if (code != 0) return openError(shown, code);
  // A regular file from here on: plain blocking writes, and the old content goes.
  int rc = ::fcntl(fd, F_SETFL, 0);
  if (rc == 0) {
    do rc = ::ftruncate(fd, 0);
    while (rc != 0 && errno == EINTR);
  }
  if (rc != 0) {
    code = errno;
    ::close(std::exchange(fd, -1));
    return sysError("open", shown, code);
  }
  return {};
}

}  // namespace detail

Error File::openRead(std::string_view path, File& out) {
  File file;
  const std::string p(path);
  if (int code = openCode(AT_FDCWD, p.c_str(), path, O_RDONLY, file.fd_)) {
    return openError(path, code);
  }
  file.path_ = path;
  out = std::move(file);
  return {};
}

Error File::createTruncate(std::string_view path, std::uint32_t perm, File& out) {
  File file;
  const std::string p(path);
  if (Error e = createAt(AT_FDCWD, p.c_str(), path, perm, file.fd_)) return e;
  file.path_ = path;
  out = std::move(file);
  return {};
}

Error File::status(FileStatus& out) {
  if (int code = injected(FsCall::Stat, path_)) return sysError("stat", path_, code);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return sysError("stat", path_, errno);
  out.isDir = S_ISDIR(st.st_mode);
  out.perm = static_cast<std::uint32_t>(st.st_mode) & kPermMask;
  return {};
}

Error File::read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int code = injected(FsCall::Read, path_)) return sysError("read", path_, code);
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return {};
    }
    if (errno != EINTR) return sysError("read", path_, errno);
  }
}

Error File::write(const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  if (const FsFault* fault = hit(FsCall::Write, path_)) {
    if (!fault->shortWrite) return sysError("write", path_, static_cast<int>(fault->code));
    size /= 2;
  }
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysError("write", path_, errno);
    if (n == 0) break;  // no progress: the caller sees the short count
    written += static_cast<std::size_t>(n);
  }
  return {};
}

Error File::sync() {
  if (int code = injected(FsCall::Sync, path_)) return sysError("sync", path_, code);
  int rc;
  do rc = ::fsync(fd_);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return sysError("sync", path_, errno);
  return {};
}

Error File::chmod(std::uint32_t perm) {
  const mode_t bits = static_cast<mode_t>(perm & kPermMask);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return sysError("chmod", path_, errno);
  if ((st.st_mode & 07777) == bits) return {};  // a change of nothing is not asked for
  if (int code = injected(FsCall::Chmod, path_)) return sysError("chmod", path_, code);
  int rc;
  do rc = ::fchmod(fd_, bits);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return sysError("chmod", path_, errno);
  return {};
}

Error File::close() {
  if (fd_ < 0) return {};
  // No retry on EINTR: on Linux the descriptor is gone whatever close reports.
  const int rc = ::close(std::exchange(fd_, -1));
  const int code = rc != 0 ? errno : 0;
  if (int injectedCode = injected(FsCall::Close, path_))
    return sysError("close", path_, injectedCode);
  if (rc != 0) return sysError("close", path_, code);
  return {};
}

}  // namespace orvan::platform
