// File-system services on Windows, through the wide APIs: the error and fault helpers, the
// system calls that open, delete and remove entries, and the opens and removals that wait out
// another program's brief lock; status and directory creation; attributes; path rules. Every
// error text shows the path as the caller passed it.

#include <windows.h>

#include <cstdint>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_windows.h"
#include "platform/handle_windows.h"
#include "platform/transient_windows.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

namespace detail {

Error sysError(std::string_view op, std::string_view path, DWORD code) {
  const bool missing =
      code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
  return pathError(op, path, systemMessage(code), missing ? ErrorKind::NotExist : ErrorKind::Other);
}

bool isMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

const FsFault* hit(FsCall call, std::string_view path) {
  const FsFault* fault = hitFault(call, path);
  if (fault != nullptr && fault->kill) TerminateProcess(GetCurrentProcess(), 0xC0000009);
  return fault;
}

DWORD injected(FsCall call, std::string_view path) {
  const FsFault* fault = hit(call, path);
  return fault != nullptr ? static_cast<DWORD>(fault->code) : 0;
}

HANDLE openPath(const std::wstring& sys, DWORD access, DWORD share, DWORD disposition,
                DWORD flags) {
  return CreateFileW(sys.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

namespace {

bool deletePath(const std::wstring& sys) { return DeleteFileW(sys.c_str()) != 0; }
bool removeDirectoryPath(const std::wstring& sys) { return RemoveDirectoryW(sys.c_str()) != 0; }

}  // namespace

DWORD openRetrying(std::string_view shown, bool faulted, const std::wstring& sys, DWORD access,
                   DWORD share, DWORD disposition, DWORD flags, HANDLE& out) {
  return retryOpen(shown, faulted, sys, out,
                   [&] { return openPath(sys, access, share, disposition, flags); });
}

DWORD removeRetrying(std::string_view shown, bool faulted, const std::wstring& sys,
                     DWORD attributes, RetriedCall kind) {
  return retryTransient(kind, [&]() -> TryFailure {
    if (const DWORD code = faulted ? injected(FsCall::Remove, shown) : 0) {
      return failureOn(sys, code);
    }
    const bool removed =
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? removeDirectoryPath(sys) : deletePath(sys);
    return removed ? TryFailure{} : lastFailure(sys);
  });
}

std::uint32_t permFromAttributes(DWORD attributes) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return readOnly ? 0555 : 0777;
  return readOnly ? 0444 : 0666;
}

}  // namespace detail

using namespace detail;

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
