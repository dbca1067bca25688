// File-system services on POSIX: Dir, the tree walk's open directory (entries opened relative to
// it, and a bounded number of descriptors held however deep the tree).

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_posix.h"
#include "walk_budget.h"

namespace orvan::platform {

using namespace detail;

// A walk holds the descriptors of the root and of the deepest directories on its way down, as
// many as the process's descriptor limit leaves room for on both sides of a copy
// (heldWalkLevels); the ones above are closed ("parked") and opened again through ".." when the
// walk climbs back, so that a tree of any depth stays within that limit.

namespace {

// The soft limit on open descriptors, 0 for none.
std::uint64_t openFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

namespace detail {

int openDirAt(int dirFd, const char* name, bool followLinks) {
  int fd;
  do
    fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace detail

namespace {

// Whether an open of an existing entry as a directory, links followed, failed because the entry
// leads to no directory: it is something else, a link to something else, a dangling link or a
// loop of links.
bool leadsNowhere(int code) { return code == ENOTDIR || code == ENOENT || code == ELOOP; }

bool sameDir(int fd, const State& s) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_dev == s.dev && st.st_ino == s.ino;
}

// Opens the parked directory p again from its open child: through "..", or, where that leads
// elsewhere (p was reached through a link), by name from its nearest open ancestor. A directory
// that is not the one the walk left (moved meanwhile) is refused.
void unpark(State& p, int childFd) {
  int fd = openDirAt(childFd, "..", true);
  if (fd >= 0 && !sameDir(fd, p)) {
    ::close(fd);
    fd = -1;
    std::vector<State*> down;
    for (State* s = &p; s->fd < 0; s = s->parent) down.push_back(s);
    int at = down.back()->parent->fd;  // the root is never parked
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
      const int next = openDirAt(at, (*it)->name.c_str(), (*it)->followsLinks);
      if (fd >= 0) ::close(fd);
      fd = next;
      at = next;
      if (next < 0) break;
    }
    if (fd >= 0 && !sameDir(fd, p)) {
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    p.parked = pathError("open", p.shown, "directory moved during the walk");
    return;
  }
  p.fd = fd;
  ++p.root->held;
}

}  // namespace

namespace detail {

void adopt(State& s, State* parent, int fd, const struct stat& st, std::string shown,
           std::string_view name, bool followsLinks) {
  s.fd = fd;
  s.shown = std::move(shown);
  s.name = name;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mode = st.st_mode;
  s.followsLinks = followsLinks;
  if (parent == nullptr) {
    s.heldLevels = heldWalkLevels(openFileLimit());
    return;
  }
  s.parent = parent;
  s.root = parent->root;
  s.depth = parent->depth + 1;
  const int levels = s.root->heldLevels;
  if (++s.root->held <= levels + 1) return;
  State* oldest = &s;
  for (int i = 0; i < levels && oldest->parent != nullptr; ++i) oldest = oldest->parent;
  if (oldest != s.root && oldest->fd >= 0) {
    ::close(std::exchange(oldest->fd, -1));
    --s.root->held;
  }
}

Error usable(const State& s) {
  if (s.fd >= 0) return {};
  if (s.parked) return s.parked;
  return pathError("open", s.shown, std::strerror(EBADF));
}

}  // namespace detail

Dir::State::~State() {
  if (fd < 0) {
    // Could not be opened again itself: neither can its parked parent be from here.
    if (parent != nullptr && parent->fd < 0 && !parent->parked) parent->parked = parked;
    return;
  }
  if (parent != nullptr && parent->fd < 0 && !parent->parked) unpark(*parent, fd);
  ::close(fd);
  if (parent != nullptr) --root->held;
}

Dir::Dir() = default;
Dir::Dir(Dir&& other) noexcept = default;
Dir& Dir::operator=(Dir&& other) noexcept = default;
Dir::~Dir() = default;

const std::string& Dir::path() const { return state_->shown; }

std::string Dir::entryPath(const DirEntry& entry) const {
  return joinPath(state_->shown, entry.name);
}

Error Dir::openRoot(std::string_view path, Dir& out) {
  if (int code = injected(FsCall::Open, path)) return sysError("open", path, code);
  const std::string p(path);
  const int fd = openDirAt(AT_FDCWD, p.c_str(), true);
  if (fd < 0) return sysError("open", path, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return sysError("open", path, code);
  }
  auto state = std::make_unique<State>();
  adopt(*state, nullptr, fd, st, p, {}, true);
  out.state_ = std::move(state);
  return {};
}

Error Dir::status(FileStatus& out) {
  if (int code = injected(FsCall::Stat, state_->shown)) {
    return sysError("stat", state_->shown, code);
  }
  if (Error e = usable(*state_)) return e;
  out.isDir = true;
  out.perm = static_cast<std::uint32_t>(state_->mode) & kPermMask;
  return {};
}

namespace {

EntryType listedType(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryType::Dir;
    case DT_LNK:
      return EntryType::Link;
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      return EntryType::Other;
    default:
      return EntryType::File;  // a regular file, or a listing that does not say
  }
}

}  // namespace

Error Dir::list(std::vector<DirEntry>& out) {
  const std::string& shown = state_->shown;
  if (int code = injected(FsCall::ReadDir, shown)) return sysError("open", shown, code);
  if (Error e = usable(*state_)) return e;
  std::vector<DirEntry> entries;
  bool opened = false;
  const bool untyped = hit(FsCall::Untyped, shown) != nullptr;
  const int code = listEntries(state_->fd, opened, [&](const dirent& d) {
    entries.push_back(
        {d.d_name, listedType(untyped ? static_cast<unsigned char>(DT_UNKNOWN) : d.d_type)});
  });
  if (code != 0) return sysError(opened ? "readdir" : "open", shown, code);
  out = std::move(entries);
  return {};
}

Error Dir::openEntry(const DirEntry& entry, EntryType& type, File& file, Dir& dir) {
  // A link or a device is left alone on the listing's word: opening a device can act on it.
  // Anything else is opened, and what it is then comes from the opened descriptor.
  type = entry.listed;
  if (type == EntryType::Link || type == EntryType::Other) return {};
  if (Error e = usable(*state_)) return e;
  const std::string shown = entryPath(entry);
  const char* name = entry.name.c_str();
  // No link is followed; a FIFO put in a file's place does not block the open.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  int code = openCode(state_->fd, name, shown,
                      flags | (entry.listed == EntryType::Dir ? O_DIRECTORY : 0), fd);
  if (code == ENOTDIR && entry.listed == EntryType::Dir) {
    code = openCode(state_->fd, name, shown, flags, fd);  // no longer a directory
  }
  if (code == ELOOP) {
    type = EntryType::Link;
    return {};
  }
  if (code == ENXIO) {  // a socket, or a device without its driver
    type = EntryType::Other;
    return {};
  }
  if (code == ENOENT) return sysError("open", shown, code);
  if (code != 0) return openError(shown, code);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    code = errno;
    ::close(fd);
    return sysError("open", shown, code);
  }
  if (S_ISREG(st.st_mode)) {
    type = EntryType::File;
    File f;
    f.fd_ = fd;
    f.path_ = shown;
    file = std::move(f);
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    type = EntryType::Dir;
    auto state = std::make_unique<State>();
    adopt(*state, state_.get(), fd, st, shown, entry.name, false);
    dir.state_ = std::move(state);
    return {};
  }
  ::close(fd);
  type = EntryType::Other;
  return {};
}

Error Dir::makeDir(const DirEntry& entry, std::uint32_t perm, Dir& out) {
  if (Error e = usable(*state_)) return e;
  const std::string shown = entryPath(entry);
  const char* name = entry.name.c_str();
  int code = injected(FsCall::MakeDir, shown);
  if (code != 0) return sysError("mkdir", shown, code);
  const mode_t bits = static_cast<mode_t>(perm & kPermMask);
  if (::mkdirat(state_->fd, name, bits) != 0) code = errno;
  if (code != 0 && code != EEXIST) return sysError("mkdir", shown, code);
  // A directory already there, or a link to one, is used as it is.
  bool followed = true;
  int fd = openDirAt(state_->fd, name, true);
  if (fd < 0 && code == EEXIST && leadsNowhere(errno) && entryIsReplaced(state_->fd, name, shown)) {
    // A FIFO, socket or device, or a link that does not lead to a directory (dangling, to a
    // file, in a loop): removed as an entry, and the directory made in its place. One that
    // appears there meanwhile is not followed.
    if (::unlinkat(state_->fd, name, 0) != 0 && errno != ENOENT) {
      return sysError("remove", shown, errno);
    }
    if (::mkdirat(state_->fd, name, bits) != 0) return sysError("mkdir", shown, errno);
    followed = false;
    fd = openDirAt(state_->fd, name, false);
  }
  if (fd < 0) {
    const int openCode = errno;
    if (code == EEXIST && openCode == ENOTDIR) return sysError("mkdir", shown, code);
    return sysError("open", shown, openCode);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    code = errno;
    ::close(fd);
    return sysError("open", shown, code);
  }
  auto state = std::make_unique<State>();
  adopt(*state, state_.get(), fd, st, shown, entry.name, followed);
  out.state_ = std::move(state);
  return {};
}

Error Dir::createFile(const DirEntry& entry, std::uint32_t perm, File& out) {
  if (Error e = usable(*state_)) return e;
  File file;
  const std::string shown = entryPath(entry);
  if (Error e = createAt(state_->fd, entry.name.c_str(), shown, perm, file.fd_)) return e;
  file.path_ = shown;
  out = std::move(file);
  return {};
}

}  // namespace orvan::platform
