#pragma once

// A scoped temporary directory per test, and small file helpers on UTF-8 paths. The directory
// and everything in it is removed when the object goes away, read-only entries included; links
// inside are removed, never followed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace orvan::test {

inline std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Grants the owner every permission on path and, for a real directory, on everything below it,
// so that the tree can be removed; links are left alone.
inline void makeRemovable(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || fs::is_symlink(status) || !fs::exists(status)) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  if (!fs::is_directory(status)) return;
  fs::directory_iterator it(path, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) makeRemovable(it->path());
}

class TempDir {
 public:
  TempDir() {
    namespace fs = std::filesystem;
    std::random_device seed;
    std::mt19937_64 random(
        seed() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = base / ("orvan-test-" + std::to_string(random() % 1000000000));
      std::error_code ec;
      if (fs::create_directory(candidate, ec)) {
        root_ = candidate;
        path_ = utf8Path(candidate);
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary directory under " + utf8Path(base));
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    makeRemovable(root_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The directory's path, in the system's own separators.
  const std::string& path() const { return path_; }
  // A path below it; rel uses "/", the result the system's separators.
  std::string sub(std::string_view rel) const {
    return utf8Path((root_ / fsPath(rel)).make_preferred());
  }

 private:
  std::filesystem::path root_;
  std::string path_;
};

inline void writeFile(const std::string& path, std::string_view content) {
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that differ from one position to the next, over several copy buffers.
inline std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return out;
}

inline void makeDirs(const std::string& path) { std::filesystem::create_directories(fsPath(path)); }

inline bool pathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
}

inline void setReadOnly(const std::string& path, bool readOnly) {
  namespace fs = std::filesystem;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(fsPath(path), readOnly ? write : fs::perms::owner_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

inline bool isReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  return (fs::status(fsPath(path)).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Whether a read-only file refuses to be opened for writing here. Root (and Wine run as root)
// writes through read-only files, so read-only cases are real only when this holds.
inline bool readOnlyIsEnforced(const TempDir& dir) {
  const std::string probe = dir.sub("read-only-probe");
  writeFile(probe, "probe");
  setReadOnly(probe, true);
  bool refused;
  {
    std::ofstream out(fsPath(probe), std::ios::binary | std::ios::app);
    refused = !out.is_open();
  }
  setReadOnly(probe, false);
  std::filesystem::remove(fsPath(probe));
  return refused;
}

}  // namespace orvan::test
