#pragma once

// One update roll per installation at a time. Two launchers that roll into the same base
// directory would otherwise copy over each other and remove the staged tree under one another.
// The lock is the staged directory itself, the file-system object and not a name derived from
// its path, so that every spelling of it meets the same lock (drive letters, subst, \\?\, UNC,
// short names, junctions and links to it, letter case), whoever runs the launcher, in whatever
// session, and on a network share across machines where the file server keeps such locks.
// It leaves nothing behind, and the system lets it go when its holder ends, however it ends.
//
// Natively it is an flock on the staged directory: it binds every process that opens the same
// inode, and on NFS with a lock daemon every client. On Windows it is the staged directory held
// open with DELETE access and a share mode that refuses DELETE to others: a second open of that
// kind fails with a sharing violation whatever path names the directory, and a file server
// enforces it for every client. The same handle pins the directory (it cannot be renamed or
// removed under the roll), and the removal deletes it through that handle at the end.
//
// Neither kind names an object that anyone could create first, so nothing made by name can fail
// or block a start. Any process that may open the staged directory can hold either lock (an
// flock, or an open without FILE_SHARE_DELETE, such as a console whose current directory it
// is): the wait for it is bounded (roll_wait.h).

#include <chrono>
#include <string_view>

#include "error.h"
#include "roll_wait.h"

namespace orvan::platform {

class RollLock {
 public:
  RollLock() = default;
  RollLock(const RollLock&) = delete;
  RollLock& operator=(const RollLock&) = delete;
  ~RollLock();

  // One try, never waiting, to take the lock on the staged directory staged (see LockTry).
  // Errors of a Failed try are "open" or "lock" errors for staged.
  [[nodiscard]] LockTry tryTake(std::string_view staged, Error& error);

  // Removes the staged tree (platform::removeAll); on Windows the directory held as the lock is
  // deleted through the lock's handle, which no other open may do while it is held.
  [[nodiscard]] Error removeStaged(std::string_view staged);

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// A steady clock, and a pause of the calling thread.
std::chrono::milliseconds steadyNow();
void pauseFor(std::chrono::milliseconds duration);

}  // namespace orvan::platform
