#pragma once

// Starting the Java application: the argument list, the announcement and the child process.

#include <cstdint>
#include <string>
#include <vector>

#include "config.h"

namespace orvan {

// JvmOpts, "-jar", PlatformBootstrap, BaseDir, PlatformUpdateUrl, ApplicationUpdateUrl, then
// ApplicationArguments. The five fixed positions are always present, empty or not.
std::vector<std::string> buildCommandArgs(const AppConf& conf);

// "run EXE [a b c]" with no line break: an empty argument shows as nothing between its spaces.
std::string formatRunLine(const std::string& executable, const std::vector<std::string>& args);

// Announces and runs the application, waits for it and returns the launcher's exit status: the
// child's exit code. When the program cannot be found, is refused or cannot be started, it
// writes a line break and "run error ...\n" and returns -1 (0xFFFFFFFF).
std::uint32_t runApplication(const AppConf& conf);

}  // namespace orvan
