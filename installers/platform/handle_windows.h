#pragma once

// An owned Win32 handle, closed when it goes away. Windows platform files only.

#include <windows.h>

namespace orvan::platform {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h = nullptr) : h_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (valid()) CloseHandle(h_);
  }
  // Both failure values count: CreateFileW returns INVALID_HANDLE_VALUE, most others NULL.
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

}  // namespace orvan::platform
