// The roll lock on Windows: the staged directory held open with DELETE access, shared for
// reading and writing only.
//
// Sharing decides it: a second open that asks for DELETE fails with a sharing violation while
// the first is held, and that is checked by the file system (or the file server) on the
// directory itself, however the path is spelt and whoever opens it. The directory is opened
// following a link or junction, so the lock is on the directory the copy reads (the walk
// follows its root too). A launcher that may not delete the staged directory (cleanAfterUpdate
// off, staged by an administrator) cannot ask for DELETE: it holds the directory open for
// listing instead, without sharing DELETE, which keeps out every launcher that can delete it
// and waits for them; two launchers of that kind do not keep each other out.

#include <windows.h>

#include <string>

#include "platform/fs.h"
#include "platform/handle_windows.h"
#include "platform/roll_lock.h"
#include "platform/transient_windows.h"
#include "platform/wide_windows.h"

namespace orvan::platform {

namespace {

constexpr DWORD kLockShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
// What the lock asks for: DELETE to take part in sharing, the attributes for the removal.
constexpr DWORD kDeleting = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
// What a launcher asks for that may not delete: reading takes part in sharing as well.
constexpr DWORD kListing = FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES;

HANDLE openLock(const std::wstring& sys, DWORD access) {
  return CreateFileW(sys.c_str(), access, kLockShare, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

RollLock::~RollLock() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

LockTry RollLock::tryTake(std::string_view staged, Error& error) {
  const std::wstring sys = systemPath(staged);
  // Not inheritable: Java, started after the roll, holds nothing of it.
  HANDLE h = openLock(sys, kDeleting);
  TryFailure failure{};
  if (h == INVALID_HANDLE_VALUE) {
    failure = lastFailure();
    if (failure.code == ERROR_ACCESS_DENIED && failure.ntStatus != kStatusDeletePending) {
      h = openLock(sys, kListing);
      if (h == INVALID_HANDLE_VALUE) failure = lastFailure();
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    const LockTry result = windowsLockOpenFailure(failure.code, failure.ntStatus);
    if (result == LockTry::Failed) error = pathError("lock", staged, systemMessage(failure.code));
    return result;
  }
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = h;
  return LockTry::Taken;
}

Error RollLock::removeStaged(std::string_view staged) { return removeAllHeld(staged, handle_); }

std::chrono::milliseconds steadyNow() {
  return std::chrono::milliseconds(static_cast<long long>(GetTickCount64()));
}

void pauseFor(std::chrono::milliseconds duration) { Sleep(static_cast<DWORD>(duration.count())); }

}  // namespace orvan::platform
