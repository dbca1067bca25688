// The roll lock on POSIX: flock on the base directory, released with the descriptor.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/faults.h"
#include "platform/roll_lock.h"

namespace orvan::platform {

RollLock::~RollLock() {
  if (fd_ >= 0) ::close(fd_);
}

Error RollLock::acquire(std::string_view baseDir, std::string_view /*staged*/) {
  const std::string path(baseDir);
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return pathError("open", baseDir, std::strerror(errno));
  int rc;
  do {
    const FsFault* fault = hitFault(FsCall::Lock, baseDir);
    if (fault != nullptr && fault->kill) ::kill(::getpid(), SIGKILL);
    if (fault != nullptr) errno = static_cast<int>(fault->code);
    rc = fault != nullptr ? -1 : ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int code = errno;
    ::close(fd);
    // A file system that keeps no locks (an NFS mount without a lock daemon, some FUSE file
    // systems) would otherwise fail every start for good; there the roll goes on unserialised,
    // as it would without the lock.
    if (code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS) return {};
    return pathError("lock", baseDir, std::strerror(code));
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return {};
}

}  // namespace orvan::platform
