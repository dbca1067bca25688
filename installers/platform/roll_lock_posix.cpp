// The roll lock on POSIX: an flock on the staged directory, released with the descriptor.
//
// A waiter may take the lock on a directory that its holder removed meanwhile (the inode lives
// on while it is open): the lock is kept only while the path still names the locked directory,
// and tried afresh on whatever the path names now otherwise.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/roll_lock.h"

namespace orvan::platform {

namespace {

// How often a lock taken on a directory that the path no longer names is tried again at once.
constexpr int kRetakes = 4;

int openDirectory(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int flockNow(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

RollLock::~RollLock() {
  if (fd_ >= 0) ::close(fd_);
}

LockTry RollLock::tryTake(std::string_view staged, Error& error) {
  const std::string path(staged);
  for (int take = 0;; ++take) {
    const int fd = openDirectory(path);
    if (fd < 0) {
      const int code = errno;
      const LockTry result = posixLockOpenFailure(code);
      if (result == LockTry::Failed) error = pathError("open", staged, std::strerror(code));
      return result;
    }
    if (flockNow(fd) != 0) {
      const int code = errno;
      ::close(fd);
      const LockTry result = posixFlockFailure(code);
      if (result == LockTry::Failed) error = pathError("lock", staged, std::strerror(code));
      return result;
    }
    struct stat held {};
    struct stat named {};
    const bool same = ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (same || take == kRetakes) {
      // After kRetakes swaps in a row the lock is kept as it is: the copy opens what the path
      // names then, and a staged tree replaced this often is being replaced on purpose.
      if (fd_ >= 0) ::close(fd_);
      fd_ = fd;
      return LockTry::Taken;
    }
    ::close(fd);
  }
}

std::chrono::milliseconds steadyNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::milliseconds(static_cast<long long>(now.tv_sec) * 1000 +
                                   now.tv_nsec / 1'000'000);
}

void pauseFor(std::chrono::milliseconds duration) {
  timespec left{static_cast<time_t>(duration.count() / 1000),
                static_cast<long>(duration.count() % 1000) * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace orvan::platform
