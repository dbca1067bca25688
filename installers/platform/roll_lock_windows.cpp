// The roll lock on Windows: the staged directory held open for writing, shared for reading and
// deleting only.
//
// Sharing decides it, checked by the file system (or the file server) on the directory itself,
// however the path is spelt and whoever opens it: a second launcher's open for writing fails
// with a sharing violation while the first is held. Writing is the access chosen because
// nothing else holds a directory that way, and everything that merely looks shares it: a
// console whose current directory it is, Explorer, an indexer, the walk's own pinned opens and
// listings (which do not share deleting, so a lock that asked for DELETE would keep out the
// copy itself where the listing does not share it, as under Wine). Deleting stays shared, so
// the removal deletes the directory by path while the lock holds it; the system finishes that
// delete when the lock closes, and a launcher that looks meanwhile finds it delete pending,
// which counts as gone.
//
// The directory is opened following a link or junction: the lock is on the directory the copy
// reads (the walk follows its root too). A launcher that may not write to the staged directory
// (cleanAfterUpdate off, staged by an administrator, or on a write-protected volume) opens it
// for reading instead, with the same share mode: that keeps out, and waits for, every launcher
// that takes the lock for writing; two launchers of that kind do not keep each other out.

#include <windows.h>

#include <string>

#include "platform/fs.h"
#include "platform/fs_internal_windows.h"
#include "platform/nt_open_windows.h"
#include "platform/roll_lock.h"
#include "platform/transient_windows.h"
#include "platform/wide_windows.h"

namespace orvan::platform {

namespace {

constexpr DWORD kLockShare = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr DWORD kWriting = FILE_ADD_FILE | SYNCHRONIZE;
constexpr DWORD kReading = FILE_LIST_DIRECTORY | SYNCHRONIZE;

// One open of the staged directory as the lock, natively, so that its NT status comes with a
// failure: a pending delete, and a file where the directory belongs, which the open refuses
// before it looks at sharing (a file that another program holds keeps no start waiting). The
// handle is not inheritable: Java, started after the roll, holds nothing of it. The Lock fault
// for staged stands in for it in a test build.
TryFailure openLock(std::string_view staged, const std::wstring& sys, DWORD access, HANDLE& out) {
  if (const DWORD code = detail::injected(FsCall::Lock, staged)) return failureOn(sys, code);
  const std::uint32_t status =
      ntOpen(sys, access, kLockShare, kNtDirectoryFile | kNtBackupIntent, out);
  return status == 0 ? TryFailure{} : TryFailure{win32Error(status), status};
}

}  // namespace

RollLock::~RollLock() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

LockTry RollLock::tryTake(std::string_view staged, Error& error) {
  // Cleaned by this system's rules first, as the copy takes it: in a \\?\ path the slash that
  // joins "update" would otherwise be part of a name.
  const std::wstring sys = systemPath(cleanPath(staged));
  HANDLE h = nullptr;
  TryFailure failure = openLock(staged, sys, kWriting, h);
  if (failure.code != 0 && locksForReadingInstead(failure.code, failure.ntStatus)) {
    failure = openLock(staged, sys, kReading, h);
  }
  if (failure.code != 0) {
    const LockTry result = windowsLockOpenFailure(failure.code, failure.ntStatus);
    if (result == LockTry::Failed) error = pathError("open", staged, systemMessage(failure.code));
    return result;
  }
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = h;
  return LockTry::Taken;
}

std::chrono::milliseconds steadyNow() {
  return std::chrono::milliseconds(static_cast<long long>(GetTickCount64()));
}

void pauseFor(std::chrono::milliseconds duration) { Sleep(static_cast<DWORD>(duration.count())); }

}  // namespace orvan::platform
