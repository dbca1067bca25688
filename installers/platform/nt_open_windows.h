#pragma once

// The native open (NtOpenFile), for what only its NT status tells: that an entry's delete is
// pending (the Win32 calls say "access denied" for it as for a missing right), and that a
// directory open met a file. Windows platform files only.

#include <windows.h>

#include <cstdint>
#include <string>

namespace orvan::platform {

// NtOpenFile's options as the lock and the look below use them.
inline constexpr ULONG kNtDirectoryFile = 0x00000001;     // FILE_DIRECTORY_FILE
inline constexpr ULONG kNtBackupIntent = 0x00004000;      // FILE_OPEN_FOR_BACKUP_INTENT
inline constexpr ULONG kNtOpenReparsePoint = 0x00200000;  // FILE_OPEN_REPARSE_POINT

// Opens the existing entry at the system path sys (a plain path, relative or full, or a
// \\?\ one, as systemPath and the walk give them) with NtOpenFile, names compared without
// regard to case as CreateFileW compares them; the handle is not inheritable. Returns the NT
// status: 0 with the handle in out, or the failure with out left alone.
std::uint32_t ntOpen(const std::wstring& sys, ACCESS_MASK access, ULONG share, ULONG options,
                     HANDLE& out);

// The Win32 error code for an NT status (RtlNtStatusToDosError).
DWORD win32Error(std::uint32_t ntStatus);

// The NT status of a look at the entry sys itself (its attributes, shared with everyone, links
// not followed): STATUS_DELETE_PENDING while its delete is pending, which a Win32 call that
// failed on it with access denied does not tell. A test build can stand in for it
// (platform/faults.h), since Wine never reports a pending delete.
std::uint32_t entryStatus(const std::wstring& sys);

}  // namespace orvan::platform
