#pragma once

// What the POSIX file-system files share: the error and fault helpers, the opens that File and
// Dir both make, and the walk's open directory, which the tree removal walks too. POSIX platform
// files only.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "platform/faults.h"
#include "platform/fs.h"

namespace orvan::platform {

struct Dir::State {
  int fd = -1;
  std::string shown;  // for error texts and faults
  std::string name;   // the entry's name in its parent; empty for a root
  State* parent = nullptr;
  State* root = this;
  int depth = 0;
  int held = 1;               // the root's count of the walk's open descriptors
  int heldLevels = 0;         // the root's: how many levels below it stay open
  bool followsLinks = false;  // how it was reached from its parent
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t mode = 0;
  Error parked;  // why a parked directory could not be opened again

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();
};

namespace detail {

using State = Dir::State;

constexpr std::uint32_t kPermMask = 0777;

[[nodiscard]] Error sysError(std::string_view op, std::string_view path, int code);

// The armed fault for this call, if any; one that kills ends the process here.
const FsFault* hit(FsCall call, std::string_view path);

// The injected failure for this call, as an errno, or 0.
int injected(FsCall call, std::string_view path);

[[nodiscard]] Error openError(std::string_view path, int code);

// Opens name relative to the directory dirFd (AT_FDCWD for a path); the result is 0 or the
// errno of the failure. shown is the path that faults match and errors name.
int openCode(int dirFd, const char* name, std::string_view shown, int flags, int& fd);

// File::createTruncate relative to dirFd.
[[nodiscard]] Error createAt(int dirFd, const char* name, std::string_view shown,
                             std::uint32_t perm, int& fd);

// What is removed as an entry and replaced rather than written through or entered: a link
// (writing would change whatever it points at, outside the tree or back inside the tree being
// copied), a FIFO (the bytes would go to a reader, or the write wait for one forever), a device
// (they would go into it) or a socket. Neither a regular file nor a directory is: they may hold
// what the installation needs.
inline bool isReplaced(mode_t mode) { return !S_ISREG(mode) && !S_ISDIR(mode); }

// Whether the entry name itself (links not followed) is one to replace; false when it cannot be
// looked at (missing, or put there only after this look: the Stat fault for shown stands for
// that).
bool entryIsReplaced(int dirFd, const char* name, std::string_view shown);

int openDirAt(int dirFd, const char* name, bool followLinks);

// Makes s the open child of parent (nullptr for a root), fd its descriptor and st its status,
// and parks the ancestor that falls out of the held levels.
void adopt(State& s, State* parent, int fd, const struct stat& st, std::string shown,
           std::string_view name, bool followsLinks);

// The error of a directory that could not be opened again; empty while it is open.
[[nodiscard]] Error usable(const State& s);

// Every entry of the open directory fd except "." and "..", through a descriptor of its own so
// that fd stays the walk's. The result is 0 or an errno; opened says whether listing began.
template <typename Add>
int listEntries(int fd, bool& opened, Add add) {
  opened = false;
  const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return errno;
  DIR* dir = ::fdopendir(own);
  if (dir == nullptr) {
    const int code = errno;
    ::close(own);
    return code;
  }
  opened = true;
  int code = 0;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      code = errno;
      break;
    }
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    add(*d);
  }
  ::closedir(dir);
  return code;
}

}  // namespace detail

}  // namespace orvan::platform
