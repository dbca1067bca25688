#pragma once

// Trying a Windows file-system call again while another program's brief lock fails it (the
// rules are in transient_lock.h). Windows platform files only.

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/nt_open_windows.h"
#include "transient_lock.h"

namespace orvan::platform {

static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorLockViolation == ERROR_LOCK_VIOLATION);
static_assert(kErrorDirNotEmpty == ERROR_DIR_NOT_EMPTY);
static_assert(kErrorDeletePending == ERROR_DELETE_PENDING);

// How one try of a call failed: a Win32 error code (0: it succeeded) and the NT status that
// tells what a denied access means (0 when it was not asked for).
struct TryFailure {
  DWORD code = 0;
  std::uint32_t ntStatus = 0;
};

// A failure with the Win32 code code of a call on the entry sys: for access denied, the status
// of a look at the entry itself (entryStatus), which says whether its delete is pending.
inline TryFailure failureOn(const std::wstring& sys, DWORD code) {
  return {code, code == ERROR_ACCESS_DENIED ? entryStatus(sys) : 0};
}

// The failure of the system call on sys just made; read it before anything else calls the
// system.
inline TryFailure lastFailure(const std::wstring& sys) { return failureOn(sys, GetLastError()); }

// Makes the call until it succeeds, fails with anything but a transient lock, or has failed
// kTransientTries times, pausing between tries; returns 0 or the last failure's Win32 error
// code as reportedWindowsError gives it (kErrorDeletePending for an entry still delete pending).
// attempt() makes the call once and returns its TryFailure.
template <class Attempt>
[[nodiscard]] DWORD retryTransient(RetriedCall kind, Attempt&& attempt) {
  for (int failed = 1;; ++failed) {
    const TryFailure failure = attempt();
    if (failure.code == 0) return 0;
    const std::optional<std::chrono::milliseconds> pause = pauseBeforeRetry(kind, failed);
    if (!pause || !isTransientWindowsFailure(kind, failure.code, failure.ntStatus)) {
      return reportedWindowsError(failure.code, failure.ntStatus);
    }
    Sleep(static_cast<DWORD>(pause->count()));
  }
}

}  // namespace orvan::platform
