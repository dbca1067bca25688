/*
 * Opens an existing file for reading and writing with share mode 0 until destruction; a failed
 * open leaves handle_ null, so held() is false.
 */
#include <windows.h>

#include "exclusive_file.h"
#include "platform/wide_windows.h"

namespace orvan::testing {

ExclusiveFile::ExclusiveFile(const std::string& path) {
  HANDLE h = CreateFileW(platform::toWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) handle_ = h;
}

ExclusiveFile::~ExclusiveFile() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

}  // namespace orvan::testing
