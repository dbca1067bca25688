// File-system services on POSIX: the error and fault helpers, status and directory creation,
// and the path rules.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_posix.h"
#include "slashpath.h"

namespace orvan::platform {

namespace detail {

Error sysError(std::string_view op, std::string_view path, int code) {
  return pathError(op, path, std::strerror(code),
                   code == ENOENT ? ErrorKind::NotExist : ErrorKind::Other);
}

const FsFault* hit(FsCall call, std::string_view path) {
  const FsFault* fault = hitFault(call, path);
  if (fault != nullptr && fault->kill) ::kill(::getpid(), SIGKILL);
  return fault;
}

int injected(FsCall call, std::string_view path) {
  const FsFault* fault = hit(call, path);
  return fault != nullptr ? static_cast<int>(fault->code) : 0;
}

}  // namespace detail

using namespace detail;

std::string systemErrorText(std::uint32_t code) { return std::strerror(static_cast<int>(code)); }

Error statFollow(std::string_view path, FileStatus& out) {
  if (int code = injected(FsCall::Stat, path)) return sysError("stat", path, code);
  const std::string p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return sysError("stat", path, errno);
  out.isDir = S_ISDIR(st.st_mode);
  out.perm = static_cast<std::uint32_t>(st.st_mode) & kPermMask;
  return {};
}

Error makeDirAll(std::string_view path, std::uint32_t perm) {
  FileStatus st;
  if (!statFollow(path, st) && st.isDir) return {};
  // Parents first; a path that is only slashes or one element has none to make.
  size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  while (end > 0 && path[end - 1] != '/') --end;
  while (end > 1 && path[end - 1] == '/') --end;
  if (end > 0 && !(end == 1 && path[0] == '/')) {
    if (Error e = makeDirAll(path.substr(0, end), perm)) return e;
  }
  int code = injected(FsCall::MakeDir, path);
  if (code == 0) {
    const std::string p(path);
    if (::mkdir(p.c_str(), static_cast<mode_t>(perm & kPermMask)) == 0) return {};
    code = errno;
  }
  // Someone else may have made it meanwhile; "path/." style names also report EEXIST.
  if (!statFollow(path, st) && st.isDir) return {};
  return sysError("mkdir", path, code);
}

// --- Path rules

std::string cleanPath(std::string_view path) { return cleanSlashPath(path); }

std::string joinPath(std::string_view dir, std::string_view name) {
  return joinSlashPath(dir, name);
}

}  // namespace orvan::platform
