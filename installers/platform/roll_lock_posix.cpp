// The roll lock on POSIX: an flock on the staged directory, released with the descriptor.
//
// A waiter may take the lock on a directory that its holder removed meanwhile (the inode lives
// on while it is open); the look for the staged directory that follows every wait finds it gone
// then (updateroll.cpp).

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/faults.h"
#include "platform/roll_lock.h"

namespace orvan::platform {

RollLock::~RollLock() {
  if (fd_ >= 0) ::close(fd_);
}

LockTry RollLock::tryTake(std::string_view staged, Error& error) {
  const std::string path(staged);
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    const LockTry result = posixLockOpenFailure(code);
    if (result == LockTry::Failed) error = pathError("open", staged, std::strerror(code));
    return result;
  }
  // Another launcher may remove the staged tree between this open and the flock, which then
  // takes a directory that is gone; a test build holds this moment to make that happen.
  holdPoint(FsCall::Lock, staged);
  int rc;
  do {
    const FsFault* fault = hitFault(FsCall::Lock, staged);
    if (fault != nullptr && fault->kill) ::kill(::getpid(), SIGKILL);
    if (fault != nullptr) errno = static_cast<int>(fault->code);
    rc = fault != nullptr ? -1 : ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int code = errno;
    ::close(fd);
    const LockTry result = posixFlockFailure(code);
    if (result == LockTry::Failed) error = pathError("lock", staged, std::strerror(code));
    return result;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return LockTry::Taken;
}

std::chrono::milliseconds steadyNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void pauseFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace orvan::platform
