#include "roll_wait.h"

#include <cerrno>

#include "transient_lock.h"

namespace orvan {

std::chrono::milliseconds rollLockPause(int busyTries) {
  // Doubled five times at most: 10 << 5 is past the longest pause already.
  const int doublings = std::clamp(busyTries - 1, 0, 5);
  return std::chrono::milliseconds(std::min(250, 10 << doublings));
}

std::string rollWaitLine(std::string_view staged) {
  return "update waiting for another launcher: " + std::string(staged) + "\n";
}

Error rollLockTimeout(std::string_view staged, std::chrono::milliseconds bound) {
  const auto seconds = static_cast<unsigned long long>(
      std::chrono::duration_cast<std::chrono::seconds>(bound).count());
  return pathError("lock", staged,
                   "held by another launcher or program for " + std::to_string(seconds) +
                       (seconds == 1 ? " second" : " seconds"));
}

LockTry windowsLockOpenFailure(std::uint32_t error, std::uint32_t ntStatus) {
  constexpr std::uint32_t kFileNotFound = 2;
  constexpr std::uint32_t kPathNotFound = 3;
  constexpr std::uint32_t kBadNetPath = 53;
  constexpr std::uint32_t kNotADirectory = 267;  // ERROR_DIRECTORY
  switch (error) {
    case kErrorSharingViolation:
      return LockTry::Busy;
    case kFileNotFound:
    case kPathNotFound:
    case kBadNetPath:
      return LockTry::Gone;
    case kNotADirectory:
      return LockTry::Unlocked;
    case kErrorAccessDenied:
      return ntStatus == kStatusDeletePending ? LockTry::Gone : LockTry::Failed;
    default:
      return LockTry::Failed;
  }
}

bool locksForReadingInstead(std::uint32_t error, std::uint32_t ntStatus) {
  constexpr std::uint32_t kWriteProtect = 19;  // ERROR_WRITE_PROTECT
  if (error == kWriteProtect) return true;
  return error == kErrorAccessDenied && ntStatus != kStatusDeletePending;
}

LockTry posixLockOpenFailure(int error) {
  if (error == ENOENT) return LockTry::Gone;
  if (error == ENOTDIR) return LockTry::Unlocked;
  return LockTry::Failed;
}

LockTry posixFlockFailure(int error) {
  if (error == EWOULDBLOCK) return LockTry::Busy;
  // No locks on this file system: an NFS mount without a lock daemon, some FUSE file systems,
  // and NFS, which takes an exclusive flock only on a descriptor open for writing (EBADF), which
  // a directory's never is. Every start would fail there for good; the roll goes on
  // unserialised, as it would without the lock.
  if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EBADF) {
    return LockTry::Unlocked;
  }
  return LockTry::Failed;
}

}  // namespace orvan
