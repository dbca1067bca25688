/*
 * Gathers what the run received into one string of escaped lines, writes it out, and then acts as
 * the environment variables ask. The report is written before the round's renames, so a round can
 * move this run's own report aside. Waiting, crashing and exiting come after both, and the exit
 * code comes from the round when there is one, otherwise from FAKE_JAVA_EXIT, otherwise it is 0.
 */
#include "fake_java.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fake_java {
namespace {

// One value per line: backslashes, line feeds and carriage returns escaped.
std::string escape(std::string_view value) {
  std::string out;
  for (char c : value) {
    // Escaping the backslash too keeps the report reversible: a backslash followed by n becomes
    // two backslashes and n, which differs from an escaped line feed.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> fields;
  // Empty fields are kept, the last one included, so there is always at least one field.
  for (;;) {
    const size_t tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// The fields of this run's line of the rounds file, which loses that line; empty when there is
// no line left.
std::vector<std::string> takeRound(const std::string& path) {
  std::string rounds;
  if (!readFile(path, rounds) || rounds.empty()) return {};
  const size_t end = rounds.find('\n');
  // Without a line feed, end is npos: the whole text is the line and the file is left empty. An
  // empty line still gives one empty field, which main reads as exit code 0.
  const std::string line = rounds.substr(0, end);
  writeFile(path, end == std::string::npos ? "" : rounds.substr(end + 1));
  return splitTabs(line);
}

}  // namespace
}  // namespace fake_java

int main(int argc, char** argv) {
  using namespace fake_java;
  std::string report;
  auto line = [&](std::string_view key, std::string_view value) {
    report.append(key).append(" ").append(escape(value)).append("\n");
  };
  std::string raw;
  if (rawCommandLine(raw)) line("cmdline", raw);
  for (const std::string& arg : arguments(argc, argv)) line("arg", arg);
  line("stdin", std::to_string(standardInputBytes()));
  line("cwd", currentDirectory());
  for (const char* name : {"SYSTEMROOT", "FAKE_JAVA_MARKER"}) {
    std::string value;
    // The "=" keeps a variable that is set but empty apart from one that is unset.
    line(std::string("env:") + name, environment(name, value) ? "=" + value : "unset");
  }
  for (const auto& [key, value] : signalStates()) line(key, value);
  std::string shown;
  if (environment("FAKE_JAVA_SHOW", shown)) {
    std::string content;
    if (readFile(shown, content)) {
      line("show", content);
    } else {
      line("show-missing", "");
    }
  }
  std::string probe;
  if (environment("FAKE_JAVA_PROBE_HANDLE", probe)) {
    const unsigned long long handle = std::strtoull(probe.c_str(), nullptr, 10);
    line("probe", isHandleOpen(handle) ? "open" : "closed");
    line("probe-null", isNullDevice(handle) ? "yes" : "no");
    if (const std::string access = handleAccess(handle); !access.empty()) {
      line("probe-access", access);
    }
  }

  std::string reportPath;
  if (environment("FAKE_JAVA_REPORT", reportPath)) {
    writeFile(reportPath, report);
  } else {
    writeStandard(1, report);
  }
  writeStandard(1, "[java out]\n");
  writeStandard(2, "[java err]\n");

  std::string value;
  std::vector<std::string> round;
  if (environment("FAKE_JAVA_ROUNDS", value)) round = takeRound(value);
  // Field 0 is the exit code, so pairs start at 1: "3", "a", "b" renames a to b. A last FROM
  // without a TO is skipped.
  for (size_t i = 1; i + 1 < round.size(); i += 2) renamePath(round[i], round[i + 1]);

  if (environment("FAKE_JAVA_SLEEP_MS", value)) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::strtoull(value.c_str(), nullptr, 10)));
  }
  if (environment("FAKE_JAVA_AWAIT_FILE", value)) {
    // Bounded: a file that never comes ends the wait after 30 s.
    for (int waited = 0; waited < 3000 && !std::filesystem::exists(value); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (environment("FAKE_JAVA_AWAIT_INTERRUPT", value))
    awaitInterrupt(value, reportPath + ".waiting");
  if (environment("FAKE_JAVA_CRASH", value)) crash();
  std::uint32_t code = 0;
  if (!round.empty()) {
    // Base 0 accepts decimal and 0x hex; the cast keeps the low 32 bits, so "-1" becomes
    // 0xFFFFFFFF.
    code = static_cast<std::uint32_t>(std::strtoull(round[0].c_str(), nullptr, 0));
  } else if (environment("FAKE_JAVA_EXIT", value)) {
    code = static_cast<std::uint32_t>(std::strtoull(value.c_str(), nullptr, 0));
  }
  exitWith(code);
}
