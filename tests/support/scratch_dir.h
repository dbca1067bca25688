#pragma once

// A fresh directory under the system's temporary directory, removed with everything in it when
// the test ends. Paths are handed out as UTF-8 in the system's own form.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::testing {

inline std::string utf8Path(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

inline std::filesystem::path pathFromUtf8(std::string_view s) {
  return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = std::filesystem::temp_directory_path() /
            ("orvan-e2e-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of name (which may hold separators) inside the directory.
  std::string str(std::string_view name = {}) const {
    return utf8Path(name.empty() ? path_ : (path_ / pathFromUtf8(name)).make_preferred());
  }
  // Creates the directory name (and its parents) and returns its path.
  std::string makeDir(std::string_view name) const {
    std::filesystem::create_directories(path_ / pathFromUtf8(name));
    return str(name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace orvan::testing
