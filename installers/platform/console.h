#pragma once

// Process-level services: the command line, standard output and the exit status.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

// The program's arguments as UTF-8, the program name first. On Windows they come from the wide
// command line (GetCommandLineW), so names outside the ANSI code page arrive whole; argc/argv
// are used on POSIX only.
std::vector<std::string> commandLineArgs(int argc, char** argv);

// The path of the running program, for naming it in the usage line. On Windows the exe's own
// file (GetModuleFileNameW), whatever its caller put as the command line's first word; on POSIX
// argv[0] (args' first), the name it was started by. Empty when neither is known.
std::string programPath(const std::vector<std::string>& args);

// Called at the start of main. On Windows it turns off, for the launcher's thread only, the
// system's dialog boxes for critical errors: probing a PATH entry on an empty card reader or a lost
// network drive then fails at once instead of waiting behind a "no disk" box that a windowless
// program cannot show. The process-wide mode would be inherited by Java; nothing on POSIX.
void suppressErrorDialogs();

// Writes UTF-8 text to standard output as it is (on Windows an unpaired surrogate that a name
// carried in shows as U+FFFD), without a line break of its own. Without a standard output (a
// windowed program started from a shortcut) the text is dropped; write failures are ignored.
void writeOut(std::string_view text);

// Called at the entry. On POSIX each of the descriptors 0, 1 and 2 that is closed is opened on
// /dev/null, so that no file the launcher or Java opens later takes a standard channel's number
// and receives the messages meant for it. Nothing on Windows, where a missing standard handle
// stays missing.
void fillClosedStandardChannels() noexcept;

// Ends the process. The status is the full 32-bit exit code on Windows (-1 is 0xFFFFFFFF) and
// its low byte on POSIX (-1 is 255).
[[noreturn]] void exitProcess(std::uint32_t status);

}  // namespace orvan::platform
