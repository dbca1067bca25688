#pragma once

// File-system services over the system's own calls. Paths are UTF-8; every error text names the
// path exactly as the caller passed it ("open PATH: description"), while the Windows
// implementation extends long paths to the \\?\ form for the system call only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace orvan::platform {

struct FileStatus {
  bool isDir = false;
  // POSIX permission bits. On Windows they are derived from the read-only attribute: 0444 or
  // 0666 for files, 0555 or 0777 for directories.
  std::uint32_t perm = 0;
};

// What an entry of a walked tree is.
enum class EntryType { File, Dir, Link, Other };  // Other: a FIFO, a device, a socket

// One entry of a directory listing. listed is what the listing says the entry is (File when
// it does not say): the walk decides from the opened entry, and trusts the listing only to leave
// alone what it may not even open (a link, a device).
struct DirEntry {
  std::string name;
  EntryType listed = EntryType::File;
#ifdef _WIN32
  std::wstring systemName;  // the name exactly as the listing gave it
#endif
};

// Status of a path, following symbolic links and junctions. The error's kind is
// ErrorKind::NotExist when the file, the path or the network path is not found. Errors are
// "stat" errors.
[[nodiscard]] Error statFollow(std::string_view path, FileStatus& out);

// Creates a directory and its missing parents with the permission bits perm (ignored on
// Windows); an existing directory (or link to one) is fine. Errors are "mkdir" errors for the
// path or the parent that could not be made.
[[nodiscard]] Error makeDirAll(std::string_view path, std::uint32_t perm);

// Bytes held in memory from malloc rather than operator new, so that a block too large for the
// memory left is an error to return instead of the end of the program (see platform/fatal.h).
class ByteBuffer {
 public:
  // Makes room for size bytes, dropping the old content; false when memory cannot be had.
  [[nodiscard]] bool allocate(std::size_t size) {
    data_.reset();
    size_ = 0;
    if (size == 0) return true;
    data_.reset(static_cast<char*>(std::malloc(size)));
    if (data_ == nullptr) return false;
    size_ = size;
    return true;
  }
  char* data() noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  // Makes room for size bytes (no fewer than size()), keeping the content; false when memory
  // cannot be had, the content then unchanged.
  [[nodiscard]] bool grow(std::size_t size) {
    char* grown = static_cast<char*>(std::realloc(data_.get(), size));
    if (grown == nullptr) return false;
    static_cast<void>(data_.release());
    data_.reset(grown);
    size_ = size;
    return true;
  }
  // Shortens the content to size bytes (size no more than size()).
  void shrink(std::size_t size) noexcept { size_ = size < size_ ? size : size_; }
  // Never a null pointer, even when empty: readers such as the YAML parser insist on one.
  std::string_view view() const noexcept {
    return data_ != nullptr ? std::string_view(data_.get(), size_) : std::string_view("");
  }

 private:
  struct Free {
    void operator()(char* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<char, Free> data_;
  std::size_t size_ = 0;
};

// How much readWholeFile asks the system for at once.
inline constexpr std::size_t kReadChunk = 64 * 1024;

// Reads a regular file into memory, as much as it held when it was opened: a file that grows
// meanwhile is read as it was, one that shrinks to its new end. On POSIX a file whose size
// reads 0 (as file systems such as /proc report for files that hold text) is read to its end, as
// far as memory allows. The open never blocks; on Windows it shares reading, writing and deleting
// (another program may replace the file by renaming meanwhile) and waits out another program's
// brief lock. Errors:
// "open PATH: ..."; "read PATH: not a regular file" for a directory, device, FIFO, socket or
// pipe; "read PATH: ..." with the system's description when reading fails or the file is too
// large for the memory left.
[[nodiscard]] Error readWholeFile(std::string_view path, ByteBuffer& out);

// Removes a tree: links, FIFOs, devices and sockets are removed as entries and never followed or
// opened, read-only entries have the attribute cleared first, a missing path counts as removed,
// and the walk goes on past entries it cannot remove, so directories that still hold something
// stay. No path length limit applies inside the tree. Returns the first failure
// met, a "remove" error (or "open"/"readdir"/"chmod" for a directory that could not be emptied).
[[nodiscard]] Error removeAll(std::string_view path);

// An open file, closed when the object goes away (an error of that implicit close is ignored;
// call close() to see it).
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens for reading; others may read and write the file meanwhile.
  [[nodiscard]] static Error openRead(std::string_view path, File& out);
  // Opens for reading and writing, creating the file with 0666 or truncating an existing one.
  // On Windows nobody else may open it meanwhile, and a file that another program holds open
  // fails with the sharing violation rather than being rewritten under it. A directory at path
  // gives "open PATH: is a directory", a file mounted there (POSIX) "open PATH: is a mount
  // point". Anything else at path that is not a regular file (a link, a FIFO, a device, a socket;
  // on Windows a symbolic link, junction or special reparse point), and a regular file with other
  // names (hard links), is never written through nor truncated: it is removed as an entry and a
  // new file takes its place ("remove" error if it cannot be). perm is the bits the file is to
  // end with (POSIX): an existing file whose bits differ gets them before anything is written,
  // and one whose bits this user may not set (another owner's) is replaced the same way, or, where
  // its directory keeps it, left untouched with "chmod PATH: Operation not permitted". On Windows
  // perm is not used here, and an existing file keeps its hidden and system attributes.
  [[nodiscard]] static Error createTruncate(std::string_view path, std::uint32_t perm, File& out);

  // Reads up to size bytes; got is 0 at the end of the file.
  [[nodiscard]] Error read(char* buffer, std::size_t size, std::size_t& got);
  // Writes all of data unless the system fails or stops making progress; written says how much
  // went out.
  [[nodiscard]] Error write(const char* data, std::size_t size, std::size_t& written);
  // Flushes the file's data to the storage device.
  [[nodiscard]] Error sync();
  // The opened file's own status ("stat" errors).
  [[nodiscard]] Error status(FileStatus& out);
  // Sets the permission bits; on Windows only the read-only attribute follows the owner-write bit.
  // Bits that are already the file's are not set again: a change of nothing is not asked of the
  // system, which refuses even that to a user who is not the owner.
  [[nodiscard]] Error chmod(std::uint32_t perm);
  // Closes the file; a file that is not open closes successfully.
  [[nodiscard]] Error close();

  bool isOpen() const noexcept;

 private:
  friend class Dir;
  std::string path_;  // as the caller passed it, for error texts
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// A directory opened for a tree walk: its entries are opened through it, and what an entry is
// comes from the opened entry, never from the listing or from a path looked up again, so that a
// tree changing under the walk cannot lead it outside (a link never is followed) or into a
// FIFO or device. Natively entries are opened relative to the open directory, so no path length
// limit applies; on Windows the walk's paths are \\?\ paths computed once for the root, with the
// listed names appended exactly. Error texts name the path as the caller gave the root, joined
// with the entries' names by this system's rules.
class Dir {
 public:
  Dir();
  Dir(Dir&& other) noexcept;
  Dir& operator=(Dir&& other) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();

  // Opens the root of a walk, following links: a tree may be reached through one. "open" errors.
  [[nodiscard]] static Error openRoot(std::string_view path, Dir& out);

  // The opened directory's own status ("stat" errors).
  [[nodiscard]] Error status(FileStatus& out);
  // All entries except "." and "..", in the system's order. "open" errors when listing cannot
  // start, "readdir" when it fails part-way.
  [[nodiscard]] Error list(std::vector<DirEntry>& out);
  // Opens an entry of a source tree for reading, links not followed: a regular file into file
  // (others may read and write it meanwhile), a directory into dir. type says which, or that the
  // entry is a link or another kind, which is not opened. "open" errors.
  [[nodiscard]] Error openEntry(const DirEntry& entry, EntryType& type, File& file, Dir& dir);
  // Creates the directory name with the bits perm (ignored on Windows) or reuses the directory,
  // or link to one, already there. "mkdir" errors.
  [[nodiscard]] Error makeDir(const DirEntry& entry, std::uint32_t perm, Dir& out);
  // File::createTruncate for the entry name, and one mend: an existing regular file of this user
  // with no other name whose only obstacle is its mode (no owner-write or owner-read bit; on
  // Windows the read-only attribute) is made readable and writable for its owner and opened
  // again.
  [[nodiscard]] Error createFile(const DirEntry& entry, std::uint32_t perm, File& out);

  // The directory's path for error texts, and an entry's.
  const std::string& path() const;
  std::string entryPath(const DirEntry& entry) const;

  struct State;  // per platform

 private:
  std::unique_ptr<State> state_;
};

// Cleaning and joining by this system's path rules (backslashes and drives on Windows).
std::string cleanPath(std::string_view path);
std::string joinPath(std::string_view dir, std::string_view name);

// The system's description of an error code (errno on POSIX, a Win32 code on Windows), as the
// error texts carry it.
std::string systemErrorText(std::uint32_t code);

#ifdef _WIN32
// A path's own attributes (links not followed), and setting them; Windows only.
[[nodiscard]] Error getAttributes(std::string_view path, std::uint32_t& out);
[[nodiscard]] Error setAttributes(std::string_view path, std::uint32_t attributes);
#endif

}  // namespace orvan::platform
