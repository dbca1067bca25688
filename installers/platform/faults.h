#pragma once

// Fault injection for the file-system layer: a test arms one fault, and the chosen call (the
// nth call of a kind, optionally only on one path) fails with a chosen system error code
// (errno on POSIX, a Win32 error code on Windows) instead of reaching the system. Nothing arms
// a fault outside the tests, so the program pays one test of a flag per call.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::platform {

enum class FsCall { Stat, ReadDir, MakeDir, Open, Read, Write, Sync, Chmod, Close, Remove };

struct FsFault {
  FsCall call = FsCall::Open;
  std::string path;         // the path the layer was given; empty matches every path
  int nth = 1;              // the nth matching call is hit, counting from 1
  std::uint32_t code = 0;   // the system error code the call fails with
  bool shortWrite = false;  // Write only: write half the bytes and report no error
};

namespace fault_detail {
inline bool armed = false;
inline bool fired = false;
inline int seen = 0;
inline FsFault fault;
}  // namespace fault_detail

// The armed fault if this call is the one to hit, else nullptr. Each fault hits at most once.
// A hit Close still closes the file; every other hit call is not made.
inline const FsFault* hitFault(FsCall call, std::string_view path) {
  using namespace fault_detail;
  if (!armed || fired || call != fault.call) return nullptr;
  if (!fault.path.empty() && path != fault.path) return nullptr;
  if (++seen != fault.nth) return nullptr;
  fired = true;
  return &fault;
}

// Arms one fault for as long as it lives; tests only.
class ScopedFault {
 public:
  explicit ScopedFault(FsFault fault) {
    fault_detail::fault = std::move(fault);
    fault_detail::seen = 0;
    fault_detail::fired = false;
    fault_detail::armed = true;
  }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
  ~ScopedFault() { fault_detail::armed = false; }

  // Whether the fault was hit, so that a test cannot pass without it.
  bool fired() const { return fault_detail::fired; }
};

}  // namespace orvan::platform
