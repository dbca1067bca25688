#include "updateroll.h"

#include <cstdint>

#include "copytree.h"
#include "platform/console.h"
#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/roll_lock.h"
#include "roll_wait.h"
#include "slashpath.h"

namespace orvan {

namespace {

[[noreturn]] void fail(const std::string& message) {
  platform::writeOut(message);
  platform::exitProcess(static_cast<std::uint32_t>(-1));
}

// Only a status that says the path is not there counts: anything else, a file or a status that
// cannot be read, goes on to the copy, which reports it ("source is not a directory", or the
// status error).
bool missing(const std::string& staged) {
  platform::FileStatus status;
  return platform::statFollow(staged, status).kind() == ErrorKind::NotExist;
}

// The error to report when the lock cannot be taken: the copy's own status error for the staged
// path where it has one (a base directory that may not be read or searched, or that is a file),
// as the roll reports it without the lock, and the lock's error otherwise.
Error stagedStatusError(const std::string& staged, const Error& locked) {
  platform::FileStatus status;
  if (Error err = platform::statFollow(platform::cleanPath(staged), status)) return err;
  return locked;
}

// How long a start waits for another launcher: the shipped bound, or the shorter one a test
// build of the launcher sets (platform/faults.h); nothing else can change it.
std::chrono::milliseconds rollLockBound() {
  const std::uint32_t testBound = platform::test_seam::rollLockBoundMs;
  return testBound != 0 ? std::chrono::milliseconds(testBound) : kRollLockBound;
}

}  // namespace

void applyUpdate(const AppConf& conf) {
  // Joined with an empty base directory, "update" would be the current directory's: the roll
  // would then lay whatever folder of that name it finds over the user's own files.
  if (conf.BaseDir.empty()) fail("update roll error baseDir is empty\n");
  // Joined by slash rules whatever the platform: "C:\app" gives "C:\app/update", which the
  // messages show as is and the system calls accept.
  const std::string staged = joinSlashPath(conf.BaseDir, "update");
  const auto skip = [&] {
    platform::writeOut("update directory " + staged + " doesn't exist. skip update\n");
  };
  if (missing(staged)) return skip();

  // Another launcher may be rolling this very update: wait for it, saying so, then look again;
  // normally it has removed the staged tree meanwhile. A holder that keeps the lock past the
  // bound ends the start with the lock error, nothing touched.
  platform::RollLock lock;
  Error locked;
  const LockTry got = waitForRollLock(
      staged, rollLockBound(), locked, [&](Error& e) { return lock.tryTake(staged, e); },
      platform::steadyNow, platform::pauseFor, [&] { platform::writeOut(rollWaitLine(staged)); });
  if (got == LockTry::Gone || missing(staged)) return skip();
  platform::writeOut("update dir at path " + staged + "\n");
  if (got == LockTry::Failed) {
    fail("update roll error " + stagedStatusError(staged, locked).text() + "\n");
  }

  // The staged tree stays until the whole copy has succeeded, so a failed or interrupted roll
  // is retried in full at the next start.
  if (Error err = CopyDir(staged, conf.BaseDir)) fail("update roll error " + err.text() + "\n");
  if (!conf.Update.CleanAfterUpdate) return;

  if (Error err = platform::removeAll(staged)) fail("update clean error " + err.text());
  platform::writeOut("update directory deleted " + staged + "\n");
}

}  // namespace orvan
