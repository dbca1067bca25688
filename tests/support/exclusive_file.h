#pragma once

// A file held open by the test with no sharing at all, the way a program that locks a file in
// use holds it: nobody else can open it, not even for reading. Only Windows has such share
// modes; on POSIX held() is false.

#include <string>

namespace orvan::testing {

class ExclusiveFile {
 public:
  explicit ExclusiveFile(const std::string& path);
  ~ExclusiveFile();
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  bool held() const { return handle_ != nullptr; }

 private:
  void* handle_ = nullptr;
};

}  // namespace orvan::testing
