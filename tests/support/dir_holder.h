#pragma once

// A directory held by the test the way another process could hold it: natively with an flock
// or a record lock, on Windows open with a chosen access and share mode. Released when the
// object goes away, or by release().

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_windows.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace orvan::testing {

enum class HoldKind {
  // What a launcher rolling into the directory holds: natively an exclusive flock, on Windows
  // an open for writing that shares reading and deleting only.
  AsALauncher,
  // What any process that may read the directory can hold: natively a shared flock, on Windows
  // an open for listing that does not share writing.
  AsAReader,
  // What other programs hold without meaning to lock anything: natively a record lock (fcntl),
  // which flock does not see; on Windows an open for listing that shares reading and writing
  // but not deleting, as a console holds its current directory (Explorer and indexers share
  // everything).
  Benign,
  // On Windows an open that asks for attributes only, shared with nobody: it takes no part in
  // sharing. Natively a plain open.
  AttributesOnly,
};

class DirHolder {
 public:
  DirHolder(const std::string& path, HoldKind kind) {
#ifdef _WIN32
    DWORD access = FILE_LIST_DIRECTORY | SYNCHRONIZE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    if (kind == HoldKind::AsALauncher) access = FILE_ADD_FILE | SYNCHRONIZE;
    if (kind == HoldKind::Benign) share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (kind == HoldKind::AttributesOnly) {
      access = FILE_READ_ATTRIBUTES;
      share = 0;
    }
    handle_ = CreateFileW(platform::toWide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    switch (kind) {
      case HoldKind::AsALauncher:
        held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
        break;
      case HoldKind::AsAReader:
        held_ = ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
        break;
      case HoldKind::Benign: {
        struct flock record {};
        record.l_type = F_RDLCK;
        record.l_whence = SEEK_SET;
        held_ = ::fcntl(fd_, F_SETLK, &record) == 0;
        break;
      }
      case HoldKind::AttributesOnly:
        held_ = true;
        break;
    }
#endif
  }
  DirHolder(const DirHolder&) = delete;
  DirHolder& operator=(const DirHolder&) = delete;
  ~DirHolder() { release(); }

  bool held() const { return held_; }
  void release() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
    held_ = false;
  }

 private:
  bool held_ = false;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

}  // namespace orvan::testing
