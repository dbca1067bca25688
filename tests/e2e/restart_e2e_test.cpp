// The real launcher starting the fake Java again when it ends with update.restartExitCode: each
// round reads the configuration again and rolls what the Java before staged, the bound ends a
// Java that asks again and again at once, and every other end is the launcher's as before.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#endif

#include "e2e_fixture.h"
#include "platform/process.h"
#include "quote.h"

namespace orvan::testing {
namespace {

class RestartE2E : public StagedUpdateTest {
 protected:
  // A rounds file for the fake Java: one line per run, an exit code and the paths it renames.
  std::string writeRounds(const std::vector<std::vector<std::string>>& rounds) {
    std::string text;
    for (const std::vector<std::string>& fields : rounds) {
      for (size_t i = 0; i < fields.size(); ++i) text += (i ? "\t" : "") + fields[i];
      text += "\n";
    }
    const std::string path = dir.sub("rounds.txt");
    test::writeFile(path, text);
    return path;
  }

  // Files laid out under dir/rel, as an updater prepares them before it moves them into place.
  std::string prepare(const std::string& rel,
                      const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, content] : files) {
      const std::string path = dir.sub(rel + "/" + name);
      test::makeDirs(utf8Path(fsPath(path).parent_path()));
      test::writeFile(path, content);
    }
    return dir.sub(rel);
  }

  static std::string ranOut(const Conf& c) { return runLine(c) + "[java out]\n"; }
  std::string skipLine() const {
    return "update directory " + staged() + " doesn't exist. skip update\n";
  }
};

// What each round's Java got besides its command line and what it was shown: the same standard
// input, environment, directory, handles and (POSIX) signals every time.
void expectSameSurroundings(Report first, Report second) {
  for (const char* differs : {"show", "cmdline"}) {
    first.values.erase(differs);
    second.values.erase(differs);
  }
  EXPECT_EQ(first.values, second.values);
  EXPECT_EQ("0", second.values["stdin"]);
  EXPECT_EQ("closed", second.values["probe"]);
  EXPECT_EQ("=marked", second.values["env:FAKE_JAVA_MARKER"]);
#ifndef _WIN32
  for (const char* key : {"sig:PIPE", "sig:INT", "sig:QUIT"}) {
    EXPECT_EQ("default", second.values[key]) << key;
  }
  EXPECT_EQ("empty", second.values["sigmask"]);
#endif
}

TEST_F(RestartE2E, UpdateStagedByJavaIsRolledAndTheNextRoundSeesIt) {
  lay({{"app.jar", "v1"}, {"lib/core.jar", "core"}});
  const std::string prepared =
      prepare("prepared", {{"app.jar", "v2"}, {"lib/plugin.jar", "plugin"}});
  Conf first = rollConf(true);
  first.restartExitCode = 3;
  first.applicationArguments = {"--round", "1"};
  const std::string confPath = writeConf(first);
  // The first Java also changes the configuration, which the second round must read.
  Conf second = first;
  second.applicationArguments = {"--round", "two words"};
  const std::string nextConf = writeConf(second, "next.yaml");
  const std::string firstReport = dir.sub("report-1.txt");
  const std::string rounds = writeRounds(
      {{"3", reportPath(), firstReport, prepared, base("update"), nextConf, confPath}, {"7"}});
  RunOptions o;
  o.args = {confPath};
  o.env = {{"FAKE_JAVA_ROUNDS", rounds},
           {"FAKE_JAVA_SHOW", base("app.jar")},
           {"FAKE_JAVA_MARKER", "marked"}};
  o.stdinText = "input that Java must not get";
  o.probeHandle = true;
  RunResult r = launch(o);
  ASSERT_RAN(r);
  EXPECT_EQ(7u, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\n" + skipLine() + ranOut(first) +
                "\nrestart requested with exit code 3\n" + rolledAndRanOut(confPath, second),
            r.out);
  EXPECT_EQ("[java err]\n[java err]\n", r.err);
  EXPECT_FALSE(test::pathExists(base("update")));
  EXPECT_EQ("v2", test::readFile(base("app.jar")));
  EXPECT_EQ("plugin", test::readFile(base("lib/plugin.jar")));
  EXPECT_EQ("core", test::readFile(base("lib/core.jar")));

  Report one = reportAt(firstReport);
  Report two = report();
  ASSERT_TRUE(one.present);
  ASSERT_TRUE(two.present);
  EXPECT_EQ("v1", one.values["show"]);
  EXPECT_EQ("v2", two.values["show"]);
  ASSERT_EQ(8u, two.args.size());
  EXPECT_EQ("1", one.args.back());
  EXPECT_EQ("two words", two.args.back());
  expectSameSurroundings(one, two);
  EXPECT_EQ("", test::readFile(rounds));
}

TEST_F(RestartE2E, EachRoundFollowsTheConfigurationItReads) {
  // What the first Java leaves as the configuration, and how the second round then ends.
  struct Case {
    const char* name;
    std::string next;  // the configuration of the second round
    std::string secondRound;
    std::uint32_t status;
  };
  test::makeDirs(base());
  Conf first = rollConf(true);
  first.restartExitCode = 3;
  Conf withoutKey = first;
  withoutKey.restartExitCode = 0;
  Conf otherCode = first;
  otherCode.restartExitCode = 4;
  const std::string confPath = dir.sub("launcher.yaml");
  const std::string head = "read conf " + confPath + "\n";
  const Case cases[] = {
      {"the key removed: the code is Java's own", confYaml(withoutKey),
       head + skipLine() + ranOut(withoutKey), 3},
      {"another code: 3 no longer asks", confYaml(otherCode), head + skipLine() + ranOut(otherCode),
       3},
      {"a configuration that fails to decode", "update: yes\n",
       head + "in file " + quoteText(confPath) +
           ": yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `yes` into UpdateConf\n",
       kStatusMinusOne},
      {"a configuration that is gone", "", head + "open " + confPath + ": ", kStatusMinusOne},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetReport();
    writeConf(first);
    std::vector<std::string> round = {"3"};
    const std::string next = dir.sub("next.yaml");
    if (!k.next.empty()) {
      test::writeFile(next, k.next);
      round.insert(round.end(), {next, confPath});
    } else {
      round.insert(round.end(), {confPath, dir.sub("moved-away.yaml")});
    }
    RunResult r = launchConf(confPath, {{"FAKE_JAVA_ROUNDS", writeRounds({round, {"3"}})}});
    ASSERT_RAN(r);
    EXPECT_EQ(k.status, r.exitCode);
    const std::string firstRound =
        head + skipLine() + ranOut(first) + "\nrestart requested with exit code 3\n";
    if (k.next.empty()) {
      // The system's own description of a missing file follows.
      EXPECT_EQ(firstRound + k.secondRound,
                r.out.substr(0, firstRound.size() + k.secondRound.size()));
    } else {
      EXPECT_EQ(firstRound + k.secondRound, r.out);
    }
  }
}

TEST_F(RestartE2E, RollFailureInALaterRoundEndsAsAtAFirstStart) {
  // The first Java stages a file where the staged directory belongs.
  test::makeDirs(base());
  const std::string notADirectory = dir.sub("not-a-directory");
  test::writeFile(notADirectory, "a file");
  Conf c = rollConf(true);
  c.restartExitCode = 3;
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(
      confPath,
      {{"FAKE_JAVA_ROUNDS",
        writeRounds({{"3", reportPath(), dir.sub("report-1.txt"), notADirectory, base("update")},
                     {"7"}})}});
  ASSERT_RAN(r);
  EXPECT_EQ(kStatusMinusOne, r.exitCode);
  EXPECT_EQ("read conf " + confPath + "\n" + skipLine() + ranOut(c) +
                "\nrestart requested with exit code 3\n" + rollHead(confPath) +
                "update roll error source is not a directory\n",
            r.out);
  EXPECT_TRUE(reportAt(dir.sub("report-1.txt")).present);
  EXPECT_FALSE(report().present) << "the second Java was started";
}

TEST_F(RestartE2E, JavaThatAlwaysAsksStopsAtTheBound) {
  Conf c = baseConf();
  c.restartExitCode = 42;
  const std::string confPath = writeConf(c);
  RunResult r = launchConf(confPath, {{"FAKE_JAVA_EXIT", "42"}});
  ASSERT_RAN(r);
  EXPECT_EQ(42u, r.exitCode);
  const std::string round = expectedHead(confPath, c) + "[java out]\n";
  std::string want;
  for (int i = 1; i <= 5; ++i) {
    want += round + (i < 5 ? "\nrestart requested with exit code 42\n" : "");
  }
  want +=
      "\nrestart stopped: java asked for a restart 5 times in a row, each within 10 seconds "
      "of its start\n";
  EXPECT_EQ(want, r.out);
  EXPECT_EQ("[java err]\n[java err]\n[java err]\n[java err]\n[java err]\n", r.err);
}

TEST_F(RestartE2E, OtherEndsAreTheLaunchersOwnAtOnce) {
  struct Case {
    const char* name;
    int restartExitCode;
    EnvChanges env;
    std::uint32_t status;
  } cases[] = {
      {"no key, Java ends with 3", 0, {{"FAKE_JAVA_EXIT", "3"}}, 3},
      {"another code", 3, {{"FAKE_JAVA_EXIT", "4"}}, 4},
      {"success", 3, {}, 0},
#ifdef _WIN32
      // All 32 bits pass on Windows: a code whose low byte is the restart code is another one.
      {"a larger code with the same low byte", 3, {{"FAKE_JAVA_EXIT", "0x103"}}, 0x103},
#else
      // Killed by SIGSEGV, Java's status reads 128 + 11, which is the code here, but no exit of
      // its own asked for a restart.
      {"a signal's status that reads as the code",
       128 + SIGSEGV,
       {{"FAKE_JAVA_CRASH", "1"}},
       128 + SIGSEGV},
#endif
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Conf c = baseConf();
    c.restartExitCode = k.restartExitCode;
    const std::string confPath = writeConf(c);
    RunResult r = launchConf(confPath, k.env);
    ASSERT_RAN(r);
    EXPECT_EQ(k.status, r.exitCode);
    EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", r.out);
  }
}

// A variable of this process's environment, which a child started in-process inherits, for as
// long as the object lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) { set(value); }
  ~ScopedVariable() { set(nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value : "");
#else
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }
  const char* name_;
};

// The bound's end-to-end cases use a Java that ends at once; that a longer run is measured as
// one is shown here, on the child process itself, without a run of the bound's length.
TEST(ProgramEndE2E, TellsHowLongTheChildRanAndHowItEnded) {
  using std::chrono::milliseconds;
  const ScopedVariable sleep("FAKE_JAVA_SLEEP_MS", "300");
  const ScopedVariable exitCode("FAKE_JAVA_EXIT", "5");
  const TempDir dir;
  const std::string reportFile = dir.sub("report.txt");
  const ScopedVariable report("FAKE_JAVA_REPORT", reportFile.c_str());
  platform::ProgramEnd end;
  const auto before = std::chrono::steady_clock::now();
  ASSERT_EQ("", platform::runProgram(fakeJava(), fakeJava(), {}, end).text());
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(5u, end.exitCode);
  EXPECT_TRUE(end.exited);
  // The Windows tick count moves in steps of 10 to 16 ms.
  EXPECT_GE(end.ran, milliseconds(300 - 16));
  EXPECT_LE(end.ran, took + milliseconds(16));
}

}  // namespace
}  // namespace orvan::testing
