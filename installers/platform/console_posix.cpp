#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"

namespace orvan::platform {

std::vector<std::string> commandLineArgs(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::string programPath(const std::vector<std::string>& args) {
  return args.empty() ? std::string() : args.front();
}

void suppressErrorDialogs() {}

void writeOut(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void fillClosedStandardChannels() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free number, which is fd itself here.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

void exitProcess(std::uint32_t status) { std::_Exit(static_cast<int>(status & 0xFF)); }

}  // namespace orvan::platform
