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
// open for writing (adding entries, which the launcher never does through it) with a share mode
// that refuses writing to others: a second open of that kind fails with a sharing violation
// whatever path names the directory, and a file server enforces it for every client.
//
// Neither kind names an object that anyone could create first, so nothing made by name can fail
// or block a start. Any process that may read the staged directory can hold either lock (a
// shared flock; an open that does not share writing): the wait for it is bounded (roll_wait.h).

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
