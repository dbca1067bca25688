// File-system services on POSIX: tree removal, over the walk's open directories.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/fs_internal_posix.h"

namespace orvan::platform {

using namespace detail;

namespace {

void keepFirst(Error& first, Error e) {
  if (e && !first) first = std::move(e);
}

struct Listed {
  std::string name;
  ino_t ino;
  unsigned char type;
};

// One directory being emptied: its listing, in inode order (which keeps the file system's own
// tables in order), and how far the removal has got in it.
struct Emptying {
  std::unique_ptr<State> dir;
  std::vector<Listed> entries;
  std::size_t next = 0;
};

// The directories from the root down to the one being emptied, kept off the call stack so that
// no depth of tree exhausts it; they close deepest first, as a directory's parent must still be
// there when it closes.
class EmptyingStack {
 public:
  EmptyingStack() = default;
  EmptyingStack(const EmptyingStack&) = delete;
  EmptyingStack& operator=(const EmptyingStack&) = delete;
  ~EmptyingStack() {
    while (!levels.empty()) levels.pop_back();
  }
  std::vector<Emptying> levels;
};

void enter(EmptyingStack& stack, std::unique_ptr<State> dir, Error& first) {
  Emptying level{std::move(dir), {}, 0};
  bool opened = false;
  const bool untyped = faultsArmed() && hit(FsCall::Untyped, level.dir->shown) != nullptr;
  const int code = listEntries(level.dir->fd, opened, [&](const dirent& d) {
    level.entries.push_back(
        {d.d_name, d.d_ino, untyped ? static_cast<unsigned char>(DT_UNKNOWN) : d.d_type});
  });
  if (code != 0) keepFirst(first, sysError(opened ? "readdir" : "open", level.dir->shown, code));
  std::sort(level.entries.begin(), level.entries.end(),
            [](const Listed& a, const Listed& b) { return a.ino < b.ino; });
  stack.levels.push_back(std::move(level));
}

// Unlinks the entry name of parent that is not a directory; false when it turned out to be one
// (it took the listed entry's place since).
bool unlinkEntry(State& parent, const std::string& name, bool armed, Error& first) {
  int failed = armed ? injected(FsCall::Remove, joinPath(parent.shown, name)) : 0;
  if (failed == 0) {
    if (::unlinkat(parent.fd, name.c_str(), 0) == 0) return true;
    failed = errno;
  }
  if (failed == EISDIR) return false;
  if (failed != ENOENT) keepFirst(first, sysError("remove", joinPath(parent.shown, name), failed));
  return true;
}

// Opens the directory name of parent for emptying, granting its owner read, write and search
// where they are missing; nullptr when it is gone, is no longer a directory (then it is
// unlinked as an entry) or cannot be opened.
std::unique_ptr<State> openForEmptying(State& parent, const std::string& name, bool armed,
                                       Error& first) {
  const char* n = name.c_str();
  int fd = openDirAt(parent.fd, n, false);
  if (fd < 0 && errno == EACCES) {
    struct stat st;
    if (::fstatat(parent.fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      if (::fchmodat(parent.fd, n, (st.st_mode & 07777) | S_IRWXU, 0) != 0) {
        keepFirst(first, sysError("chmod", joinPath(parent.shown, name), errno));
      }
      fd = openDirAt(parent.fd, n, false);
    } else {
      errno = EACCES;
    }
  }
  if (fd < 0) {
    const int code = errno;
    if (code == ENOTDIR || code == ELOOP) {
      unlinkEntry(parent, name, armed, first);
    } else if (code != ENOENT) {
      keepFirst(first, sysError("open", joinPath(parent.shown, name), code));
    }
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    keepFirst(first, sysError("open", joinPath(parent.shown, name), errno));
    ::close(fd);
    return nullptr;
  }
  auto dir = std::make_unique<State>();
  adopt(*dir, &parent, fd, st, joinPath(parent.shown, name), name, false);
  if ((st.st_mode & S_IRWXU) != S_IRWXU && ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU) != 0) {
    keepFirst(first, sysError("chmod", dir->shown, errno));
  }
  return dir;
}

// Empties the open directory root and every directory below it, and removes those below it.
// Kinds come from the listing: only a directory is opened, with O_NOFOLLOW, and anything else
// (a link among them) is unlinked as an entry, with no status call of its own.
void emptyTree(std::unique_ptr<State> root, Error& first) {
  const bool armed = faultsArmed();
  EmptyingStack stack;
  enter(stack, std::move(root), first);
  while (!stack.levels.empty()) {
    Emptying& level = stack.levels.back();
    State& dir = *level.dir;
    if (dir.fd < 0) {  // could not be opened again after a deeper directory
      keepFirst(first, usable(dir));
      level.next = level.entries.size();
    }
    if (level.next == level.entries.size()) {
      const std::string name = dir.name;
      const std::string shown = dir.shown;
      stack.levels.pop_back();  // closed; its parent is open again
      if (stack.levels.empty()) break;
      State& parent = *stack.levels.back().dir;
      if (parent.fd < 0) continue;
      int code = armed ? injected(FsCall::Remove, shown) : 0;
      if (code == 0 && ::unlinkat(parent.fd, name.c_str(), AT_REMOVEDIR) == 0) continue;
      if (code == 0) code = errno;
      if (code != ENOENT) keepFirst(first, sysError("remove", shown, code));
      continue;
    }
    const Listed& e = level.entries[level.next++];
    unsigned char type = e.type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dir.fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
          keepFirst(first, sysError("remove", joinPath(dir.shown, e.name), errno));
        }
        continue;
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR && unlinkEntry(dir, e.name, armed, first)) continue;
    if (std::unique_ptr<State> child = openForEmptying(dir, e.name, armed, first)) {
      enter(stack, std::move(child), first);
    }
  }
}

}  // namespace

Error removeAll(std::string_view path) {
  // An empty path names no file; it must not become the current directory.
  if (path.empty()) return {};
  const std::string p(path);
  // The path's last element itself: a link given as the path goes as a link.
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return sysError("remove", path, errno);
  }
  Error first;
  if (S_ISDIR(st.st_mode)) {
    if ((st.st_mode & S_IRWXU) != S_IRWXU) {
      // Read, write and search for the owner, or it cannot be emptied; the open below refuses
      // a link that took its place meanwhile.
      if (::chmod(p.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
        keepFirst(first, sysError("chmod", path, errno));
      }
    }
    const int fd = openDirAt(AT_FDCWD, p.c_str(), false);
    if (fd < 0) {
      if (errno != ENOENT) keepFirst(first, sysError("open", path, errno));
      return first;
    }
    if (::fstat(fd, &st) != 0) {
      const int code = errno;
      ::close(fd);
      return sysError("open", path, code);
    }
    auto root = std::make_unique<State>();
    adopt(*root, nullptr, fd, st, p, {}, false);
    emptyTree(std::move(root), first);
    int code = injected(FsCall::Remove, path);
    if (code == 0 && ::rmdir(p.c_str()) == 0) return first;
    if (code == 0) code = errno;
    if (code != ENOENT) keepFirst(first, sysError("remove", path, code));
    return first;
  }
  int code = injected(FsCall::Remove, path);
  if (code == 0 && ::unlink(p.c_str()) == 0) return {};
  if (code == 0) code = errno;
  if (code != ENOENT) return sysError("remove", path, code);
  return {};
}
}  // namespace orvan::platform
