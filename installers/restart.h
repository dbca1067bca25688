#pragma once

// Starting Java again when it asks for it by ending with the configured restart code, and the
// bound that keeps a Java that asks again and again at once from being started for ever.

#include <chrono>
#include <cstdint>
#include <string>

#include "config.h"
#include "launch.h"

namespace orvan {

// A restart asked for by a Java that ran less than this counts towards the bound. A restart
// after an update follows the user's answer to "restart now?", seconds after the start at the
// very least; a Java that crashes at start-up ends within the JVM's start-up time, well under it.
inline constexpr std::chrono::seconds kBriefRun{10};

// This many restarts asked for in a row by brief runs end the launcher instead of starting Java
// again: an update that brings another update is two restarts in a row, and five brief runs cost
// a crash loop a few seconds before the launcher gives up.
inline constexpr int kBriefRestartsInARow = 5;

// Whether the end of a run asks for a restart: Java ran and ended through its own exit with the
// configured code. Without the key nothing does; a Java that a signal ended (on POSIX a status
// of 128 + N) asks for nothing, whatever status that gives.
bool restartRequested(const AppConf& conf, const RunEnd& end);

// Counts the restarts asked for in a row by brief runs.
class RestartBound {
 public:
  // Whether Java is started again after a restart asked for by a run that took ran. A run of
  // kBriefRun or more starts the count afresh.
  bool allows(std::chrono::steady_clock::duration ran);

 private:
  int briefInARow_ = 0;
};

// "\nrestart requested with exit code N\n": Java's output may not have ended its line, and the
// "run" line has no break of its own.
std::string restartLine(std::uint32_t code);

// "\nrestart stopped: java asked for a restart 5 times in a row, each within 10 seconds of its
// start\n", written instead of restartLine when the bound ends the launcher.
std::string restartStoppedLine();

}  // namespace orvan
