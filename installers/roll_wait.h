#pragma once

// Waiting for the roll lock (platform/roll_lock.h): what one try of it can find, how long a
// launcher waits for another one and how often it looks, and what it says meanwhile. The wait
// is a loop of tries with a pause, so that it can end: a holder hung on a dead network share,
// or any process that can open the staged directory and keeps the lock, holds a start up for
// the bound and no longer.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"

namespace orvan {

// What one try of the roll lock found.
enum class LockTry {
  Taken,     // this launcher holds it now
  Busy,      // someone else holds it: try again after a pause
  Gone,      // the staged directory is not there (any more): nothing to roll
  Unlocked,  // the file system keeps no such locks: the roll goes on unserialised
  Failed,    // an error that waiting does not cure
};

// How long a launcher waits for another one. A large update rolls in about two seconds on a
// local disk (2000 files, 300 MiB); a slow disk or a network share takes ten to thirty times as
// long, and the holder may itself be waiting out an in-use file (platform/fs.h).
inline constexpr std::chrono::milliseconds kRollLockBound{120'000};

// The pause after the busyTries-th busy try, counting from 1: 10 ms, doubling up to 250 ms, so
// that a short roll is followed at once and a long one costs a few tries a second.
std::chrono::milliseconds rollLockPause(int busyTries);

// The line written once before the first pause: "update waiting for another launcher: STAGED".
std::string rollWaitLine(std::string_view staged);

// The error when the bound has passed: "lock STAGED: held by another launcher or program for N
// seconds" (N the bound in whole seconds).
Error rollLockTimeout(std::string_view staged, std::chrono::milliseconds bound);

// What a failed open of the staged directory as the Windows lock means: it is held (a sharing
// violation), it is gone (not found, or its delete is pending: the roll that held it has
// finished), it is a file (left to the copy, which refuses it: "source is not a directory"),
// or it failed. error is the Win32 code, ntStatus the NT status that came with it.
LockTry windowsLockOpenFailure(std::uint32_t error, std::uint32_t ntStatus);

// Whether a refused open of the staged directory for writing, as the Windows lock, is tried
// again for reading: when writing is what was refused, by a right (access denied, but not a
// pending delete) or by a write-protected volume.
bool locksForReadingInstead(std::uint32_t error, std::uint32_t ntStatus);

// The same for POSIX errno values: of the open of the staged directory (not there: gone; not a
// directory: unlocked, for the copy to refuse) and of the flock on it (held: busy; a file system
// without locks: unlocked).
LockTry posixLockOpenFailure(int error);
LockTry posixFlockFailure(int error);

// Tries the lock until a try is not Busy. After the first busy try it calls announce(), once;
// once the tries have been busy for bound, it stops with rollLockTimeout. attempt(Error&) makes one
// try and fills the error when it returns Failed; now() is a steady clock; pause(ms) sleeps.
template <class Attempt, class Now, class Pause, class Announce>
LockTry waitForRollLock(std::string_view staged, std::chrono::milliseconds bound, Error& error,
                        Attempt&& attempt, Now&& now, Pause&& pause, Announce&& announce) {
  const std::chrono::milliseconds start = now();
  for (int busy = 1;; ++busy) {
    const LockTry result = attempt(error);
    if (result != LockTry::Busy) return result;
    if (busy == 1) announce();
    const std::chrono::milliseconds waited = now() - start;
    if (waited >= bound) {
      error = rollLockTimeout(staged, bound);
      return LockTry::Failed;
    }
    pause(std::min(rollLockPause(busy), bound - waited));
  }
}

}  // namespace orvan
