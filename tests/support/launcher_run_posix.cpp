#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "launcher_run.h"

extern char** environ;

namespace orvan::testing {

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lowest number that is not a standard channel: the one a slip in closing "everything from
// 3 up" would leave open.
constexpr int kProbeDescriptor = 3;

}  // namespace

std::string systemPath(const std::string& buildPath) { return buildPath; }

RunResult runProgram(const std::string& program, const RunOptions& o) {
  RunResult result;
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  if (o.probeHandle) env["FAKE_JAVA_PROBE_HANDLE"] = std::to_string(kProbeDescriptor);
  for (const auto& [name, value] : o.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : entries) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> words = {program};
  words.insert(words.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const std::string outPath = o.captureDir + "/stdout.txt";
  const std::string errPath = o.captureDir + "/stderr.txt";
  const std::string inPath = o.captureDir + "/stdin.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (o.noStdHandles) {
    for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
  } else {
    if (!o.stdinText.empty()) std::ofstream(inPath, std::ios::binary) << o.stdinText;
    posix_spawn_file_actions_addopen(
        &actions, 0, o.stdinText.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
  }
  int probe = -1;
  if (o.probeHandle) {
    // Held far from kProbeDescriptor: a dup2 onto its own number would keep close-on-exec.
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    probe = opened >= 0 ? ::fcntl(opened, F_DUPFD_CLOEXEC, 100) : -1;
    if (opened >= 0) ::close(opened);
    // dup2 in the child leaves the copy without close-on-exec: the launcher really holds it.
    posix_spawn_file_actions_adddup2(&actions, probe, kProbeDescriptor);
  }
  if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (probe >= 0) ::close(probe);
  if (rc != 0) {
    result.failure = std::string("posix_spawn: ") + std::strerror(rc);
    return result;
  }
  int status = 0;
  for (int waited = 0;; ++waited) {
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) {
      result.failure = std::string("waitpid: ") + std::strerror(errno);
      return result;
    }
    if (waited > 60 * 200) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.failure = "did not end within 60 s";
      return result;
    }
    timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  if (WIFEXITED(status)) {
    result.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    result.exitCode = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  }
  if (!o.noStdHandles) {
    result.out = readAll(outPath);
    result.err = readAll(errPath);
  }
  return result;
}

}  // namespace orvan::testing
