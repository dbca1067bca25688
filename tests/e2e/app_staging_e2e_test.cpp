// The application's side of an update, end to end: it stages the next version in a folder of its
// own beside "update", renames that folder to "update" in one step and ends with the restart
// code; the launcher rolls it and starts the new version. With a real JVM running the example
// application (examples/app) natively; with the fake Java staging the same way on both targets,
// while a second start rolls at the same moment; and a stager killed at any point of its writing
// leaves the installation as it was, for the next complete staging to roll.
//
// What no test here can show: on Windows a start that holds the roll lock makes the system
// refuse every rename and hard link into the staged folder, so an application that wrote into
// "update" itself would fail at random; Wine allows those renames. The protocol never writes
// into "update", so the cycle below is the same on Windows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace orvan::testing {
namespace {

using Tree = std::map<std::string, std::string>;  // path with "/" -> content; a folder as "rel/"

constexpr int kRestartCode = 3;
constexpr std::uint32_t kKilledStatus = 137;  // POSIX 128 + SIGKILL; the fake's on Windows

const std::vector<std::pair<std::string, std::string>> kVersion1 = {
    {"version", "1"}, {"app.jar", "app 1"}, {"lib/core.jar", "core 1"}, {"lib/kept.jar", "kept"}};
// What the application downloads: the next version, laid out as the installation.
const std::vector<std::pair<std::string, std::string>> kDownload = {
    {"version", "2"}, {"app.jar", "app 2"}, {"lib/core.jar", "core 2"}, {"lib/new.jar", "new 2"}};

const Tree kInstalled1 = {{"app.jar", "app 1"},
                          {"lib/", ""},
                          {"lib/core.jar", "core 1"},
                          {"lib/kept.jar", "kept"},
                          {"version", "1"}};
const Tree kInstalled2 = {{"app.jar", "app 2"},       {"lib/", ""},
                          {"lib/core.jar", "core 2"}, {"lib/kept.jar", "kept"},
                          {"lib/new.jar", "new 2"},   {"version", "2"}};
const Tree kDownloaded = {{"app.jar", "app 2"},
                          {"lib/", ""},
                          {"lib/core.jar", "core 2"},
                          {"lib/new.jar", "new 2"},
                          {"version", "2"}};

bool isStagingFolder(const std::string& name) { return name.rfind("update.staging-", 0) == 0; }

// Everything under root; an empty tree when root is missing.
Tree tree(const std::string& root) {
  Tree out;
  const std::filesystem::path top = fsPath(root);
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(top, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u8string rel = it->path().lexically_relative(top).generic_u8string();
    const std::string name(rel.begin(), rel.end());
    if (it->is_directory()) {
      out[name + "/"] = "";
    } else {
      out[name] = test::readFile(utf8Path(it->path()));
    }
  }
  return out;
}

bool appears(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    if (test::pathExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class AppStagingE2E : public StagedUpdateTest {
 protected:
  void SetUp() override {
    layVersion1();
    for (const auto& [rel, content] : kDownload) {
      const std::string path = dir.sub("download/" + rel);
      test::makeDirs(utf8Path(fsPath(path).parent_path()));
      test::writeFile(path, content);
    }
  }

  void layVersion1() {
    std::error_code ignored;
    test::makeRemovable(fsPath(baseDir));
    std::filesystem::remove_all(fsPath(baseDir), ignored);
    lay(kVersion1);
  }

  Conf cycleConf() {
    Conf c = rollConf(true);
    c.restartExitCode = kRestartCode;
    return c;
  }

  // The fake Java as the application: it stages the download when its version is not the
  // installed one, and is killed after the step killAfter names.
  EnvChanges stagingEnv(const std::string& killAfter = "") const {
    EnvChanges env = {{"FAKE_JAVA_STAGE", download},
                      {"FAKE_JAVA_RESTART_CODE", std::to_string(kRestartCode)}};
    if (!killAfter.empty()) env.emplace_back("FAKE_JAVA_STAGE_KILL", killAfter);
    return env;
  }

  // The installation without what staging puts beside it.
  Tree installation() const {
    Tree out;
    for (const auto& [rel, content] : tree(baseDir)) {
      if (!isStagingFolder(rel) && rel.rfind("update/", 0) != 0) out[rel] = content;
    }
    return out;
  }

  // The names of the staging folders left under the base directory.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(fsPath(baseDir))) {
      const std::string name = utf8Path(entry.path().filename());
      if (isStagingFolder(name)) out.push_back(name);
    }
    return out;
  }

  std::string skipLine() const {
    return "update directory " + staged() + " doesn't exist. skip update\n";
  }
  // A start that finds nothing staged and runs the fake Java, with nothing after it.
  std::string skippedAndRan(const std::string& confPath, const Conf& c) const {
    return "read conf " + confPath + "\n" + skipLine() + runLine(c) + "[java out]\n";
  }
  std::string restartLine() const {
    return "\nrestart requested with exit code " + std::to_string(kRestartCode) + "\n";
  }

  std::string download = dir.sub("download");
};

TEST_F(AppStagingE2E, TheExampleApplicationOnARealJvmGoesThroughTheWholeCycle) {
#if defined(_WIN32)
  GTEST_SKIP() << "the Windows tests start no JVM (there is none under Wine here); the fake Java "
                  "stages by the same steps in the cycle with two starts";
#elif !defined(ORVAN_EXAMPLE_APP_JAR)
  GTEST_SKIP() << "no JDK (javac and java) was found when the build was configured; "
                  "scripts/setup installs default-jdk-headless";
#else
  Conf c = cycleConf();
  c.javaExecutable = ORVAN_JAVA_PATH;
  c.platformBootstrap = ORVAN_EXAMPLE_APP_JAR;
  c.applicationArguments = {"--update-from", download};
  const std::string confPath = writeConf(c);
  const RunResult r = launchConf(confPath);
  ASSERT_RAN(r);
  EXPECT_EQ(0u, r.exitCode) << r.out << r.err;
  EXPECT_EQ("read conf " + confPath + "\n" + skipLine() + runLine(c) +
                "example: running version 1\n"
                "example: staged version 2, asking the launcher for a restart (exit code 3)\n" +
                restartLine() + rollHead(confPath) + "update directory deleted " + staged() + "\n" +
                runLine(c) + "example: running version 2\nexample: up to date\n",
            r.out);
  EXPECT_EQ(kInstalled2, installation());
  EXPECT_FALSE(test::pathExists(base("update")));
  EXPECT_TRUE(leftovers().empty());
#endif
}

TEST_F(AppStagingE2E, AStagedFolderRollsWhileASecondStartRollsAtTheSameMoment) {
  const Conf c = cycleConf();
  const std::string confPath = writeConf(c);
  const std::string go = dir.sub("go");
  // Each start with its own output and report.
  auto start = [&](const std::string& name, EnvChanges env, RunResult& result) {
    RunOptions o;
    o.args = {confPath};
    o.captureDir = makeDir(name);
    o.env = std::move(env);
    o.env.emplace_back("FAKE_JAVA_REPORT", dir.sub(name + "/report.txt"));
    result = runProgram(ORVAN_LAUNCHER_PATH, o);
  };
  RunResult first, second;
  EnvChanges firstEnv = stagingEnv();
  firstEnv.emplace_back("FAKE_JAVA_AWAIT_FILE", go);  // after its staging
  // Slow enough that a start would meet a half-written update, were there one to meet.
  firstEnv.emplace_back("FAKE_JAVA_STAGE_PAUSE_MS", "20");
  std::thread firstStart(start, "first", firstEnv, std::ref(first));
  // Once the first Java has renamed its folder to update, a second start and the first's
  // restart look for it at the same moment.
  const bool stagedInTime = appears(base("update"));
  std::thread secondStart(start, "second", stagingEnv(), std::ref(second));
  test::writeFile(go, "");
  firstStart.join();
  secondStart.join();
  ASSERT_TRUE(stagedInTime);
  ASSERT_RAN(first);
  ASSERT_RAN(second);

  const std::string head = "read conf " + confPath + "\n";
  const std::string rolled = rolledAndRanOut(confPath, c);
  const std::string waited = head + "update waiting for another launcher: " + staged() + "\n" +
                             skipLine() + runLine(c) + "[java out]\n";
  const std::string skipped = skippedAndRan(confPath, c);
  const std::string firstRound = skippedAndRan(confPath, c) + restartLine();
  ASSERT_EQ(firstRound, first.out.substr(0, firstRound.size())) << first.out;
  const std::string again = first.out.substr(firstRound.size());
  for (const std::string& out : {again, second.out}) {
    EXPECT_TRUE(out == rolled || out == waited || out == skipped) << out;
  }
  EXPECT_EQ(1, (again == rolled ? 1 : 0) + (second.out == rolled ? 1 : 0));
  EXPECT_EQ(0u, first.exitCode);
  EXPECT_EQ(0u, second.exitCode);
  // Both Javas that ran last found the new version installed.
  EXPECT_EQ("up-to-date", reportAt(dir.sub("first/report.txt")).values["stage"]);
  EXPECT_EQ("up-to-date", reportAt(dir.sub("second/report.txt")).values["stage"]);
  EXPECT_EQ(kInstalled2, installation());
  EXPECT_FALSE(test::pathExists(base("update")));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(AppStagingE2E, AStagerKilledAtAnyPointLeavesTheInstallationAsItWas) {
  struct Case {
    const char* killAfter;  // the stager's last step
    Tree left;              // what its staging folder holds then
  };
  const Case cases[] = {
      {"folder", {}},
      {"create app.jar", {{"app.jar", ""}}},
      {"half app.jar", {{"app.jar", "ap"}}},
      {"flush app.jar", {{"app.jar", "app 2"}}},
      {"mkdir lib", {{"app.jar", "app 2"}, {"lib/", ""}}},
      {"half lib/new.jar",
       {{"app.jar", "app 2"}, {"lib/", ""}, {"lib/core.jar", "core 2"}, {"lib/new.jar", "ne"}}},
      {"close version", kDownloaded},
      // Killed once the rename is done: the staging is complete, and the next start rolls it.
      {"rename", {}},
  };
  const Conf c = cycleConf();
  const std::string confPath = writeConf(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.killAfter);
    layVersion1();
    const bool renamed = std::string(k.killAfter) == "rename";

    const RunResult killed = launchConf(confPath, stagingEnv(k.killAfter));
    ASSERT_RAN(killed);
    EXPECT_EQ(kKilledStatus, killed.exitCode);
    EXPECT_EQ(skippedAndRan(confPath, c), killed.out);
    EXPECT_EQ(kInstalled1, installation());
    const std::vector<std::string> left = leftovers();
    if (renamed) {
      EXPECT_TRUE(left.empty());
      EXPECT_EQ(kDownloaded, tree(base("update")));
    } else {
      EXPECT_FALSE(test::pathExists(base("update")));
      ASSERT_EQ(1u, left.size());
      EXPECT_EQ(k.left, tree(base(left[0])));
    }

    // The next start: the application stages again, completely, and the restart rolls it; a
    // folder that is not named update stays as it was.
    const RunResult next = launchConf(confPath, stagingEnv());
    ASSERT_RAN(next);
    EXPECT_EQ(0u, next.exitCode);
    EXPECT_EQ(renamed ? rolledAndRanOut(confPath, c)
                      : skippedAndRan(confPath, c) + restartLine() + rolledAndRanOut(confPath, c),
              next.out);
    EXPECT_EQ(kInstalled2, installation());
    EXPECT_FALSE(test::pathExists(base("update")));
    EXPECT_EQ(left, leftovers());
    if (!renamed) {
      EXPECT_EQ(k.left, tree(base(left[0])));
    }
  }
}

}  // namespace
}  // namespace orvan::testing
