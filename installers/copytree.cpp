#include "copytree.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace orvan {

namespace {

constexpr std::size_t kCopyBufferSize = 32768;  // 32 KiB
constexpr std::uint32_t kOwnerAll = 0700;

// Steps between opening and closing: stream the bytes, flush, carry the read-only state over.
Error copyContents(std::string_view src, platform::File& in, platform::File& out) {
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
  platform::FileStatus status;
  if (Error e = platform::statFollow(src, status)) return e;
  return out.chmod(status.perm);
}

}  // namespace

Error CopyDir(std::string_view srcPath, std::string_view dstPath) {
  const std::string src = platform::cleanPath(srcPath);
  const std::string dst = platform::cleanPath(dstPath);
  platform::FileStatus status;
  if (Error e = platform::statFollow(src, status)) return e;
  if (!status.isDir) return Error("source is not a directory");
  // New directories get the source's bits and always the owner's write and search: a staged
  // read-only directory must still be fillable here, or the update could never be applied.
  if (Error e = platform::makeDirAll(dst, status.perm | kOwnerAll)) return e;

  std::vector<platform::DirEntry> entries;
  if (Error e = platform::readDir(src, entries)) return e;
  // std::string compares as unsigned bytes: "B" < "C" < "a" < "é".
  std::sort(
      entries.begin(), entries.end(),
      [](const platform::DirEntry& a, const platform::DirEntry& b) { return a.name < b.name; });

  for (const platform::DirEntry& entry : entries) {
    const std::string from = platform::joinPath(src, entry.name);
    const std::string to = platform::joinPath(dst, entry.name);
    if (entry.isDir) {
      if (Error e = CopyDir(from, to)) return e;
    } else if (entry.isLink) {
      continue;  // neither copied nor followed
    } else {
      if (Error e = CopyFile(from, to)) return e;
    }
  }
  return {};
}

Error CopyFile(std::string_view src, std::string_view dst) {
  platform::File in;
  if (Error e = platform::File::openRead(src, in)) return e;
  platform::File out;
  if (Error e = platform::File::createTruncate(dst, out)) return e;
  Error result = copyContents(src, in, out);
  // The destination first; its failure to close outweighs everything before, while the source's
  // is of no consequence.
  if (Error e = out.close()) result = std::move(e);
  static_cast<void>(in.close());
  return result;
}

}  // namespace orvan
