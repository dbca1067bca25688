#pragma once

// Fault injection for the file-system layer: a test arms faults, and each chosen call (the nth
// call of a kind, optionally only on one path, and as many after it as the fault lasts) fails
// with a chosen system error code (errno on POSIX, a Win32 error code on Windows) instead of
// reaching the system. Nothing arms a fault outside the tests, so the program pays a look at an
// empty list per call.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::platform {

// Lock is the roll lock's own call: natively its flock on the staged directory, on Windows each
// open of the staged directory as the lock. A hit Untyped, POSIX only, fails nothing: the
// listing of its path then reports no entry types, as the listings of some file systems do (ext2
// without its filetype feature), and the fault's code is not used. A hit MountUnknown (POSIX
// only) fails nothing either: the system is not asked whether the file opened for overwriting at
// its path is the root of a mount, as Linux before 5.8 cannot say.
enum class FsCall {
  Stat,
  ReadDir,
  MakeDir,
  Open,
  Read,
  Write,
  Sync,
  Chmod,
  Close,
  Remove,
  Lock,
  Untyped,
  MountUnknown
};

// A fault's times for one that never clears.
inline constexpr int kEveryCall = 0;

struct FsFault {
  FsCall call = FsCall::Open;
  std::string path;           // the path the layer was given; empty matches every path
  int nth = 1;                // the nth matching call is hit first, counting from 1
  std::uint32_t code = 0;     // the system error code the call fails with
  bool shortWrite = false;    // Write only: write half the bytes and report no error
  bool pathIsSuffix = false;  // path matches every path that ends with it
  int times = 1;              // matching calls hit in a row from the nth; kEveryCall: all
  // The process is killed at this call, as by a power cut or SIGKILL (the platform layer does
  // it), so that a test can show what an interrupted run leaves behind.
  bool kill = false;
};

namespace fault_detail {
struct Armed {
  FsFault fault;
  int seen = 0;
  int hits = 0;
};
inline std::vector<Armed> armed;
}  // namespace fault_detail

// Whether any fault is armed: a hot loop builds the paths to match only then.
inline bool faultsArmed() { return !fault_detail::armed.empty(); }

// The armed fault if this call is one to hit, else nullptr. A fault hits its times matching
// calls from the nth on, then clears (a fault of kEveryCall never does). A hit Close still
// closes the file; every other hit call is not made.
inline const FsFault* hitFault(FsCall call, std::string_view path) {
  for (fault_detail::Armed& a : fault_detail::armed) {
    if (call != a.fault.call) continue;
    if (a.fault.times != kEveryCall && a.hits >= a.fault.times) continue;
    if (!a.fault.path.empty()) {
      const bool matches =
          a.fault.pathIsSuffix ? path.ends_with(a.fault.path) : path == a.fault.path;
      if (!matches) continue;
    }
    if (a.seen < a.fault.nth) ++a.seen;
    if (a.seen < a.fault.nth) continue;
    ++a.hits;
    return &a.fault;
  }
  return nullptr;
}

// One more seam of the test build: a shorter wait for the roll lock than the shipped one
// (0: the shipped bound).
namespace test_seam {
inline std::uint32_t rollLockBoundMs = 0;
}  // namespace test_seam

// --- Stand-ins for the system's answers that Wine fakes or never gives (Windows) -------------
// Nothing sets them outside the tests; each is asked where the launcher would ask the system,
// so that the code around the call runs as it does on Windows.
namespace test_seam {

// The NT status of a look at an entry that a call failed on with access denied
// (platform/nt_open_windows.h); 0: ask the system. STATUS_DELETE_PENDING stands in for an entry
// whose delete is pending, which Wine never reports.
inline std::uint32_t entryNtStatus = 0;

// A process that holds a file, as the Restart Manager lists it, and what asking the system
// about its process id finds.
struct StandInHolder {
  std::string name;  // the Restart Manager's own name for it
  std::uint32_t pid = 0;
  std::string image;    // the full path of its image; empty: it cannot be asked (another user's)
  bool reused = false;  // the id belongs to another process by now (its start time differs)
};

// The Restart Manager's answer to who holds a file: the holders, and how many of them each
// RmGetList call lists (listed[i] at the (i+1)th call, the last one for every later call;
// empty: all of them), so that a list can outgrow the room of one call and grow between two.
struct HolderStandIn {
  std::vector<StandInHolder> holders;
  std::vector<std::size_t> listed;
  std::uint32_t listError = 0;  // every RmGetList call fails with it
  int asks = 0;                 // the RmGetList calls made, counted by the stand-in
  int opened = 0;               // the processes opened, and closed again, counted likewise
  int closed = 0;
};
inline HolderStandIn* holderStandIn = nullptr;  // null: ask the system

// The Win32 error codes that the program's start (CreateProcessW) fails with, one per try in
// turn; a 0, or a try past the list, is made. Wine starts what Windows refuses (a long program
// path), so the fall-back from one form of the program's path to the other runs only this way.
inline std::vector<std::uint32_t> startFailures;
inline std::vector<std::string> startsTried;  // the program paths each try was given

}  // namespace test_seam

// ---- Holds: a call paused for a moment (tests only) ----------------------------------------
// Beside the faults above, which fail a call or kill the process at it, a hold pauses a call
// just before it is made, so that a test can change the file system at that very moment and
// then let the call go on: remove the staged tree between the roll lock's open and its flock,
// say. Only a call that the layer precedes with holdPoint can be held: so far the roll lock's
// flock (FsCall::Lock, POSIX; on Windows the open is the lock, with no moment between the two,
// so there is nothing to hold). The test build of the launcher sets the hook
// (tests/support/fault_shim.cpp), which chooses the call and waits; the program pays a look at
// a null pointer.
namespace test_seam {
inline void (*hold)(FsCall call, std::string_view path) = nullptr;
}  // namespace test_seam

inline void holdPoint(FsCall call, std::string_view path) {
  if (test_seam::hold != nullptr) test_seam::hold(call, path);
}
// ---- End of holds ----------------------------------------------------------------------------

// Arms faults for as long as it lives; tests only.
class ScopedFault {
 public:
  explicit ScopedFault(std::initializer_list<FsFault> faults)
      : ScopedFault(std::vector<FsFault>(faults)) {}
  explicit ScopedFault(const std::vector<FsFault>& faults) {
    fault_detail::armed.clear();
    for (const FsFault& f : faults) fault_detail::armed.push_back({f});
  }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
  ~ScopedFault() { fault_detail::armed.clear(); }

  // Whether every fault was hit, so that a test cannot pass without them.
  bool allFired() const {
    for (const fault_detail::Armed& a : fault_detail::armed) {
      if (a.hits == 0) return false;
    }
    return true;
  }
  // How many calls the faults hit, all together.
  int hits() const {
    int total = 0;
    for (const fault_detail::Armed& a : fault_detail::armed) total += a.hits;
    return total;
  }
};

}  // namespace orvan::platform
