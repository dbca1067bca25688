#include "updateroll.h"

#include <cstdint>

#include "copytree.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "slashpath.h"

namespace orvan {

namespace {

[[noreturn]] void fail(const std::string& message) {
  platform::writeOut(message);
  platform::exitProcess(static_cast<std::uint32_t>(-1));
}

}  // namespace

void applyUpdate(const AppConf& conf) {
  // Joined by slash rules whatever the platform: "C:\app" gives "C:\app/update", which the
  // messages show as is and the system calls accept.
  const std::string staged = joinSlashPath(conf.BaseDir, "update");

  platform::FileStatus status;
  if (Error err = platform::statFollow(staged, status); err.kind() == ErrorKind::NotExist) {
    platform::writeOut("update directory " + staged + " doesn't exist. skip update\n");
    return;
  }
  // Anything else, a file or a status that cannot be read, goes on to the copy, which reports
  // it ("source is not a directory", or the status error).
  platform::writeOut("update dir at path " + staged + "\n");

  // The staged tree stays until the whole copy has succeeded, so a failed or interrupted roll
  // is retried in full at the next start.
  if (Error err = CopyDir(staged, conf.BaseDir)) fail("update roll error " + err.text() + "\n");
  if (!conf.Update.CleanAfterUpdate) return;

  if (Error err = platform::removeAll(staged)) fail("update clean error " + err.text());
  platform::writeOut("update directory deleted " + staged + "\n");
}

}  // namespace orvan
