/*
 * Records how it was started as "key value" lines, then acts out what the FAKE_JAVA_ environment
 * variables ask for and ends with a chosen exit code. main builds the whole report in memory and
 * writes it before it renames, stages, waits or crashes, so the report exists even when the
 * process ends early. For a staging, stage compares versions, copyTree fills a folder under a
 * temporary name, and a final rename turns it into "update". One Steps object is passed through
 * that path and can pause after a step or end the process there.
 */
#include "fake_java.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fake_java {
namespace {

// One value per line: backslashes, line feeds and carriage returns escaped.
std::string escape(std::string_view value) {
  // A raw line feed would split one value into two report lines. The value a, line feed, b stays
  // on one line as a\nb, and the reader reverses it.
  std::string out;
  for (char c : value) {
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

// Keeps empty fields, so n tabs give n + 1 fields and the result has at least one.
std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> fields;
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
  const std::string line = rounds.substr(0, end);
  // Dropping the line that was read is what moves the next run on to the next round: "3\n0\n"
  // leaves "0\n".
  writeFile(path, end == std::string::npos ? "" : rounds.substr(end + 1));
  return splitTabs(line);
}

std::string join(const std::string& dir, const std::string& name) {
  return dir + kSeparator + name;
}

// The steps of a staging, each named once it is done; the one named in FAKE_JAVA_STAGE_KILL
// ends the process there.
class Steps {
 public:
  Steps(std::string killAfter, std::chrono::milliseconds pause)
      : killAfter_(std::move(killAfter)), pause_(pause) {}
  void done(const std::string& step) const {
    // The name must match in full, such as "half lib/a.jar". The check comes before the pause, so
    // the process ends right after the step.
    if (step == killAfter_) killed();
    std::this_thread::sleep_for(pause_);
  }

 private:
  std::string killAfter_;
  std::chrono::milliseconds pause_;
};

// A file being staged, closed on every way out.
class NewFile {
 public:
  explicit NewFile(const std::string& path) : handle_(createNewFile(path)) {}
  ~NewFile() {
    if (handle_ >= 0) closeFile(handle_);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  bool opened() const { return handle_ >= 0; }
  long long handle() const { return handle_; }
  bool close() {
    const long long h = handle_;
    // Cleared before closing, so the destructor does not close the same handle again, even when
    // this close fails.
    handle_ = -1;
    return closeFile(h);
  }

 private:
  long long handle_;
};

// Copies the tree at from into the directory to, entries in name order; rel is from's path in
// the download. Empty on success, else the step that failed.
std::string copyTree(const std::string& from, const std::string& to, const std::string& rel,
                     const Steps& steps) {
  std::vector<std::pair<std::string, bool>> entries = listDirectory(from);
  // Listing order can differ between file systems. Sorting gives the same sequence of steps for
  // the same tree.
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, isDir] : entries) {
    // Step names use a slash on every platform, while the paths below use the platform's
    // separator.
    const std::string entryRel = rel.empty() ? name : rel + "/" + name;
    const std::string source = join(from, name);
    const std::string target = join(to, name);
    if (isDir) {
      if (!makeDirectory(target)) return "mkdir " + entryRel;
      steps.done("mkdir " + entryRel);
      if (std::string failed = copyTree(source, target, entryRel, steps); !failed.empty()) {
        return failed;
      }
      continue;
    }
    std::string content;
    if (!readFile(source, content)) return "read " + entryRel;
    NewFile file(target);
    if (!file.opened()) return "create " + entryRel;
    steps.done("create " + entryRel);
    const std::string_view bytes = content;
    // Two writes give a step at which the file is incomplete: 5 bytes go as 2 and then 3, 1 byte
    // as 0 and then 1.
    const size_t half = bytes.size() / 2;
    if (!writeBytes(file.handle(), bytes.substr(0, half))) return "half " + entryRel;
    steps.done("half " + entryRel);
    if (!writeBytes(file.handle(), bytes.substr(half))) return "rest " + entryRel;
    steps.done("rest " + entryRel);
    if (!flushFile(file.handle())) return "flush " + entryRel;
    steps.done("flush " + entryRel);
    // Closed explicitly so that a failure is reported; the destructor, which covers the early
    // returns, ignores the result.
    if (!file.close()) return "close " + entryRel;
    steps.done("close " + entryRel);
  }
  return "";
}

// The base directory among the arguments: the one after -jar and the bootstrap.
std::string baseDirectory(const std::vector<std::string>& args) {
  // Options before -jar are passed over. The bound keeps i + 2 inside the list, so a -jar with
  // fewer than two arguments after it is not matched.
  for (size_t i = 1; i + 2 < args.size(); ++i) {
    if (args[i] == "-jar") return args[i + 2];
  }
  return "";
}

// Stages download under base by the protocol; the outcome for the report.
std::string stage(const std::string& download, const std::string& base, const Steps& steps) {
  std::string installed, offered;
  // The result is not checked: only the download must have a readable version.
  readFile(join(base, "version"), installed);
  if (!readFile(join(download, "version"), offered)) return "failed read version";
  if (offered == installed) return "up-to-date";
  const std::string update = join(base, "update");
  if (pathExists(update)) return "update-present";
  // A name no other stager uses, nor one that ran before with the same process id.
  const std::string staging =
      join(base, "update.staging-" + std::to_string(processId()) + "-" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  if (!makeDirectory(staging)) return "failed folder";
  steps.done("folder");
  if (std::string failed = copyTree(download, staging, "", steps); !failed.empty()) {
    return "failed " + failed;
  }
  // Must stay the last change. Until then nothing is called "update", so a process ended at an
  // earlier step leaves no partial tree under that name.
  if (!renameDirectory(staging, update)) return "failed rename";
  steps.done("rename");
  return "staged";
}

}  // namespace
}  // namespace fake_java

int main(int argc, char** argv) {
  using namespace fake_java;
  std::string report;
  // Only the value is escaped. The reader splits at the first space, so a key must not contain
  // one.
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
    // The "=" tells a variable set to nothing ("=") from one that is not set ("unset").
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
  // Field 0 is the exit code, the rest are from/to pairs: "3", "a", "b" renames a to b and later
  // exits with 3. A last field without a partner is ignored. A pair may move the report, which is
  // already written.
  for (size_t i = 1; i + 1 < round.size(); i += 2) renamePath(round[i], round[i + 1]);

  bool staged = false;
  if (environment("FAKE_JAVA_STAGE", value)) {
    std::string killAfter, pause;
    environment("FAKE_JAVA_STAGE_KILL", killAfter);
    environment("FAKE_JAVA_STAGE_PAUSE_MS", pause);
    const Steps steps(std::move(killAfter),
                      std::chrono::milliseconds(std::strtoull(pause.c_str(), nullptr, 10)));
    const std::string outcome = stage(value, baseDirectory(arguments(argc, argv)), steps);
    staged = outcome == "staged";
    line("stage", outcome);
    // Writes the report again, now with the stage line. A process ended during staging leaves the
    // first version, without that line.
    if (!reportPath.empty()) writeFile(reportPath, report);
  }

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
  // A completed staging comes first, then the round's code, then FAKE_JAVA_EXIT, else 0. A run
  // that finds the version up to date or an update present falls through to the later choices.
  if (staged && environment("FAKE_JAVA_RESTART_CODE", value)) {
    code = static_cast<std::uint32_t>(std::strtoull(value.c_str(), nullptr, 0));
  } else if (!round.empty()) {
    code = static_cast<std::uint32_t>(std::strtoull(round[0].c_str(), nullptr, 0));
  } else if (environment("FAKE_JAVA_EXIT", value)) {
    // Base 0 accepts decimal and 0x forms, and the cast keeps the low 32 bits, so "-1" becomes
    // 0xFFFFFFFF.
    code = static_cast<std::uint32_t>(std::strtoull(value.c_str(), nullptr, 0));
  }
  exitWith(code);
}
