#pragma once

// The end-to-end fixture: a scoped directory, a configuration written into it, the real
// launcher started on it, and the report of the fake Java that the launcher started.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launch.h"
#include "launcher_run.h"
#include "temp_dir.h"

namespace orvan::testing {

using test::fsPath;
using test::TempDir;
using test::utf8Path;

#ifdef _WIN32
inline constexpr std::uint32_t kStatusMinusOne = 0xFFFFFFFFu;
inline constexpr const char* kExeSuffix = ".exe";
#else
inline constexpr std::uint32_t kStatusMinusOne = 255;
inline constexpr const char* kExeSuffix = "";
#endif

// What the test writes into the configuration; the fields mirror the configuration keys.
struct Conf {
  std::string baseDir;
  bool rollUpdate = false;
  bool cleanAfterUpdate = false;
  int restartExitCode = 0;  // written only when set
  std::string javaExecutable;
  std::vector<std::string> jvmOpts;
  std::string platformBootstrap = "boot.jar";
  std::string platformUpdateUrl = "https://platform.example/update";
  std::string applicationUpdateUrl = "https://app.example/update";
  std::vector<std::string> applicationArguments;
};

// A YAML double-quoted scalar holding text exactly.
inline std::string yamlQuoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      const char hex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

inline std::string yamlList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + yamlQuoted(items[i]);
  return out + "]";
}

inline std::string confYaml(const Conf& c) {
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return "baseDir: " + yamlQuoted(c.baseDir) + "\nupdate:\n  rollUpdate: " + flag(c.rollUpdate) +
         "\n  cleanAfterUpdate: " + flag(c.cleanAfterUpdate) +
         (c.restartExitCode ? "\n  restartExitCode: " + std::to_string(c.restartExitCode) : "") +
         "\nzuvApplication:\n  javaExecutable: " + yamlQuoted(c.javaExecutable) +
         "\n  jvmOpts: " + yamlList(c.jvmOpts) +
         "\n  platformBootstrap: " + yamlQuoted(c.platformBootstrap) +
         "\n  platformUpdateUrl: " + yamlQuoted(c.platformUpdateUrl) +
         "\n  applicationUpdateUrl: " + yamlQuoted(c.applicationUpdateUrl) +
         "\n  applicationArguments: " + yamlList(c.applicationArguments) + "\n";
}

// What the fake Java reported; present is false when it never ran.
struct Report {
  bool present = false;
  std::vector<std::string> args;
  std::map<std::string, std::string> values;
};

inline std::string fakeJava() { return systemPath(ORVAN_FAKE_JAVA_PATH); }

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

class LauncherTest : public ::testing::Test {
 protected:
  TempDir dir;

  // Writes the configuration as dir/name and returns its path.
  std::string writeConf(const Conf& c, std::string_view name = "launcher.yaml") {
    const std::string path = dir.sub(name);
    test::makeDirs(utf8Path(fsPath(path).parent_path()));
    test::writeFile(path, confYaml(c));
    return path;
  }

  // Creates dir/rel with its parents and returns its path.
  std::string makeDir(std::string_view rel) {
    const std::string path = dir.sub(rel);
    test::makeDirs(path);
    return path;
  }

  // A configuration that starts the fake Java with base as BaseDir.
  Conf baseConf() {
    Conf c;
    c.baseDir = dir.sub("base");
    c.javaExecutable = fakeJava();
    return c;
  }

  // A copy of the fake Java as dirName/fileName.
  std::string plantJava(std::string_view dirName, std::string_view fileName) {
    const std::filesystem::path to = fsPath(makeDir(dirName)) / fsPath(fileName);
    std::filesystem::copy_file(fsPath(fakeJava()), to);
    return utf8Path(to);
  }

  // Runs the launcher (or another build of it) with the report file and capture in dir.
  RunResult launch(RunOptions o, const std::string& launcher = ORVAN_LAUNCHER_PATH) {
    o.captureDir = dir.path();
    o.env.emplace_back("FAKE_JAVA_REPORT", reportPath());
    return runProgram(launcher, o);
  }

  RunResult launchConf(const std::string& confPath, EnvChanges env = {}) {
    RunOptions o;
    o.args = {confPath};
    o.env = std::move(env);
    return launch(o);
  }

  std::string reportPath() const { return dir.sub("report.txt"); }
  void forgetReport() {
    std::error_code ignored;
    std::filesystem::remove(fsPath(reportPath()), ignored);
  }

  Report report() const { return reportAt(reportPath()); }
  // A report that the fake Java wrote and then moved to path.
  Report reportAt(const std::string& path) const {
    Report r;
    if (!test::pathExists(path)) return r;
    r.present = true;
    const std::string text = test::readFile(path);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      const size_t space = line.find(' ');
      std::string key(line.substr(0, space));
      std::string value = space == std::string_view::npos ? "" : unescape(line.substr(space + 1));
      if (key == "arg") {
        r.args.push_back(value);
      } else {
        r.values[key] = value;
      }
      start = end + 1;
    }
    return r;
  }

  // Everything the launcher writes up to and including its "run" line, which has no break.
  static std::string runLine(const Conf& c) {
    AppConf conf;
    conf.BaseDir = c.baseDir;
    conf.ZuvApplication = {c.javaExecutable,       c.jvmOpts,
                           c.platformBootstrap,    c.platformUpdateUrl,
                           c.applicationUpdateUrl, c.applicationArguments};
    return formatRunLine(c.javaExecutable, buildCommandArgs(conf));
  }
  static std::string expectedHead(const std::string& confPath, const Conf& c) {
    return "read conf " + confPath + "\n" + runLine(c);
  }

 private:
  static std::string unescape(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) {
        const char c = value[++i];
        out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
      } else {
        out.push_back(value[i]);
      }
    }
    return out;
  }
};

// An installation under baseDir with a staged update in baseDir/update.
class StagedUpdateTest : public LauncherTest {
 protected:
  // Files under the base directory, the staged update among them (rel -> content).
  void lay(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [rel, content] : files) {
      const std::string path = base(rel);
      test::makeDirs(utf8Path(fsPath(path).parent_path()));
      test::writeFile(path, content);
    }
  }
  std::string base(std::string_view rel = {}) const {
    return rel.empty() ? baseDir : utf8Path((fsPath(baseDir) / fsPath(rel)).make_preferred());
  }
  // The staged path as the launcher names it: the base directory and "update" joined by a
  // slash, whatever the system's own separator.
  std::string staged() const { return baseDir + "/update"; }

  Conf rollConf(bool clean = true) {
    Conf c = baseConf();
    c.baseDir = baseDir;
    c.rollUpdate = true;
    c.cleanAfterUpdate = clean;
    return c;
  }

  std::string rollHead(const std::string& confPath) const {
    return "read conf " + confPath + "\nupdate dir at path " + staged() + "\n";
  }
  // Everything a start writes that rolls and removes the staged tree and then runs the fake
  // Java, which writes "[java out]\n".
  std::string rolledAndRanOut(const std::string& confPath, const Conf& c) const {
    return rollHead(confPath) + "update directory deleted " + staged() + "\n" + runLine(c) +
           "[java out]\n";
  }

  // Every file under rel, with its content, for before-and-after comparisons.
  std::vector<std::pair<std::string, std::string>> contents(std::string_view rel) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fsPath(base(rel)))) {
      if (entry.is_regular_file()) {
        out.emplace_back(utf8Path(entry.path()), test::readFile(utf8Path(entry.path())));
      }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string baseDir = dir.sub("base");
};

#define ASSERT_RAN(result) ASSERT_EQ("", (result).failure)

}  // namespace orvan::testing
