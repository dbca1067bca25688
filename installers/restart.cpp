#include "restart.h"

namespace orvan {

bool restartRequested(const AppConf& conf, const RunEnd& end) {
  const int code = conf.Update.RestartExitCode;
  return code != 0 && end.java.exited && end.status == static_cast<std::uint32_t>(code);
}

bool RestartBound::allows(std::chrono::steady_clock::duration ran) {
  briefInARow_ = ran < kBriefRun ? briefInARow_ + 1 : 0;
  return briefInARow_ < kBriefRestartsInARow;
}

std::string restartLine(std::uint32_t code) {
  // Converted as a size, as every other number of a message is: the exe holds that one
  // conversion only.
  return "\nrestart requested with exit code " + std::to_string(std::size_t{code}) + "\n";
}

// The line names the bound's numbers as written text, which costs the exe less than formatting.
static_assert(kBriefRestartsInARow == 5 && kBriefRun == std::chrono::seconds(10),
              "the stop line names the bound");

std::string restartStoppedLine() {
  return "\nrestart stopped: java asked for a restart 5 times in a row, each within 10 seconds of "
         "its start\n";
}

}  // namespace orvan
