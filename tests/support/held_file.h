#pragma once

// A file held open the way another program in use holds it: others may still read and write it,
// but it cannot be deleted while it is held. Only Windows has such a lock; on POSIX an open file
// can always be unlinked, so held() is false there.

#include <string>

namespace orvan::testing {

class HeldFile {
 public:
  explicit HeldFile(const std::string& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace orvan::testing
