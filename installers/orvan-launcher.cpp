// The launcher's entry routine: read the configuration, roll a staged update, start Java; and
// all of it again when Java asks for a restart.

#include <cstdint>

#include "config.h"
#include "launch.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/signals.h"
#include "restart.h"
#include "updateroll.h"

namespace {

constexpr std::uint32_t kFailure = static_cast<std::uint32_t>(-1);

}  // namespace

int main(int argc, char** argv) {
  using namespace orvan;
  platform::installFatalHandlers();
  platform::suppressErrorDialogs();
  platform::fillClosedStandardChannels();
  platform::ignoreBrokenPipe();
  const std::vector<std::string> args = platform::commandLineArgs(argc, argv);
  if (args.size() < 2) {
    platform::writeOut("usage: orvan-launcher <configuration file path>\n");
    platform::exitProcess(kFailure);
  }
  const std::string& confPath = args[1];
  RestartBound bound;
  // Every round is a start of its own: the configuration is read again, and the staged update
  // that the Java before wrote is rolled now that no JVM holds its jars. A failure on the way
  // ends the launcher as at the first start.
  for (;;) {
    platform::writeOut("read conf " + confPath + "\n");
    AppConf conf;
    if (Error err = readConf(confPath, conf)) {
      platform::writeOut(err.text() + "\n");
      platform::exitProcess(kFailure);
    }
    if (conf.Update.RollUpdate) applyUpdate(conf);
    const RunEnd end = runApplication(conf);
    if (!restartRequested(conf, end)) platform::exitProcess(end.status);
    if (!bound.allows(end.java.ran)) {
      platform::writeOut(restartStoppedLine());
      platform::exitProcess(end.status);
    }
    platform::writeOut(restartLine(end.status));
  }
}
