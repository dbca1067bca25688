// Starting the application on POSIX: posix_spawn with stdin from /dev/null, the launcher's own
// stdout and stderr, its environment, no other descriptors, and the signal dispositions and mask
// the launcher found.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "exe_lookup.h"
#include "platform/process.h"
#include "platform/signals_posix.h"

extern char** environ;

namespace orvan::platform {

namespace {

bool isProgramFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnFileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  bool ok_ = false;
};

// The child's signals: each one the launcher changed goes back to its default, and nothing is
// blocked, whatever mask the launcher inherited (a blocked SIGINT would make Java deaf to it).
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ok_ = posix_spawnattr_init(&attributes_) == 0;
    if (!ok_) return;
    sigset_t none;
    sigemptyset(&none);
    const sigset_t changed = changedSignals();
    rc_ = posix_spawnattr_setsigdefault(&attributes_, &changed);
    if (rc_ == 0) rc_ = posix_spawnattr_setsigmask(&attributes_, &none);
    if (rc_ == 0) {
      rc_ = posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
  }
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  // 0 when ready, else the error number.
  int status() const { return ok_ ? rc_ : ENOMEM; }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
  bool ok_ = false;
  int rc_ = 0;
};

}  // namespace

Error findProgram(const std::string& name, std::string& file) {
  const char* path = std::getenv("PATH");
  return lookupPosixProgram(name, path ? path : "", FileProbe{isProgramFile, sameFile}, file);
}

Error runProgram(const std::string& file, const std::string& name,
                 const std::vector<std::string>& args, ProgramEnd& end) {
  SpawnFileActions actions;
  if (!actions.ok()) return pathError("start", name, std::strerror(ENOMEM));
  // Descriptors 1 and 2 stay as they are: the child writes where the launcher writes. Anything
  // from 3 up, whoever opened it, is closed in the child.
  int rc = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
  if (rc != 0) return pathError("start", name, std::strerror(rc));

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Ignored from before the start, so that a Ctrl+C just after it cannot end the launcher alone.
  InterruptsIgnored interrupts;
  SpawnAttributes attributes;
  if (int code = attributes.status()) return pathError("start", name, std::strerror(code));
  pid_t pid = 0;
  const auto started = std::chrono::steady_clock::now();
  rc = posix_spawn(&pid, file.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) return pathError("start", name, std::strerror(rc));

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return pathError("wait", name, std::strerror(errno));
  }
  end.ran = std::chrono::steady_clock::now() - started;
  end.exited = WIFEXITED(status);
  if (WIFEXITED(status)) {
    end.exitCode = static_cast<std::uint32_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    end.exitCode = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  } else {
    return pathError("wait", name, "unexpected wait status " + std::to_string(status));
  }
  return {};
}

}  // namespace orvan::platform
