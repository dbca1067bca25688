#pragma once

// What the Windows file-system files share: the error and fault helpers, the system calls that
// open, delete and remove entries and the forms of them that wait out another program's brief
// lock, the system form of a walk's paths and its listing, and the create that Dir uses too.
// Windows platform files only.

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/transient_windows.h"
#include "winpath.h"

namespace orvan::platform::detail {

[[nodiscard]] Error sysError(std::string_view op, std::string_view path, DWORD code);

bool isMissing(DWORD code);

// The armed fault for this call, if any; one that kills ends the process here.
const FsFault* hit(FsCall call, std::string_view path);

// The injected failure for this call, as a Win32 error code, or 0.
DWORD injected(FsCall call, std::string_view path);

// The only places that open, delete and remove entries: every CreateFileW, DeleteFileW and
// RemoveDirectoryW of the file-system files goes through them (deletePath and
// removeDirectoryPath only through removeRetrying).
HANDLE openPath(const std::wstring& sys, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// Makes open() (one system open of sys, giving a handle) through another program's brief lock
// (transient_lock.h); when faulted, the Open fault for shown stands in for the call at each try
// it hits. kind is Open, or Overwrite for the longer schedule. 0 or the Win32 error code.
template <class Open>
DWORD retryOpen(std::string_view shown, bool faulted, const std::wstring& sys, HANDLE& out,
                Open&& open, RetriedCall kind = RetriedCall::Open) {
  out = INVALID_HANDLE_VALUE;
  return retryTransient(kind, [&]() -> TryFailure {
    if (const DWORD code = faulted ? injected(FsCall::Open, shown) : 0) return failureOn(sys, code);
    out = open();
    return out != INVALID_HANDLE_VALUE ? TryFailure{} : lastFailure(sys);
  });
}

// openPath through another program's brief lock, as retryOpen.
DWORD openRetrying(std::string_view shown, bool faulted, const std::wstring& sys, DWORD access,
                   DWORD share, DWORD disposition, DWORD flags, HANDLE& out);

// Removes the entry itself through another program's brief lock: a directory, a directory link
// or junction with RemoveDirectoryW, which removes the link itself; anything else with
// DeleteFileW, which does not touch a link's target either. When faulted, the Remove fault for
// shown stands in for the call at each try it hits. 0 or the Win32 error code.
DWORD removeRetrying(std::string_view shown, bool faulted, const std::wstring& sys,
                     DWORD attributes, RetriedCall kind);

// The \\?\ form of a walk's root, computed once: the names the walk appends are then taken
// literally, never passed through the path rules again.
std::wstring walkRoot(std::string_view path);

// A walk's child: a \\?\ parent and a listed name, joined with exactly one backslash.
std::wstring childPath(const std::wstring& parent, std::wstring_view name);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Attributes that SetFileInformationByHandle accepts back.
static_assert(kSettableAttributes ==
              (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
               FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY));
static_assert(kAttrNormal == FILE_ATTRIBUTE_NORMAL);

std::uint32_t permFromAttributes(DWORD attributes);

// One entry of a listing, as FindFirstFileExW describes the entry itself.
struct FoundEntry {
  std::string name;
  std::wstring systemName;
  DWORD attributes = 0;
  DWORD reparseTag = 0;
};

// Lists the entries of the directory sys (shown as path) without following links; "open" and
// "readdir" errors.
[[nodiscard]] Error listEntries(std::string_view path, const std::wstring& sys,
                                std::vector<FoundEntry>& out);

// Opens the entry itself: a directory as well as a file, and a link or junction as itself.
constexpr DWORD kOwnEntry = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// openPinned through another program's brief lock, as retryOpen.
DWORD openPinnedRetrying(std::string_view shown, bool faulted, const std::wstring& sys,
                         DWORD access, DWORD flags, HANDLE& out);

// The entry's own attributes, reparse tag and number of names (hard links), links not
// followed; false when they cannot be read.
bool ownAttributes(const std::wstring& sys, FILE_ATTRIBUTE_TAG_INFO& info, DWORD& links);

// File::createTruncate for the system path sys, shown as path.
[[nodiscard]] Error createAt(std::string_view path, const std::wstring& sys, HANDLE& out);

}  // namespace orvan::platform::detail
