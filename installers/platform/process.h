#pragma once

// Starting the application's process and waiting for it.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "error.h"

namespace orvan::platform {

// The file to start for a configured program name, by this system's search rules (see
// exe_lookup.h), reading PATH (and on Windows PATHEXT and NoDefaultCurrentDirectoryInExePath)
// from the launcher's environment. Errors read "find NAME: ...".
[[nodiscard]] Error findProgram(const std::string& name, std::string& file);

// How a child that ran ended.
struct ProgramEnd {
  // Its exit code: all 32 bits on Windows; on POSIX the exit status, or 128 plus the signal's
  // number when a signal ended it.
  std::uint32_t exitCode = 0;
  // Whether it ended through an exit of its own: false when a signal ended it (POSIX), whatever
  // exitCode then reads, and always true on Windows.
  bool exited = false;
  std::chrono::steady_clock::duration ran{};  // from its start to its end
};

// Starts file with name as the program's first command-line word, followed by args. The child
// reads its standard input from the null device, writes to the launcher's own standard output
// and error, inherits the environment and the current directory and nothing else, and is waited
// for without a time limit. On POSIX the child starts with every signal the launcher changed at
// its default and an empty signal mask, and the launcher ignores SIGINT and SIGQUIT while it
// waits (see platform/signals_posix.h); on Windows Ctrl+C and Ctrl+Break are left to the child
// while it runs. Every call sets up and puts back all of that anew, so every child gets the same.
// Errors read "start NAME: ..." or "wait NAME: ..." with the system's description.
[[nodiscard]] Error runProgram(const std::string& file, const std::string& name,
                               const std::vector<std::string>& args, ProgramEnd& end);

}  // namespace orvan::platform
