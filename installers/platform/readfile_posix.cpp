// File-system services on POSIX: the configuration read, a whole regular file into memory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_posix.h"

namespace orvan::platform {

using namespace detail;

Error readWholeFile(std::string_view path, ByteBuffer& out) {
  if (int code = injected(FsCall::Open, path)) return sysError("open", path, code);
  const std::string p(path);
  // O_NONBLOCK: opening a FIFO that has no writer would otherwise wait for one forever.
  int fd;
  do fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return sysError("open", path, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return sysError("read", path, errno);
  // A device such as /dev/zero or a pipe has no end to read up to.
  if (!S_ISREG(st.st_mode)) return pathError("read", path, "not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  ByteBuffer data;
  if (size > PTRDIFF_MAX || !data.allocate(static_cast<std::size_t>(size))) {
    return sysError("read", path, ENOMEM);
  }
  std::size_t got = 0;
  while (got < data.size()) {
    int code = injected(FsCall::Read, path);
    const std::size_t chunk = std::min<std::size_t>(data.size() - got, kReadChunk);
    const ssize_t n = code != 0 ? -1 : ::read(fd, data.data() + got, chunk);
    if (n < 0 && code == 0 && errno == EINTR) continue;
    if (n < 0) return sysError("read", path, code != 0 ? code : errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.shrink(got);
  out = std::move(data);
  return {};
}

}  // namespace orvan::platform
