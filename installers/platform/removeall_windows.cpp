// File-system services on Windows: tree removal (links removed as links, never entered).

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

namespace {

void keepFirst(Error& first, Error e) {
  if (e && !first) first = std::move(e);
}

// Sets the attributes of the entry itself, a link's own and not its target's; found are the
// attributes it has.
void setOwnAttributes(const std::wstring& sys, DWORD found, DWORD wanted) {
  if ((found & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    // Nothing to follow here, and the path form works where a handle for writing attributes
    // to a read-only file is refused (Wine).
    SetFileAttributesW(sys.c_str(), wanted);
    return;
  }
  OwnedHandle h(openPath(sys, FILE_WRITE_ATTRIBUTES, kShareAll, OPEN_EXISTING, kOwnEntry));
  if (!h.valid()) return;
  FILE_BASIC_INFO change{};
  change.FileAttributes = wanted;
  SetFileInformationByHandle(h.get(), FileBasicInfo, &change, sizeof change);
}

// Clears the read-only attribute of the entry itself; a failure shows in the removal that
// follows.
void clearReadOnly(const std::wstring& sys, DWORD attributes) {
  setOwnAttributes(sys, attributes, attributesClearingReadOnly(attributes));
}

// Gives a file that could not be removed its read-only attribute back: what stays of the staged
// tree stays as it was staged, and the next roll installs the file read-only again. (A
// directory's attribute is left cleared: the copy gives no directory the staged one's.)
void putBackReadOnly(const std::wstring& sys, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
  setOwnAttributes(sys, attributes, attributes & kSettableAttributes);
}

// Removes the entry itself through another program's brief lock: a directory (emptied by now),
// a directory link or junction with RemoveDirectoryW, which removes the link itself; a file or
// file link with DeleteFileW, which does not touch a link's target either.
// An entry already gone counts as removed. With explain (for the error that will be reported:
// the first), one that another program holds says what holds it, where the system can tell
// (removalHint); asking the Restart Manager for every file in use would cost a session each.
Error removeNow(const std::string& shown, const std::wstring& sys, DWORD attributes,
                RetriedCall kind, bool explain) {
  const DWORD code = removeRetrying(shown, true, sys, attributes, kind);
  if (code == 0 || isMissing(code)) return {};
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  switch (explain ? removalHint(code, directory) : RemovalHint::None) {
    case RemovalHint::Holders:
      return pathError("remove", shown, systemMessage(code) + inUseText(sys));
    case RemovalHint::OpenFolder:
      return pathError("remove", shown, systemMessage(code) + kOpenFolderText);
    case RemovalHint::None:
      break;
  }
  return sysError("remove", shown, code);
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
    const bool readOnly = (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) clearReadOnly(system, info.FileAttributes);
    if (windowsEntryKind(info.FileAttributes, info.ReparseTag) != EntryKind::Dir) {
      h.reset();  // no longer pinned: it goes now
      if (Error e = removeNow(path, system, info.FileAttributes, RetriedCall::Remove, !first)) {
        putBackReadOnly(system, info.FileAttributes);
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
      // A directory left behind keeps its attribute cleared: the copy gives the directories it
      // makes default attributes whatever the staged ones say.
      if (Error e = removeNow(done.shown, done.sys, done.attributes, kind, !first)) {
        fail(std::move(e));
      }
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
}  // namespace orvan::platform
