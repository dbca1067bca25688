#include "transient_lock.h"

namespace orvan {

std::optional<std::chrono::milliseconds> pauseBeforeRetry(RetriedCall call, int failedTries) {
  const int tries = call == RetriedCall::Overwrite ? kOverwriteTries : kTransientTries;
  if (failedTries < 1 || failedTries >= tries) return std::nullopt;
  if (failedTries >= kTransientTries) return std::chrono::milliseconds(1000);
  return std::chrono::milliseconds(20 << (failedTries - 1));
}

bool isTransientWindowsFailure(RetriedCall call, std::uint32_t error, std::uint32_t ntStatus) {
  switch (error) {
    case kErrorSharingViolation:
    case kErrorLockViolation:
      return true;
    case kErrorAccessDenied:
      return ntStatus == kStatusDeletePending;
    case kErrorDirNotEmpty:
      return call == RetriedCall::RemoveEmptiedDirectory;
    default:
      return false;
  }
}

std::uint32_t reportedWindowsError(std::uint32_t error, std::uint32_t ntStatus) {
  if (error == kErrorAccessDenied && ntStatus == kStatusDeletePending) return kErrorDeletePending;
  return error;
}

}  // namespace orvan
