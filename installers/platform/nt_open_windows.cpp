#include "platform/nt_open_windows.h"

#include <winternl.h>

#include "platform/faults.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

namespace {

constexpr std::uint32_t kStatusObjectNameInvalid = 0xC0000033;

// The object-namespace name of sys: \??\ and the verbatim form of its full path.
std::wstring objectName(const std::wstring& sys) {
  const std::string path = toUtf8(sys);
  std::string name = ntObjectPath(path);
  if (name.empty()) name = ntObjectPath(verbatimPath(fullPath(path)));
  return toWide(name);
}

}  // namespace

std::uint32_t ntOpen(const std::wstring& sys, ACCESS_MASK access, ULONG share, ULONG options,
                     HANDLE& out) {
  std::wstring name = objectName(sys);
  // A UNICODE_STRING counts bytes in 16 bits.
  if (name.empty() || name.size() > 0x7FFF) return kStatusObjectNameInvalid;
  UNICODE_STRING text;
  text.Buffer = name.data();
  text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  const NTSTATUS status = NtOpenFile(&h, access, &attributes, &io, share, options);
  if (status < 0) return static_cast<std::uint32_t>(status);
  out = h;
  return 0;
}

DWORD win32Error(std::uint32_t ntStatus) {
  return RtlNtStatusToDosError(static_cast<NTSTATUS>(ntStatus));
}

std::uint32_t entryStatus(const std::wstring& sys) {
  if (test_seam::entryNtStatus != 0) return test_seam::entryNtStatus;
  HANDLE h = nullptr;
  const std::uint32_t status = ntOpen(sys, FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      kNtBackupIntent | kNtOpenReparsePoint, h);
  if (status == 0) CloseHandle(h);
  return status;
}

}  // namespace orvan::platform
