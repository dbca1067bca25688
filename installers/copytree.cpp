#include "copytree.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace orvan {

namespace {

constexpr std::size_t kCopyBufferSize = 32768;  // 32 KiB
constexpr std::uint32_t kOwnerAll = 0700;

// Steps between opening and closing: stream the bytes, flush, carry the bits perm over (read
// from the opened source itself before the destination was opened).
Error copyContents(platform::File& in, platform::File& out, std::uint32_t perm) {
  const std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
  for (;;) {
    std::size_t got = 0;
    if (Error e = in.read(buffer.get(), kCopyBufferSize, got)) return e;
    if (got == 0) break;
    std::size_t written = 0;
    if (Error e = out.write(buffer.get(), got, written)) return e;
    if (written != got) return Error("short write");
  }
  if (Error e = out.sync()) return e;
  return out.chmod(perm);
}

// The destination first; its failure to close outweighs everything before, while the source's
// is of no consequence.
Error finishCopy(platform::File& in, platform::File& out, Error result) {
  if (Error e = out.close()) result = std::move(e);
  static_cast<void>(in.close());
  return result;
}

// One directory of the walk: the source and destination opened, the source's listing, and how
// far the copy has got in it.
struct Level {
  platform::Dir from;
  platform::Dir to;
  std::vector<platform::DirEntry> entries;
  std::size_t next = 0;
};

// The directories from the root down to the one being copied. The walk keeps them here rather
// than on the call stack, so that no depth of tree exhausts the stack; they close deepest first,
// as a directory's parent must still be there when it closes.
class Levels {
 public:
  Levels() = default;
  Levels(const Levels&) = delete;
  Levels& operator=(const Levels&) = delete;
  ~Levels() {
    while (!levels_.empty()) levels_.pop_back();
  }

  // Lists from and makes it the deepest level.
  [[nodiscard]] Error enter(platform::Dir from, platform::Dir to) {
    Level level{std::move(from), std::move(to), {}, 0};
    if (Error e = level.from.list(level.entries)) return e;
    // std::string compares as unsigned bytes: "B" < "C" < "a" < "é".
    std::sort(
        level.entries.begin(), level.entries.end(),
        [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });
    levels_.push_back(std::move(level));
    return {};
  }
  bool empty() const { return levels_.empty(); }
  Level& deepest() { return levels_.back(); }
  void leave() { levels_.pop_back(); }

 private:
  std::vector<Level> levels_;
};

// Copies the tree below the open directory src into the open directory dst, depth first in
// name order.
Error copyTree(platform::Dir src, platform::Dir dst) {
  Levels levels;
  if (Error e = levels.enter(std::move(src), std::move(dst))) return e;
  while (!levels.empty()) {
    Level& level = levels.deepest();
    if (level.next == level.entries.size()) {
      levels.leave();
      continue;
    }
    const platform::DirEntry& entry = level.entries[level.next++];
    platform::EntryType type;
    platform::File in;
    platform::Dir from;
    if (Error e = level.from.openEntry(entry, type, in, from)) return e;
    switch (type) {
      case platform::EntryType::Dir: {
        platform::FileStatus status;
        if (Error e = from.status(status)) return e;
        // New directories get the source's bits and always the owner's write and search: a
        // staged read-only directory must still be fillable here, or the update could never be
        // applied.
        platform::Dir to;
        if (Error e = level.to.makeDir(entry, status.perm | kOwnerAll, to)) return e;
        if (Error e = levels.enter(std::move(from), std::move(to))) return e;
        break;
      }
      case platform::EntryType::File: {
        // The source's bits are known before the destination is opened: whether the installed
        // file can take them decides whether it is written at all.
        platform::FileStatus status;
        if (Error e = in.status(status)) return e;
        platform::File out;
        if (Error e = level.to.createFile(entry, status.perm, out)) return e;
        if (Error e = finishCopy(in, out, copyContents(in, out, status.perm))) return e;
        break;
      }
      case platform::EntryType::Link:
      case platform::EntryType::Other:
        break;  // neither copied nor followed, nor opened: a FIFO would block, a device act
    }
  }
  return {};
}

}  // namespace

Error CopyDir(std::string_view srcPath, std::string_view dstPath) {
  const std::string src = platform::cleanPath(srcPath);
  const std::string dst = platform::cleanPath(dstPath);
  platform::FileStatus status;
  if (Error e = platform::statFollow(src, status)) return e;
  if (!status.isDir) return Error("source is not a directory");
  platform::Dir from;
  if (Error e = platform::Dir::openRoot(src, from)) return e;
  if (Error e = from.status(status)) return e;
  if (Error e = platform::makeDirAll(dst, status.perm | kOwnerAll)) return e;
  platform::Dir to;
  if (Error e = platform::Dir::openRoot(dst, to)) return e;
  return copyTree(std::move(from), std::move(to));
}

Error CopyFile(std::string_view src, std::string_view dst) {
  platform::File in;
  if (Error e = platform::File::openRead(src, in)) return e;
  platform::FileStatus status;
  if (Error e = in.status(status)) return e;
  platform::File out;
  if (Error e = platform::File::createTruncate(dst, status.perm, out)) return e;
  return finishCopy(in, out, copyContents(in, out, status.perm));
}

}  // namespace orvan
