// File-system services on Windows, through the wide APIs.

#include <windows.h>

#include "platform/fs.h"
#include "platform/wide_windows.h"

namespace orvan::platform {

namespace {

Error sysError(std::string_view op, std::string_view path, DWORD code) {
  const bool missing =
      code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
  return pathError(op, path, systemMessage(code), missing ? ErrorKind::NotExist : ErrorKind::Other);
}

}  // namespace

Error readWholeFile(std::string_view path, std::string& out) {
  HANDLE h = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sysError("open", path, GetLastError());
  std::string data;
  LARGE_INTEGER size;
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0)
    data.reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(h);
      return sysError("read", path, code);
    }
    if (got == 0) break;
    data.append(buffer, got);
  }
  CloseHandle(h);
  out = std::move(data);
  return {};
}

}  // namespace orvan::platform
