#pragma once

// A stand-in for the Java executable in end-to-end tests. It reports what it received (raw
// command line, arguments, standard input, environment, current directory, whether a probe
// handle was inherited, and whether it is the null device) as one "key value" line each, to the
// file named by FAKE_JAVA_REPORT, writes a line to stdout and one to stderr, and ends as
// FAKE_JAVA_EXIT (a number, decimal or 0x hex) or FAKE_JAVA_CRASH (any value: an access violation)
// tell it to. On POSIX it also reports its signal dispositions and mask, and with
// FAKE_JAVA_AWAIT_INTERRUPT set it waits for SIGINT or SIGQUIT instead of ending: "exit:N" traps
// both and ends with N, anything else leaves both at what it was given; it creates REPORT.waiting
// once it is ready. With FAKE_JAVA_AWAIT_FILE it waits, after its report, until that file exists
// (30 s at most).
//
// For the rounds of a launcher that starts it again: FAKE_JAVA_SHOW names a file whose content
// the report gives ("show" and the content, or "show-missing"); FAKE_JAVA_ROUNDS names a file of
// one line per run, each a tab-separated exit code followed by pairs of paths FROM, TO. A run
// takes the first line off the file, writes its report, renames each FROM to TO in order (an
// update staged, a configuration changed, the report kept under another name) and ends with that
// code; a run that finds no line left ends as FAKE_JAVA_EXIT says. FAKE_JAVA_SLEEP_MS makes it
// wait that many milliseconds before it ends.
//
// As an application that updates itself (FAKE_JAVA_STAGE names its download, a tree laid out as
// the installation): when the download's file "version" differs from the installed one under
// the base directory of its arguments (the one after -jar and the bootstrap), it stages the
// download as the application's author is told to: into a new folder "update.staging-..."
// beside "update", file by file (created, written in two halves, flushed, closed), then renames
// that folder to "update" in one step, and ends with FAKE_JAVA_RESTART_CODE. An "update" that is
// already there is left alone. The report gains a line "stage" with the outcome (staged,
// up-to-date, update-present, or failed and the step). FAKE_JAVA_STAGE_KILL names a step after
// which the process is killed as a crash or a power cut would end it, with no exit of its own:
// "folder" (the staging folder made), "mkdir REL", "create REL", "half REL", "rest REL", "flush
// REL", "close REL" (REL the entry's path in the download, with "/"), "rename";
// FAKE_JAVA_STAGE_PAUSE_MS makes it pause that long after each step. Run after the report,
// before FAKE_JAVA_AWAIT_FILE.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_java {

// What differs between the systems, in fake_java_windows.cpp and fake_java_posix.cpp.
bool environment(const char* name, std::string& value);
bool rawCommandLine(std::string& line);  // false where the system has none (POSIX)
std::vector<std::string> arguments(int argc, char** argv);
long long standardInputBytes();  // -1 when it cannot be read
bool isHandleOpen(unsigned long long value);
bool isNullDevice(unsigned long long value);  // the handle reads and writes the null device
// How the handle was opened: "read", "write" or "read-write"; empty where it cannot be told.
std::string handleAccess(unsigned long long value);
std::string currentDirectory();
void writeStandard(int which, std::string_view text);  // 1 stdout, 2 stderr
bool writeFile(const std::string& path, const std::string& content);
bool readFile(const std::string& path, std::string& content);
bool renamePath(const std::string& from, const std::string& to);  // replaces a file at to
std::vector<std::pair<std::string, std::string>> signalStates();  // empty on Windows

// For the staging: paths joined with the system's separator.
inline constexpr char kSeparator =
#ifdef _WIN32
    '\\';
#else
    '/';
#endif
bool pathExists(const std::string& path);  // the entry itself, a link not followed
bool makeDirectory(const std::string& path);
// The entries of a directory, without "." and "..": each name and whether it is a directory
// (a link to one is not); empty when it cannot be listed.
std::vector<std::pair<std::string, bool>> listDirectory(const std::string& path);
// A file created for writing that must not exist yet: -1 when it cannot be.
long long createNewFile(const std::string& path);
bool writeBytes(long long file, std::string_view bytes);
bool flushFile(long long file);  // to the device
bool closeFile(long long file);
// Fails when to exists (on POSIX a rename replaces an empty directory, as the system's does).
bool renameDirectory(const std::string& from, const std::string& to);
unsigned long processId();
[[noreturn]] void killed();  // ends at once with status 137 (POSIX: by SIGKILL)
[[noreturn]] void awaitInterrupt(const std::string& how, const std::string& readyPath);
[[noreturn]] void crash();
[[noreturn]] void exitWith(std::uint32_t code);

}  // namespace fake_java
