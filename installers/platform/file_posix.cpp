// File-system services on POSIX: File, and the create that never writes through a link, which
// Dir uses too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

}  // namespace detail

namespace {

constexpr int kOverwrite = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;

// A read-only file of this user that the copy must overwrite: staged trees often come out of
// tools that make every file read-only, and refusing it the second time would fail every later
// update. Only the owner-write bit is added, on the very file opened here (a link is refused);
// a file of another owner, or one that is writable yet refused, stays as it is. The result is
// the open's, 0 or an errno; the bits go back when the file still cannot be opened.
int reopenReadOnlyFile(int dirFd, const char* name, int& fd) {
  int ro;
  do ro = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (ro < 0 && errno == EINTR);
  if (ro < 0) return EACCES;
  struct stat st;
  int code = EACCES;
  if (::fstat(ro, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & S_IWUSR) == 0 && ::fchmod(ro, (st.st_mode & 07777) | S_IWUSR) == 0) {
    do fd = ::openat(dirFd, name, (kOverwrite & ~O_CREAT) | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    code = fd < 0 ? errno : 0;
    if (code != 0) static_cast<void>(::fchmod(ro, st.st_mode & 07777));
  }
  ::close(ro);
  return code;
}

}  // namespace

namespace detail {

Error createAt(int dirFd, const char* name, std::string_view shown, int& fd) {
  // A symbolic link where the file belongs is never written through: that would change whatever
  // it points at, outside the tree or back inside the tree being copied. It is replaced by a new
  // file, and one that appears meanwhile in its place is refused rather than followed.
  int code = openCode(dirFd, name, shown, kOverwrite, fd);
  if (code == ELOOP) {
    struct stat st;
    // ELOOP also stands for a loop of links among the parents; only the last element is replaced.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
        return sysError("remove", shown, errno);
      }
      code = openCode(dirFd, name, shown, kOverwrite | O_EXCL, fd);
    }
  } else if (code == EACCES) {
    if (reopenReadOnlyFile(dirFd, name, fd) == 0) code = 0;
  }
  if (code != 0) return openError(shown, code);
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

Error File::createTruncate(std::string_view path, File& out) {
  File file;
  const std::string p(path);
  if (Error e = createAt(AT_FDCWD, p.c_str(), path, file.fd_)) return e;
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
  if (int code = injected(FsCall::Chmod, path_)) return sysError("chmod", path_, code);
  int rc;
  do rc = ::fchmod(fd_, static_cast<mode_t>(perm & kPermMask));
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
