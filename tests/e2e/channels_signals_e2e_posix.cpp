// The real launcher under hostile standard output and signals (POSIX): an output that fails or
// raises SIGPIPE does not keep Java from starting, Java gets the signals the launcher changed
// back at their default and an empty mask, and a Ctrl+C that reaches the whole process group
// leaves the launcher to pass on what Java ends with.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

extern char** environ;

namespace orvan::testing {
namespace {

enum class Output { Closed, FullDevice, PipeWithoutReader, File };

class ChannelsSignalsE2E : public LauncherTest {
 protected:
  // Starts the launcher on confPath with its standard output as given, SIGPIPE, SIGINT, SIGQUIT
  // and SIGXFSZ at their default, `blocked` in its signal mask, optionally in a process group of
  // its own, its standard error a file or closed. env is added to the test's environment.
  // Returns the pid, or -1 (with a failure).
  pid_t start(const std::string& confPath, Output output, const std::vector<std::string>& env,
              const std::vector<int>& blocked, bool ownGroup, bool errorClosed = false) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
    entries.push_back("FAKE_JAVA_REPORT=" + reportPath());
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ORVAN_LAUNCHER_PATH;
    std::string conf = confPath;
    char* argv[] = {program.data(), conf.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string outPath = dir.sub("stdout.txt");
    int pipeEnds[2] = {-1, -1};
    switch (output) {
      case Output::Closed:
        posix_spawn_file_actions_addclose(&actions, 1);
        break;
      case Output::FullDevice:
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
        break;
      case Output::PipeWithoutReader:
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe: " << std::strerror(errno);
        ::close(pipeEnds[0]);  // the reader is gone before the launcher writes anything
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        break;
      case Output::File:
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0666);
        break;
    }
    if (errorClosed) {
      posix_spawn_file_actions_addclose(&actions, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, dir.sub("stderr.txt").c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, mask;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGXFSZ}) sigaddset(&defaults, sig);
    sigemptyset(&mask);
    for (int sig : blocked) sigaddset(&mask, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                              (ownGroup ? POSIX_SPAWN_SETPGROUP : 0));
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    if (rc != 0) {
      ADD_FAILURE() << "posix_spawn: " << std::strerror(rc);
      return -1;
    }
    return pid;
  }

  // The exit status (128 + N for signal N), or -1 if it has not ended within 30 s.
  static int waitFor(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    for (;;) {
      const pid_t got = ::waitpid(pid, &status, WNOHANG);
      if (got == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static void expectPristineSignals(Report& rep) {
    for (const char* key : {"sig:PIPE", "sig:INT", "sig:QUIT", "sig:XFSZ"}) {
      EXPECT_EQ("default", rep.values[key]) << key;
    }
    EXPECT_EQ("empty", rep.values["sigmask"]);
  }
};

TEST_F(ChannelsSignalsE2E, OutputThatFailsStillStartsJavaAndPassesItsCode) {
  struct Case {
    const char* name;
    Output output;
    int want;
  } cases[] = {
      {"closed", Output::Closed, 9},
      {"the full device", Output::FullDevice, 9},
      // Java's own first write meets SIGPIPE at its default, as when it is started directly,
      // and the launcher passes that end on.
      {"a pipe whose reader has exited, SIGPIPE at its default", Output::PipeWithoutReader,
       128 + SIGPIPE},
  };
  Conf c = baseConf();
  c.applicationArguments = {"--profile", "a b"};
  const std::string confPath = writeConf(c);
  const std::vector<std::string> want = {c.javaExecutable,
                                         "-jar",
                                         "boot.jar",
                                         c.baseDir,
                                         "https://platform.example/update",
                                         "https://app.example/update",
                                         "--profile",
                                         "a b"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetReport();
    // Started with signals blocked, which Java must not inherit.
    // Descriptor 1 is open in Java in every case: a closed one is filled with /dev/null, so that
    // no file opened later takes its number and gets what is written to standard output.
    const pid_t pid = start(confPath, k.output, {"FAKE_JAVA_EXIT=9", "FAKE_JAVA_PROBE_HANDLE=1"},
                            {SIGINT, SIGUSR1}, false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(k.want, waitFor(pid));
    Report rep = report();
    ASSERT_TRUE(rep.present) << "Java was not started";
    EXPECT_EQ(want, rep.args);
    EXPECT_EQ("open", rep.values["probe"]);
    expectPristineSignals(rep);
  }
}

// A standard channel the launcher was started without reaches Java open on the null device, so
// that no file Java opens takes its number and receives what is written to it.
TEST_F(ChannelsSignalsE2E, ClosedStandardChannelIsTheNullDeviceInJava) {
  struct Case {
    const char* name;
    Output output;
    bool errorClosed;
    const char* probe;  // FAKE_JAVA_PROBE_HANDLE: the channel that was closed
  } cases[] = {
      {"standard output", Output::Closed, false, "1"},
      {"standard error", Output::File, true, "2"},
  };
  const Conf c = baseConf();
  const std::string confPath = writeConf(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetReport();
    const pid_t pid = start(confPath, k.output,
                            {"FAKE_JAVA_EXIT=7", std::string("FAKE_JAVA_PROBE_HANDLE=") + k.probe},
                            {}, false, k.errorClosed);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(7, waitFor(pid));
    Report rep = report();
    ASSERT_TRUE(rep.present) << "Java was not started";
    EXPECT_EQ("open", rep.values["probe"]);
    EXPECT_EQ("yes", rep.values["probe-null"]);
    EXPECT_EQ("write", rep.values["probe-access"]) << "an output that Java can write to";
    if (k.output == Output::File) {
      EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", test::readFile(dir.sub("stdout.txt")));
    }
  }
}

TEST_F(ChannelsSignalsE2E, InterruptToTheProcessGroupEndsAsJavaEnds) {
  struct Case {
    const char* name;
    int sig;
    const char* java;  // FAKE_JAVA_AWAIT_INTERRUPT
    int want;
  } cases[] = {
      {"SIGINT, which Java traps and ends with 42", SIGINT, "exit:42", 42},
      {"SIGINT, at its default in Java", SIGINT, "default", 128 + SIGINT},
      {"SIGQUIT, which Java traps and ends with 42", SIGQUIT, "exit:42", 42},
      {"SIGQUIT, at its default in Java", SIGQUIT, "default", 128 + SIGQUIT},
  };
  // A Java ended by SIGQUIT would otherwise leave a core file.
  const rlimit noCore{0, 0};
  ASSERT_EQ(0, ::setrlimit(RLIMIT_CORE, &noCore));
  const Conf c = baseConf();
  const std::string confPath = writeConf(c);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    forgetReport();
    const std::string waiting = reportPath() + ".waiting";
    std::remove(waiting.c_str());
    const pid_t pid = start(confPath, Output::File,
                            {std::string("FAKE_JAVA_AWAIT_INTERRUPT=") + k.java}, {}, true);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 2000 && !test::pathExists(waiting); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(test::pathExists(waiting)) << "Java did not get ready";
    // As a terminal does with Ctrl+C: the signal goes to every process of the group.
    ASSERT_EQ(0, ::kill(-pid, k.sig));
    EXPECT_EQ(k.want, waitFor(pid));
    EXPECT_EQ(expectedHead(confPath, c) + "[java out]\n", test::readFile(dir.sub("stdout.txt")));
    Report rep = report();
    ASSERT_TRUE(rep.present);
    expectPristineSignals(rep);
  }
}

}  // namespace
}  // namespace orvan::testing
