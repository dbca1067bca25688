#pragma once

// Starting the Java application: the argument list, the announcement and the child process.

#include <cstdint>
#include <string>
#include <vector>

#include "config.h"
#include "error.h"
#include "platform/process.h"

namespace orvan {

// JvmOpts, "-jar", PlatformBootstrap, BaseDir, PlatformUpdateUrl, ApplicationUpdateUrl, then
// ApplicationArguments. The five fixed positions are always present, empty or not.
std::vector<std::string> buildCommandArgs(const AppConf& conf);

// "run EXE [a b c]" with no line break: an empty argument shows as nothing between its spaces.
std::string formatRunLine(const std::string& executable, const std::vector<std::string>& args);

// "start NAME: argument N contains a NUL character" for the first word that holds a NUL byte,
// counting the program name as argument 0 and the arguments from 1; empty when none does.
// Neither system can pass a NUL inside an argument: Windows would end the command line there and
// POSIX the argument, so the program would start with its arguments cut short.
[[nodiscard]] Error checkNoNulCharacter(const std::string& name,
                                        const std::vector<std::string>& args);

// How a run of the application ended.
struct RunEnd {
  // The launcher's exit status: Java's exit code, or -1 (0xFFFFFFFF) when Java never ran.
  std::uint32_t status = 0;
  platform::ProgramEnd java;  // how it ended, when it ran (exited is false when it did not)
};

// Announces and runs the application and waits for it. When the program cannot be found, is
// refused or cannot be started, or an argument cannot be passed, it writes a line break and
// "run error ...\n" and returns the status -1; nothing is started then.
RunEnd runApplication(const AppConf& conf);

}  // namespace orvan
