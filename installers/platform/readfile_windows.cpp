// File-system services on Windows: the configuration read, a whole regular file into memory.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_windows.h"
#include "platform/handle_windows.h"
#include "platform/wide_windows.h"

namespace orvan::platform {

using namespace detail;

Error readWholeFile(std::string_view path, ByteBuffer& out) {
  if (DWORD code = injected(FsCall::Open, path)) return sysError("open", path, code);
  // Backup semantics let a directory open too, so that it is refused below like any other
  // object that is not a file, instead of failing as "access denied".
  OwnedHandle h(openPath(systemPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS));
  if (!h.valid()) return sysError("open", path, GetLastError());
  // A device (NUL, CON, a serial port) or a pipe has no end to read up to.
  FILE_STANDARD_INFO info{};
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return pathError("read", path, "not a regular file");
  if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &info, sizeof info)) {
    return sysError("read", path, GetLastError());
  }
  if (info.Directory) return pathError("read", path, "not a regular file");
  const auto size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  ByteBuffer data;
  if (size > PTRDIFF_MAX || !data.allocate(static_cast<std::size_t>(size))) {
    return sysError("read", path, ERROR_NOT_ENOUGH_MEMORY);
  }
  std::size_t got = 0;
  while (got < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - got, kReadChunk));
    DWORD n = 0;
    DWORD code = injected(FsCall::Read, path);
    if (code != 0 || !ReadFile(h.get(), data.data() + got, chunk, &n, nullptr)) {
      return sysError("read", path, code != 0 ? code : GetLastError());
    }
    if (n == 0) break;
    got += n;
  }
  data.shrink(got);
  out = std::move(data);
  return {};
}

}  // namespace orvan::platform
