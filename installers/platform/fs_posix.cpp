// File-system services on POSIX.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fs.h"

namespace orvan::platform {

namespace {

Error sysError(std::string_view op, std::string_view path, int code) {
  return pathError(op, path, std::strerror(code),
                   code == ENOENT ? ErrorKind::NotExist : ErrorKind::Other);
}

}  // namespace

Error readWholeFile(std::string_view path, std::string& out) {
  const std::string p(path);
  int fd;
  do fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return sysError("open", path, errno);
  std::string data;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return sysError("read", path, code);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  out = std::move(data);
  return {};
}

}  // namespace orvan::platform
