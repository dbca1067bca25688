// File-system services on Windows, through the wide APIs.
//
// Map: error helpers, the system form of a path (\\?\ for long ones, always inside a walk) and
// the three system calls that open, delete and remove entries, and the opens and removals that
// wait out another program's brief lock; status and directory creation;
// File; Dir, the tree walk's open directory; tree removal (links removed as links, never
// entered); attributes; path rules. Every error text shows the path as the caller passed it.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/handle_windows.h"
#include "platform/transient_windows.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

namespace {

Error sysError(std::string_view op, std::string_view path, DWORD code) {
  const bool missing =
      code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
  return pathError(op, path, systemMessage(code), missing ? ErrorKind::NotExist : ErrorKind::Other);
}

bool isMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The armed fault for this call, if any; one that kills ends the process here.
const FsFault* hit(FsCall call, std::string_view path) {
  const FsFault* fault = hitFault(call, path);
  if (fault != nullptr && fault->kill) TerminateProcess(GetCurrentProcess(), 0xC0000009);
  return fault;
}

// The injected failure for this call, as a Win32 error code, or 0.
DWORD injected(FsCall call, std::string_view path) {
  const FsFault* fault = hit(call, path);
  return fault != nullptr ? static_cast<DWORD>(fault->code) : 0;
}

// The only places that open, delete and remove entries: every CreateFileW, DeleteFileW and
// RemoveDirectoryW of this file goes through them.
HANDLE openPath(const std::wstring& sys, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  return CreateFileW(sys.c_str(), access, share, nullptr, disposition, flags, nullptr);
}
bool deletePath(const std::wstring& sys) { return DeleteFileW(sys.c_str()) != 0; }
bool removeDirectoryPath(const std::wstring& sys) { return RemoveDirectoryW(sys.c_str()) != 0; }

// Makes open() (one system open, giving a handle) through another program's brief lock
// (transient_lock.h); when faulted, the Open fault for shown stands in for the call at each try
// it hits. 0 or the Win32 error code.
template <class Open>
DWORD retryOpen(std::string_view shown, bool faulted, HANDLE& out, Open&& open) {
  out = INVALID_HANDLE_VALUE;
  return retryTransient(RetriedCall::Open, [&]() -> TryFailure {
    if (const DWORD code = faulted ? injected(FsCall::Open, shown) : 0) return {code, 0};
    out = open();
    return out != INVALID_HANDLE_VALUE ? TryFailure{} : lastFailure();
  });
}

// openPath through another program's brief lock, as retryOpen.
DWORD openRetrying(std::string_view shown, bool faulted, const std::wstring& sys, DWORD access,
                   DWORD share, DWORD disposition, DWORD flags, HANDLE& out) {
  return retryOpen(shown, faulted, out,
                   [&] { return openPath(sys, access, share, disposition, flags); });
}

// Removes the entry itself through another program's brief lock: a directory, a directory link
// or junction with RemoveDirectoryW, which removes the link itself; anything else with
// DeleteFileW, which does not touch a link's target either. When faulted, the Remove fault for
// shown stands in for the call at each try it hits. 0 or the Win32 error code.
DWORD removeRetrying(std::string_view shown, bool faulted, const std::wstring& sys,
                     DWORD attributes, RetriedCall kind) {
  return retryTransient(kind, [&]() -> TryFailure {
    if (const DWORD code = faulted ? injected(FsCall::Remove, shown) : 0) return {code, 0};
    const bool removed =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? removeDirectoryPath(sys) : deletePath(sys);
    return removed ? TryFailure{} : lastFailure();
  });
}

// The \\?\ form of a walk's root, computed once: the names the walk appends are then taken
// literally, never passed through the path rules again.
std::wstring walkRoot(std::string_view path) {
  std::wstring wide = toWide(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  return toWide(verbatimPath(toUtf8(full)));
}

// A walk's child: a \\?\ parent and a listed name, joined with exactly one backslash.
std::wstring childPath(const std::wstring& parent, std::wstring_view name) {
  std::wstring out = parent;
  if (out.empty() || out.back() != L'\\') out.push_back(L'\\');
  out.append(name);
  return out;
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE h) : h_(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Attributes that SetFileInformationByHandle accepts back.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_TEMPORARY;

std::uint32_t permFromAttributes(DWORD attributes) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return readOnly ? 0555 : 0777;
  return readOnly ? 0444 : 0666;
}

// One entry of a listing, as FindFirstFileExW describes the entry itself.
struct FoundEntry {
  std::string name;
  std::wstring systemName;
  DWORD attributes = 0;
  DWORD reparseTag = 0;
};

// Lists the entries of the directory sys (shown as path) without following links; "open" and
// "readdir" errors.
Error listEntries(std::string_view path, const std::wstring& sys, std::vector<FoundEntry>& out) {
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileExW(childPath(sys, L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (find.get() == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Only a drive's empty root lists nothing at all, not even "." and "..".
    if (code == ERROR_FILE_NOT_FOUND) {
      const DWORD attributes = GetFileAttributesW(sys.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        out.clear();
        return {};
      }
    }
    return sysError("open", path, code);
  }
  std::vector<FoundEntry> entries;
  for (;;) {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") {
      FoundEntry entry;
      entry.name = toUtf8(name);
      entry.systemName = name;
      entry.attributes = data.dwFileAttributes;
      // dwReserved0 carries the reparse tag only for reparse points.
      entry.reparseTag =
          (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
      entries.push_back(std::move(entry));
    }
    if (!FindNextFileW(find.get(), &data)) {
      const DWORD code = GetLastError();
      if (code == ERROR_NO_MORE_FILES) break;
      return sysError("readdir", path, code);
    }
  }
  out = std::move(entries);
  return {};
}

}  // namespace

std::string systemErrorText(std::uint32_t code) { return systemMessage(code); }

Error statFollow(std::string_view path, FileStatus& out) {
  if (DWORD code = injected(FsCall::Stat, path)) return sysError("stat", path, code);
  const std::wstring sys = systemPath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(sys.c_str(), GetFileExInfoStandard, &data)) {
    return sysError("stat", path, GetLastError());
  }
  DWORD attributes = data.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A link or junction: the status is its target's, which only opening it reaches.
    OwnedHandle h(
        openPath(sys, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!h.valid()) return sysError("stat", path, GetLastError());
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h.get(), &info)) {
      return sysError("stat", path, GetLastError());
    }
    attributes = info.dwFileAttributes;
  }
  out.isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.perm = permFromAttributes(attributes);
  return {};
}

Error makeDirAll(std::string_view path, std::uint32_t perm) {
  FileStatus st;
  if (!statFollow(path, st) && st.isDir) return {};
  // Parents first, down to (not including) the volume and its root separator.
  const size_t volume = windowsVolumeLength(path);
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  size_t end = path.size();
  while (end > volume && isSeparator(path[end - 1])) --end;
  while (end > volume && !isSeparator(path[end - 1])) --end;
  while (end > volume + 1 && isSeparator(path[end - 1])) --end;
  if (end > volume && !(end == volume + 1 && isSeparator(path[volume]))) {
    if (Error e = makeDirAll(path.substr(0, end), perm)) return e;
  }
  DWORD code = injected(FsCall::MakeDir, path);
  if (code == 0) {
    // New directories get default attributes and inherit their parent's security.
    if (CreateDirectoryW(systemPath(path).c_str(), nullptr)) return {};
    code = GetLastError();
  }
  if (!statFollow(path, st) && st.isDir) return {};
  return sysError("mkdir", path, code);
}

Error readWholeFile(std::string_view path, ByteBuffer& out) {
  if (DWORD code = injected(FsCall::Open, path)) return sysError("open", path, code);
  // Backup semantics let a directory open too, so that it is refused below like any other
  // object that is not a file, instead of failing as "access denied".
  OwnedHandle h(openPath(systemPath(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS));
  if (!h.valid()) return sysError("open", path, GetLastError());
  // A device (NUL, CON, a serial port) or a pipe has no end to read up to.
  FILE_STANDARD_INFO info{};
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return pathError("read", path, "not a regular file");
  if (!GetFileInformationByHandleEx(h.get(), FileStandardInfo, &info, sizeof info)) {
    return sysError("read", path, GetLastError());
  }
  if (info.Directory) return pathError("read", path, "not a regular file");
  const auto size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  ByteBuffer data;
  if (size > PTRDIFF_MAX || !data.allocate(static_cast<std::size_t>(size))) {
    return sysError("read", path, ERROR_NOT_ENOUGH_MEMORY);
  }
  std::size_t got = 0;
  while (got < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - got, kReadChunk));
    DWORD n = 0;
    DWORD code = injected(FsCall::Read, path);
    if (code != 0 || !ReadFile(h.get(), data.data() + got, chunk, &n, nullptr)) {
      return sysError("read", path, code != 0 ? code : GetLastError());
    }
    if (n == 0) break;
    got += n;
  }
  data.shrink(got);
  out = std::move(data);
  return {};
}

// --- File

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

// Opens sys for overwriting through another program's brief lock, the Open fault for shown
// standing in when faulted; 0 or the Win32 error code.
DWORD openForOverwrite(std::string_view shown, bool faulted, const std::wstring& sys,
                       DWORD disposition, DWORD flags, HANDLE& out) {
  return openRetrying(shown, faulted, sys, GENERIC_READ | GENERIC_WRITE, kShareNone, disposition,
                      FILE_ATTRIBUTE_NORMAL | flags, out);
}

// The entry's own attributes and reparse tag, links not followed; false when they cannot be read.
bool ownAttributes(const std::wstring& sys, FILE_ATTRIBUTE_TAG_INFO& info) {
  OwnedHandle h(openPath(sys, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  return h.valid() &&
         GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info) != 0;
}

// Removes the link itself (its target is not touched) and creates a new file in its place; an
// entry that appears there meanwhile is refused rather than followed.
Error replaceLink(std::string_view path, const std::wstring& sys, DWORD attributes, HANDLE& out) {
  if (const DWORD code = removeRetrying(path, false, sys, attributes, RetriedCall::Remove)) {
    if (!isMissing(code)) return sysError("remove", path, code);
  }
  if (const DWORD code =
          openForOverwrite(path, false, sys, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, out)) {
    return sysError("open", path, code);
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
  const DWORD kept = info.FileAttributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (!SetFileAttributesW(sys.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) {
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = INVALID_HANDLE_VALUE;
  if (openForOverwrite(path, false, sys, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, h) != 0) {
    SetFileAttributesW(sys.c_str(), info.FileAttributes & kSettableAttributes);
  }
  return h;
}

// File::createTruncate for the system path sys, shown as path.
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
    if (code != ERROR_ACCESS_DENIED || !ownAttributes(sys, info)) {
      return sysError("open", path, code);
    }
    switch (windowsOverwriteAction(info.FileAttributes, info.ReparseTag)) {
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
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info)) {
      return sysError("open", path, GetLastError());
    }
    switch (windowsOverwriteAction(info.FileAttributes, info.ReparseTag)) {
      case OverwriteAction::Truncate:
        break;
      case OverwriteAction::ReopenAndTruncate:
        // Opened as stored so far; written through the system's own handling of it.
        file.reset();
        if (const DWORD reopened = openForOverwrite(path, false, sys, OPEN_EXISTING, 0, h)) {
          return sysError("open", path, reopened);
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

}  // namespace

Error File::createTruncate(std::string_view path, File& out) {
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
  if (DWORD code = injected(FsCall::Chmod, path_)) return sysError("chmod", path_, code);
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(handle_, FileBasicInfo, &info, sizeof info)) {
    return sysError("chmod", path_, GetLastError());
  }
  // Only the read-only attribute follows the bits; hidden, system and the rest stay.
  const DWORD old = info.FileAttributes;
  DWORD attributes =
      (perm & 0200) != 0 ? (old & ~FILE_ATTRIBUTE_READONLY) : (old | FILE_ATTRIBUTE_READONLY);
  if (attributes == old) return {};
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

// --- Dir

// A directory of a walk is held open without FILE_SHARE_DELETE, so that nobody can rename it,
// or swap a junction in its place, while the walk opens its entries by path.
constexpr DWORD kSharePinned = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kOwnEntry = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// Opens sys pinned; one that someone else holds open for deleting is opened without the pin
// rather than refused (the walk then relies on the entry's own kind alone).
HANDLE openPinned(const std::wstring& sys, DWORD access, DWORD flags) {
  HANDLE h = openPath(sys, access, kSharePinned, OPEN_EXISTING, flags);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
    h = openPath(sys, access, kShareAll, OPEN_EXISTING, flags);
  }
  return h;
}

// openPinned through another program's brief lock, as retryOpen.
DWORD openPinnedRetrying(std::string_view shown, bool faulted, const std::wstring& sys,
                         DWORD access, DWORD flags, HANDLE& out) {
  return retryOpen(shown, faulted, out, [&] { return openPinned(sys, access, flags); });
}

struct Dir::State {
  std::wstring sys;   // the \\?\ path
  std::string shown;  // for error texts and faults
  OwnedHandle handle;
  DWORD attributes = 0;
};

Dir::Dir() = default;
Dir::Dir(Dir&& other) noexcept = default;
Dir& Dir::operator=(Dir&& other) noexcept = default;
Dir::~Dir() = default;

const std::string& Dir::path() const { return state_->shown; }

std::string Dir::entryPath(const DirEntry& entry) const {
  return joinPath(state_->shown, entry.name);
}

namespace {

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x;
  BY_HANDLE_FILE_INFORMATION y;
  return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
         x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::unique_ptr<Dir::State> dirState(std::wstring sys, std::string shown, HANDLE h,
                                     DWORD attributes) {
  auto state = std::make_unique<Dir::State>();
  state->sys = std::move(sys);
  state->shown = std::move(shown);
  state->handle.reset(h);
  state->attributes = attributes;
  return state;
}

// Opens the directory sys, following a link to one, pinned; "open" errors.
Error openDirFollowing(std::string_view shown, const std::wstring& sys,
                       std::unique_ptr<Dir::State>& out, bool& notDir) {
  notDir = false;
  OwnedHandle h(
      openPinned(sys, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
  if (!h.valid()) return sysError("open", shown, GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!identity(h.get(), info)) return sysError("open", shown, GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    notDir = true;
    return sysError("open", shown, ERROR_DIRECTORY);
  }
  out = dirState(sys, std::string(shown), h.release(), info.dwFileAttributes);
  return {};
}

}  // namespace

Error Dir::openRoot(std::string_view path, Dir& out) {
  if (DWORD code = injected(FsCall::Open, path)) return sysError("open", path, code);
  std::unique_ptr<State> state;
  bool notDir = false;
  if (Error e = openDirFollowing(path, walkRoot(path), state, notDir)) return e;
  out.state_ = std::move(state);
  return {};
}

Error Dir::status(FileStatus& out) {
  if (DWORD code = injected(FsCall::Stat, state_->shown)) {
    return sysError("stat", state_->shown, code);
  }
  out.isDir = true;
  out.perm = permFromAttributes(state_->attributes);
  return {};
}

Error Dir::list(std::vector<DirEntry>& out) {
  const std::string& shown = state_->shown;
  if (DWORD code = injected(FsCall::ReadDir, shown)) return sysError("open", shown, code);
  std::vector<FoundEntry> found;
  if (Error e = listEntries(shown, state_->sys, found)) return e;
  std::vector<DirEntry> entries;
  entries.reserve(found.size());
  for (FoundEntry& f : found) {
    DirEntry entry;
    switch (windowsEntryKind(f.attributes, f.reparseTag)) {
      case EntryKind::Dir:
        entry.listed = EntryType::Dir;
        break;
      case EntryKind::Link:
        entry.listed = EntryType::Link;
        break;
      case EntryKind::Special:
        entry.listed = EntryType::Other;
        break;
      case EntryKind::File:
        entry.listed = EntryType::File;
        break;
    }
    entry.name = std::move(f.name);
    entry.systemName = std::move(f.systemName);
    entries.push_back(std::move(entry));
  }
  out = std::move(entries);
  return {};
}

Error Dir::openEntry(const DirEntry& entry, EntryType& type, File& file, Dir& dir) {
  type = entry.listed;
  if (type == EntryType::Link || type == EntryType::Other) return {};
  const std::string shown = entryPath(entry);
  const std::wstring sys = childPath(state_->sys, entry.systemName);
  // The entry itself, a link not followed; what it is comes from the opened handle.
  HANDLE opened = INVALID_HANDLE_VALUE;
  if (DWORD code = openPinnedRetrying(shown, true, sys, GENERIC_READ, kOwnEntry, opened)) {
    return sysError("open", shown, code);
  }
  OwnedHandle h(opened);
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return sysError("open", shown, GetLastError());
  }
  switch (windowsEntryKind(info.FileAttributes, info.ReparseTag)) {
    case EntryKind::Link:
      type = EntryType::Link;
      return {};
    case EntryKind::Special:
      type = EntryType::Other;
      return {};
    case EntryKind::Dir:
      type = EntryType::Dir;
      dir.state_ = dirState(sys, shown, h.release(), info.FileAttributes);
      return {};
    case EntryKind::File:
      break;
  }
  type = EntryType::File;
  if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // A placeholder or another reparse point that stores a file: its bytes come through the
    // system's own handling of it, and only from the very file opened above.
    HANDLE stored = INVALID_HANDLE_VALUE;
    if (DWORD code =
            openRetrying(shown, false, sys, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, stored)) {
      return sysError("open", shown, code);
    }
    OwnedHandle data(stored);
    if (!sameFile(h.get(), data.get())) {
      type = EntryType::Link;  // replaced by something that leads elsewhere
      return {};
    }
    h.reset(data.release());
  }
  File f;
  f.handle_ = h.release();
  f.path_ = shown;
  file = std::move(f);
  return {};
}

Error Dir::makeDir(const DirEntry& entry, std::uint32_t /*perm*/, Dir& out) {
  const std::string shown = entryPath(entry);
  DWORD code = injected(FsCall::MakeDir, shown);
  if (code != 0) return sysError("mkdir", shown, code);
  const std::wstring sys = childPath(state_->sys, entry.systemName);
  // New directories get default attributes and inherit their parent's security.
  if (!CreateDirectoryW(sys.c_str(), nullptr)) code = GetLastError();
  if (code != 0 && code != ERROR_ALREADY_EXISTS) return sysError("mkdir", shown, code);
  // A directory already there, or a link to one, is used as it is.
  std::unique_ptr<State> state;
  bool notDir = false;
  if (Error e = openDirFollowing(shown, sys, state, notDir)) {
    if (notDir && code != 0) return sysError("mkdir", shown, code);
    return e;
  }
  out.state_ = std::move(state);
  return {};
}

Error Dir::createFile(const DirEntry& entry, File& out) {
  File file;
  const std::string shown = entryPath(entry);
  HANDLE h = nullptr;
  if (Error e = createAt(shown, childPath(state_->sys, entry.systemName), h)) return e;
  file.handle_ = h;
  file.path_ = shown;
  out = std::move(file);
  return {};
}

// --- Tree removal

namespace {

void keepFirst(Error& first, Error e) {
  if (e && !first) first = std::move(e);
}

// Clears the read-only attribute of the entry itself, a link's own and not its target's.
void clearReadOnly(const std::wstring& sys, DWORD attributes) {
  const DWORD kept = attributes & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY;
  const DWORD wanted = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // Nothing to follow here, and the path form works where a handle for writing attributes
    // to a read-only file is refused (Wine).
    SetFileAttributesW(sys.c_str(), wanted);
    return;  // a failure shows in the removal that follows
  }
  OwnedHandle h(openPath(sys, FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING, kOwnEntry));
  if (!h.valid()) return;
  FILE_BASIC_INFO change{};
  change.FileAttributes = wanted;
  SetFileInformationByHandle(h.get(), FileBasicInfo, &change, sizeof change);
}

// Removes the entry itself through another program's brief lock: a directory (emptied by now),
// a directory link or junction with RemoveDirectoryW, which removes the link itself; a file or
// file link with DeleteFileW, which does not touch a link's target either.
// An entry already gone counts as removed.
Error removeNow(const std::string& shown, const std::wstring& sys, DWORD attributes,
                RetriedCall kind) {
  const DWORD code = removeRetrying(shown, true, sys, attributes, kind);
  if (code != 0 && !isMissing(code)) return sysError("remove", shown, code);
  return {};
}

// A directory being emptied, held open (pinned) until its entries are gone.
struct Emptying {
  std::string shown;
  std::wstring sys;
  OwnedHandle handle;
  DWORD attributes = 0;
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
  std::size_t failuresBefore = 0;  // failures met before this directory was entered
};

// Removes the entry sys (shown as shown) and, for a directory, everything in it. What an entry
// is comes from the entry opened itself, links not followed. The directories on the way down
// are kept off the call stack, so that no depth of tree exhausts it.
void removeTree(const std::string& shown, const std::wstring& sys, Error& first) {
  std::vector<Emptying> stack;
  std::size_t failures = 0;
  const auto fail = [&](Error e) {
    ++failures;
    keepFirst(first, std::move(e));
  };
  const auto visit = [&](std::string path, std::wstring system) {
    // A delete-pending entry refuses this look as well: it is waited out like a brief lock.
    // Reading (listing) is asked for, not the attributes alone: an open that asks for no data
    // access takes no part in sharing, and would leave a directory free to be renamed while it
    // is emptied by path.
    HANDLE opened = INVALID_HANDLE_VALUE;
    const DWORD code = openPinnedRetrying(
        path, false, system, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kOwnEntry, opened);
    OwnedHandle h(opened);
    if (code != 0) {
      if (!isMissing(code)) fail(sysError("remove", path, code));
      return;
    }
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &info, sizeof info)) {
      fail(sysError("remove", path, GetLastError()));
      return;
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      clearReadOnly(system, info.FileAttributes);
    }
    if (windowsEntryKind(info.FileAttributes, info.ReparseTag) != EntryKind::Dir) {
      h.reset();  // no longer pinned: it goes now
      if (Error e = removeNow(path, system, info.FileAttributes, RetriedCall::Remove)) {
        fail(std::move(e));
      }
      return;
    }
    Emptying level{std::move(path), std::move(system), std::move(h), info.FileAttributes, {}, 0,
                   failures};
    if (Error e = listEntries(level.shown, level.sys, level.entries)) fail(std::move(e));
    stack.push_back(std::move(level));
  };
  visit(shown, sys);
  while (!stack.empty()) {
    Emptying& level = stack.back();
    if (level.next == level.entries.size()) {
      Emptying done = std::move(level);
      stack.pop_back();
      done.handle.reset();
      // Only a directory whose every entry went can be waiting for a pending delete when it is
      // still not empty.
      const RetriedCall kind = failures == done.failuresBefore ? RetriedCall::RemoveEmptiedDirectory
                                                               : RetriedCall::Remove;
      if (Error e = removeNow(done.shown, done.sys, done.attributes, kind)) fail(std::move(e));
      continue;
    }
    const FoundEntry& child = level.entries[level.next++];
    visit(joinPath(level.shown, child.name), childPath(level.sys, child.systemName));
  }
}

}  // namespace

Error removeAll(std::string_view path) {
  // An empty path names no file; it must not become the current directory.
  if (path.empty()) return {};
  Error first;
  removeTree(std::string(path), walkRoot(path), first);
  return first;
}

// --- Attributes

Error getAttributes(std::string_view path, std::uint32_t& out) {
  const DWORD attributes = GetFileAttributesW(systemPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return sysError("stat", path, GetLastError());
  out = attributes;
  return {};
}

Error setAttributes(std::string_view path, std::uint32_t attributes) {
  if (!SetFileAttributesW(systemPath(path).c_str(), attributes)) {
    return sysError("chmod", path, GetLastError());
  }
  return {};
}

// --- Path rules

std::string cleanPath(std::string_view path) { return cleanWindowsPath(path); }

std::string joinPath(std::string_view dir, std::string_view name) {
  return joinWindowsPath(dir, name);
}

}  // namespace orvan::platform
