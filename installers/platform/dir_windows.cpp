// File-system services on Windows: Dir, the tree walk's open directory, held open so that it
// cannot be renamed while its entries are opened by path (\\?\ paths, always), and its listing.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_windows.h"
#include "platform/handle_windows.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

using namespace detail;

namespace detail {

std::wstring walkRoot(std::string_view path) { return toWide(verbatimPath(fullPath(path))); }

std::wstring childPath(const std::wstring& parent, std::wstring_view name) {
  std::wstring out = parent;
  if (out.empty() || out.back() != L'\\') out.push_back(L'\\');
  out.append(name);
  return out;
}

}  // namespace detail

namespace {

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

}  // namespace

namespace detail {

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

}  // namespace detail

namespace {

// A directory of a walk is held open without FILE_SHARE_DELETE, so that nobody can rename it,
// or swap a junction in its place, while the walk opens its entries by path.
constexpr DWORD kSharePinned = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens sys pinned; one that someone else holds open for deleting is opened without the pin
// rather than refused (the walk then relies on the entry's own kind alone).
HANDLE openPinned(const std::wstring& sys, DWORD access, DWORD flags) {
  HANDLE h = openPath(sys, access, kSharePinned, OPEN_EXISTING, flags);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION) {
    h = openPath(sys, access, kShareAll, OPEN_EXISTING, flags);
  }
  return h;
}

}  // namespace

namespace detail {

DWORD openPinnedRetrying(std::string_view shown, bool faulted, const std::wstring& sys,
                         DWORD access, DWORD flags, HANDLE& out) {
  return retryOpen(shown, faulted, sys, out, [&] { return openPinned(sys, access, flags); });
}

}  // namespace detail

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
  Error e = openDirFollowing(shown, sys, state, notDir);
  FILE_ATTRIBUTE_TAG_INFO info;
  DWORD links = 1;
  if (e && code != 0 && ownAttributes(sys, info, links)) {
    switch (windowsDirectorySlotAction(info.FileAttributes, info.ReparseTag)) {
      case DirectorySlotAction::Replace:
        // A link that leads to no directory, or a special entry: removed as an entry (its
        // target untouched), and the directory made in its place.
        if (const DWORD removed =
                removeRetrying(shown, false, sys, info.FileAttributes, RetriedCall::Remove)) {
          if (!isMissing(removed)) return sysError("remove", shown, removed);
        }
        if (!CreateDirectoryW(sys.c_str(), nullptr)) {
          return sysError("mkdir", shown, GetLastError());
        }
        e = openDirFollowing(shown, sys, state, notDir);
        break;
      case DirectorySlotAction::RefuseFile:
        return sysError("mkdir", shown, code);
      case DirectorySlotAction::OpenError:
        break;
    }
  }
  if (e) {
    if (notDir && code != 0) return sysError("mkdir", shown, code);
    return e;
  }
  out.state_ = std::move(state);
  return {};
}

Error Dir::createFile(const DirEntry& entry, std::uint32_t /*perm*/, File& out) {
  File file;
  const std::string shown = entryPath(entry);
  HANDLE h = nullptr;
  if (Error e = createAt(shown, childPath(state_->sys, entry.systemName), h)) return e;
  file.handle_ = h;
  file.path_ = shown;
  out = std::move(file);
  return {};
}
}  // namespace orvan::platform
