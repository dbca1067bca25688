// The launcher's entry routine: read the configuration, roll a staged update, start Java.

#include <cstdint>

#include "config.h"
#include "launch.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/signals.h"
#include "updateroll.h"
#include "usage.h"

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
    platform::writeOut(usageLine(platform::programPath(args)));
    platform::exitProcess(kFailure);
  }
  const std::string& confPath = args[1];
  platform::writeOut("read conf " + confPath + "\n");

  AppConf conf;
  if (Error err = readConf(confPath, conf)) {
    platform::writeOut(err.text() + "\n");
    platform::exitProcess(kFailure);
  }
  if (conf.Update.RollUpdate) applyUpdate(conf);
  platform::exitProcess(runApplication(conf));
}
