// File-system services on Windows: File, and the create that never writes through a link,
// which Dir uses too.

#include <windows.h>

#include <cstdint>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_windows.h"
#include "platform/handle_windows.h"
#include "platform/in_use_windows.h"
#include "platform/transient_windows.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

using namespace detail;

File::File(File&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) CloseHandle(handle_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

File::~File() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool File::isOpen() const noexcept { return handle_ != nullptr; }

Error File::openRead(std::string_view path, File& out) {
  HANDLE h = INVALID_HANDLE_VALUE;
  if (DWORD code = openRetrying(path, true, systemPath(path), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, h)) {
    return sysError("open", path, code);
  }
  File file;
  file.handle_ = h;
  file.path_ = path;
  out = std::move(file);
  return {};
}

namespace {

// Shared with nobody: a file that another program holds open (a running JVM has its jars open,
// sharing reading and writing) fails with a sharing violation instead of being truncated and
// rewritten under that program.
constexpr DWORD kShareNone = 0;

// Opens sys for overwriting through another program's lock on the longer schedule of a file
// in use (transient_lock.h), the Open fault for shown standing in when faulted; 0 or the Win32
// error code.
DWORD openForOverwrite(std::string_view shown, bool faulted, const std::wstring& sys,
                       DWORD disposition, DWORD flags, HANDLE& out) {
  return retryOpen(
      shown, faulted, sys, out,
      [&] {
        return openPath(sys, GENERIC_READ | GENERIC_WRITE, kShareNone, disposition,
                        FILE_ATTRIBUTE_NORMAL | flags);
      },
      RetriedCall::Overwrite);
}

// The error of an open for overwriting; a file still in use names who holds it, where the
// system knows: "open PATH: <the sharing violation> (in use by javaw.exe, pid 4242)".
Error overwriteError(std::string_view path, const std::wstring& sys, DWORD code) {
  if (!namesHolders(code)) return sysError("open", path, code);
  return pathError("open", path, systemMessage(code) + inUseText(sys));
}

// Removes a read-only entry that is not a directory. The system refuses to delete it while it is
// read-only, and the attribute belongs to the file, not to the name: for a file with other names
// (hard links) clearing it would leave them writable. So it is cleared only for the removal and
// set again through a handle of the file held meanwhile, once the name is marked for deletion
// through another, or when that fails. Cleared by path first: Wine refuses a read-only file even
// the open for its attributes. 0 or the Win32 error code.
DWORD removeReadOnlyEntry(const std::wstring& sys, DWORD attributes) {
  if (!SetFileAttributesW(sys.c_str(), attributesClearingReadOnly(attributes))) {
    return GetLastError();
  }
  OwnedHandle kept(
      openPath(sys, FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!kept.valid()) {
    const DWORD code = GetLastError();
    SetFileAttributesW(sys.c_str(), attributes & kSettableAttributes);
    return code;
  }
  DWORD code = 0;
  {
    OwnedHandle doomed(
        openPath(sys, DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!doomed.valid() || !SetFileInformationByHandle(doomed.get(), FileDispositionInfo,
                                                       &disposition, sizeof disposition)) {
      code = GetLastError();
    }
  }
  // Put back whether the name went or stays; should that fail, the removal still stands.
  FILE_BASIC_INFO back{};  // zero times mean "leave unchanged"
  back.FileAttributes = attributes & kSettableAttributes;
  static_cast<void>(SetFileInformationByHandle(kept.get(), FileBasicInfo, &back, sizeof back));
  return code;
}

// Removes the link itself (its target is not touched), or the one name of a file with several,
// and creates a new file in its place; an entry that appears there meanwhile is refused rather
// than followed.
Error replaceLink(std::string_view path, const std::wstring& sys, DWORD attributes, HANDLE& out) {
  const bool readOnlyFile =
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (const DWORD code = readOnlyFile
                             ? removeReadOnlyEntry(sys, attributes)
                             : removeRetrying(path, false, sys, attributes, RetriedCall::Remove)) {
    if (!isMissing(code)) return sysError("remove", path, code);
  }
  if (const DWORD code =
          openForOverwrite(path, false, sys, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, out)) {
    return overwriteError(path, sys, code);
  }
  return {};
}

// A read-only file that the copy must overwrite: staged trees often come out of tools that make
// every file read-only, and refusing it the second time would fail every later update. Only a
// plain file (no link, no directory) whose open failed while it is read-only is mended: the
// attribute is cleared and the open tried again; it is put back when that fails too. The
// result is the new handle or INVALID_HANDLE_VALUE.
HANDLE reopenReadOnlyFile(std::string_view path, const std::wstring& sys,
                          const FILE_ATTRIBUTE_TAG_INFO& info) {
  if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) return INVALID_HANDLE_VALUE;
  if (!SetFileAttributesW(sys.c_str(), attributesClearingReadOnly(info.FileAttributes))) {
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (openForOverwrite(path, false, sys, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, h) != 0) {
    SetFileAttributesW(sys.c_str(), info.FileAttributes & kSettableAttributes);
  }
  return h;
}

}  // namespace

namespace detail {

bool ownAttributes(const std::wstring& sys, FILE_ATTRIBUTE_TAG_INFO& info, DWORD& links) {
  OwnedHandle h(openPath(sys, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  BY_HANDLE_FILE_INFORMATION names;
  if (!h.valid() ||
      GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info) == 0 ||
      GetFileInformationByHandle(h.get(), &names) == 0) {
    return false;
  }
  links = names.nNumberOfLinks;
  return true;
}

Error createAt(std::string_view path, const std::wstring& sys, HANDLE& out) {
  // The entry itself is opened, links not followed: writing through a link would change whatever
  // it points at. OPEN_ALWAYS and truncating afterwards, not CREATE_ALWAYS: that refuses an
  // existing hidden or system file, and would replace its attributes. An injected refusal meets
  // what follows as a real one would: a plain writable file stays refused.
  HANDLE h = INVALID_HANDLE_VALUE;
  bool existed = false;
  const DWORD code =
      openForOverwrite(path, true, sys, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, h);
  // Nothing runs between a successful open and here: the last error is still the open's own.
  if (code == 0) existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (code != 0) {
    // The system says only "access denied" for a directory, a directory link or junction too.
    FILE_ATTRIBUTE_TAG_INFO info;
    DWORD links = 1;
    if (code != ERROR_ACCESS_DENIED || !ownAttributes(sys, info, links)) {
      return overwriteError(path, sys, code);
    }
    // A read-only file with other names is replaced, not mended: its attribute is theirs too.
    switch (windowsOverwriteAction(info.FileAttributes, info.ReparseTag, links)) {
      case OverwriteAction::RefuseDirectory:
        return pathError("open", path, "is a directory");
      case OverwriteAction::ReplaceLink:
        if (Error e = replaceLink(path, sys, info.FileAttributes, h)) return e;
        break;
      case OverwriteAction::Truncate:
      case OverwriteAction::ReopenAndTruncate:
        h = reopenReadOnlyFile(path, sys, info);
        if (h == INVALID_HANDLE_VALUE) return sysError("open", path, code);
        existed = true;
        break;
    }
  }
  OwnedHandle file(h);
  if (existed) {
    FILE_ATTRIBUTE_TAG_INFO info;
    BY_HANDLE_FILE_INFORMATION names;
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info) ||
        !GetFileInformationByHandle(file.get(), &names)) {
      return sysError("open", path, GetLastError());
    }
    switch (windowsOverwriteAction(info.FileAttributes, info.ReparseTag, names.nNumberOfLinks)) {
      case OverwriteAction::Truncate:
        break;
      case OverwriteAction::ReopenAndTruncate:
        // Opened as stored so far; written through the system's own handling of it.
        file.reset();
        if (const DWORD reopened = openForOverwrite(path, false, sys, OPEN_EXISTING, 0, h)) {
          return overwriteError(path, sys, reopened);
        }
        file.reset(h);
        break;
      case OverwriteAction::ReplaceLink:
        file.reset();
        if (Error e = replaceLink(path, sys, info.FileAttributes, h)) return e;
        file.reset(h);
        existed = false;
        break;
      case OverwriteAction::RefuseDirectory:
        return pathError("open", path, "is a directory");
    }
  }
  if (existed && !SetEndOfFile(file.get())) return sysError("open", path, GetLastError());
  out = file.release();
  return {};
}
}  // namespace detail

Error File::createTruncate(std::string_view path, std::uint32_t /*perm*/, File& out) {
  File file;
  HANDLE h = nullptr;
  if (Error e = createAt(path, systemPath(path), h)) return e;
  file.handle_ = h;
  file.path_ = path;
  out = std::move(file);
  return {};
}

Error File::status(FileStatus& out) {
  if (DWORD code = injected(FsCall::Stat, path_)) return sysError("stat", path_, code);
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) {
    return sysError("stat", path_, GetLastError());
  }
  out.isDir = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.perm = permFromAttributes(info.FileAttributes);
  return {};
}

Error File::read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (DWORD code = injected(FsCall::Read, path_)) return sysError("read", path_, code);
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!ReadFile(handle_, buffer, chunk, &n, nullptr)) {
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return {};
    return sysError("read", path_, code);
  }
  got = n;
  return {};
}

Error File::write(const char* data, std::size_t size, std::size_t& written) {
  written = 0;
  if (const FsFault* fault = hit(FsCall::Write, path_)) {
    if (!fault->shortWrite) return sysError("write", path_, static_cast<DWORD>(fault->code));
    size /= 2;
  }
  while (written < size) {
    const std::size_t left = size - written;
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(handle_, data + written, chunk, &n, nullptr)) {
      return sysError("write", path_, GetLastError());
    }
    if (n == 0) break;  // no progress: the caller sees the short count
    written += n;
  }
  return {};
}

Error File::sync() {
  if (DWORD code = injected(FsCall::Sync, path_)) return sysError("sync", path_, code);
  if (!FlushFileBuffers(handle_)) return sysError("sync", path_, GetLastError());
  return {};
}

Error File::chmod(std::uint32_t perm) {
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) {
    return sysError("chmod", path_, GetLastError());
  }
  // Only the read-only attribute follows the bits; hidden, system and the rest stay.
  const DWORD old = info.FileAttributes;
  DWORD attributes =
      (perm & 0200) != 0 ? (old & ~FILE_ATTRIBUTE_READONLY) : (old | FILE_ATTRIBUTE_READONLY);
  if (attributes == old) return {};
  if (DWORD code = injected(FsCall::Chmod, path_)) return sysError("chmod", path_, code);
  attributes &= kSettableAttributes;
  FILE_BASIC_INFO change{};  // zero times mean "leave unchanged"
  change.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(handle_, FileBasicInfo, &change, sizeof change)) {
    return sysError("chmod", path_, GetLastError());
  }
  return {};
}

Error File::close() {
  if (handle_ == nullptr) return {};
  const BOOL ok = CloseHandle(std::exchange(handle_, nullptr));
  const DWORD code = ok ? 0 : GetLastError();
  if (DWORD injectedCode = injected(FsCall::Close, path_)) {
    return sysError("close", path_, injectedCode);
  }
  if (!ok) return sysError("close", path_, code);
  return {};
}
}  // namespace orvan::platform
