#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_java.h"

namespace fake_java {

bool environment(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
}

bool rawCommandLine(std::string&) { return false; }

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

long long standardInputBytes() {
  long long total = 0;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0) return -1;
    if (n == 0) return total;
    total += n;
  }
}

bool isHandleOpen(unsigned long long value) {
  return ::fcntl(static_cast<int>(value), F_GETFD) != -1;
}

bool isNullDevice(unsigned long long value) {
  struct stat handle, null;
  return ::fstat(static_cast<int>(value), &handle) == 0 && ::stat("/dev/null", &null) == 0 &&
         S_ISCHR(handle.st_mode) && handle.st_rdev == null.st_rdev;
}

std::string handleAccess(unsigned long long value) {
  const int flags = ::fcntl(static_cast<int>(value), F_GETFL);
  if (flags == -1) return "";
  switch (flags & O_ACCMODE) {
    case O_RDONLY:
      return "read";
    case O_WRONLY:
      return "write";
    default:
      return "read-write";
  }
}

std::string currentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

void writeStandard(int which, std::string_view text) {
  if (::write(which, text.data(), text.size()) < 0) return;
}

bool writeFile(const std::string& path, const std::string& content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return std::fclose(f) == 0 && ok;
}

bool readFile(const std::string& path, std::string& content) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  content.clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool renamePath(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::pair<std::string, std::string>> signalStates() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, sig] :
       {std::pair{"PIPE", SIGPIPE}, {"INT", SIGINT}, {"QUIT", SIGQUIT}, {"XFSZ", SIGXFSZ}}) {
    struct sigaction action {};
    sigaction(sig, nullptr, &action);
    out.emplace_back(std::string("sig:") + name, action.sa_handler == SIG_DFL   ? "default"
                                                 : action.sa_handler == SIG_IGN ? "ignored"
                                                                                : "handled");
  }
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  std::string blocked;
  for (int sig = 1; sig < 32; ++sig) {
    if (sigismember(&mask, sig)) blocked += (blocked.empty() ? "" : " ") + std::to_string(sig);
  }
  out.emplace_back("sigmask", blocked.empty() ? "empty" : blocked);
  return out;
}

namespace {
int trappedExitCode = 0;
void exitTrapped(int) { ::_exit(trappedExitCode); }
}  // namespace

void awaitInterrupt(const std::string& how, const std::string& readyPath) {
  if (how.rfind("exit:", 0) == 0) {
    trappedExitCode = std::atoi(how.c_str() + 5);
    struct sigaction action {};
    action.sa_handler = exitTrapped;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGQUIT, &action, nullptr);
  }
  writeFile(readyPath, "");
  // Bounded: a signal that never comes ends the wait through SIGALRM.
  ::alarm(30);
  for (;;) ::pause();
}

void crash() {
  std::signal(SIGSEGV, SIG_DFL);
  std::raise(SIGSEGV);
  std::abort();
}

void exitWith(std::uint32_t code) { std::_Exit(static_cast<int>(code & 0xFF)); }

bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool makeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

std::vector<std::pair<std::string, bool>> listDirectory(const std::string& path) {
  std::vector<std::pair<std::string, bool>> out;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    const bool isDir = ::lstat((path + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    out.emplace_back(name, isDir);
  }
  ::closedir(dir);
  return out;
}

long long createNewFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
}

bool writeBytes(long long file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(file), bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool flushFile(long long file) { return ::fsync(static_cast<int>(file)) == 0; }

bool closeFile(long long file) { return ::close(static_cast<int>(file)) == 0; }

bool renameDirectory(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

void killed() {
  ::kill(::getpid(), SIGKILL);
  std::_Exit(137);
}

}  // namespace fake_java
