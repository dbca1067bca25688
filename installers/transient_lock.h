#pragma once

// Locks that other programs hold for a moment: virus scanners, search indexers and backup
// agents open a file right after it is written, and a directory whose last entry was just
// deleted stays non-empty until that entry's delete completes. A call that fails because of
// such a lock is tried again a few times, with a growing pause, before its error stands.

#include <chrono>
#include <cstdint>
#include <optional>

namespace orvan {

// Tries of one call in all, the first included.
inline constexpr int kTransientTries = 6;
// Tries of the open of a file that the roll overwrites: a file in use there is held by a
// program rather than glanced at by a scanner (a preview pane, a sync or backup agent
// uploading it), and installers give such a file seconds, not a blink (a few tries a second
// apart). Four more tries a second apart follow the brief ones.
inline constexpr int kOverwriteTries = kTransientTries + 4;

// Which calls are tried again. RemoveEmptiedDirectory is the removal of a directory whose
// entries were all removed just before, so that "not empty" can only mean a pending delete.
// Overwrite is the open of a file that the roll overwrites (or creates), which may be in use.
enum class RetriedCall { Open, Remove, RemoveEmptiedDirectory, Overwrite };

// The pause before the next try of a call that failed failedTries times (counting from 1) with
// a transient error: 20 ms, doubling each time; none once kTransientTries have failed (the
// pauses add up to 620 ms). An Overwrite goes on after that with kOverwriteTries -
// kTransientTries pauses of a second (4.62 s in all).
std::optional<std::chrono::milliseconds> pauseBeforeRetry(RetriedCall call, int failedTries);

// Win32 error codes and an NT status as the system reports them.
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorLockViolation = 33;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kStatusDeletePending = 0xC0000056;
inline constexpr std::uint32_t kErrorDeletePending = 303;  // ERROR_DELETE_PENDING

// Whether a Windows call's failure is a transient lock: a sharing or lock violation; access
// denied only while the entry is delete pending (ntStatus, as a native open of the entry reports
// it right after the failure), never for a read-only file or a denied right; "directory not
// empty" only for RemoveEmptiedDirectory.
bool isTransientWindowsFailure(RetriedCall call, std::uint32_t error, std::uint32_t ntStatus);

// The Win32 error code to report for a call's last failure: access denied while the entry is
// delete pending becomes kErrorDeletePending, whose description says so (the system's "Access is
// denied." reads like a missing right); any other failure stays as it is.
std::uint32_t reportedWindowsError(std::uint32_t error, std::uint32_t ntStatus);

// The description of kErrorDeletePending in error texts.
inline constexpr const char* kDeletePendingText =
    "pending deletion because another program still has it open";

}  // namespace orvan
