// The Restart Manager asked who holds a file: a session of its own, the one file registered,
// its holders read (asked again with more room while the list outgrows it), the session ended;
// then each holder's process asked for its image, if it is still the process listed.
//
// A test build can stand in for the Restart Manager and the process look-up (platform/faults.h):
// Wine's Restart Manager lists nobody, so only the stand-in shows the code around the calls.

#include "platform/in_use_windows.h"

#include <windows.h>

#include <restartmanager.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "platform/faults.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

namespace {

// The calls behind the holders' names: the system's, or the test build's stand-in.
struct HolderCalls {
  DWORD(WINAPI* start)(DWORD*, DWORD, WCHAR[]);
  DWORD(WINAPI* end)(DWORD);
  DWORD(WINAPI* add)(DWORD, UINT, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT, LPCWSTR[]);
  DWORD(WINAPI* list)(DWORD, UINT*, UINT*, RM_PROCESS_INFO[], LPDWORD);
  HANDLE(WINAPI* openProcess)(DWORD, BOOL, DWORD);
  BOOL(WINAPI* times)(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME, LPFILETIME);
  BOOL(WINAPI* image)(HANDLE, DWORD, LPWSTR, PDWORD);
  BOOL(WINAPI* close)(HANDLE);
};

template <class Function>
bool entry(HMODULE module, const char* name, Function& out) {
  out = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return out != nullptr;
}

// rstrtmgr.dll from the system directory, loaded on the first call and kept: the launcher has
// one thread, and the system unloads it at the end. Null when it cannot be loaded.
const HolderCalls* systemCalls() {
  static HolderCalls calls{nullptr,
                           nullptr,
                           nullptr,
                           nullptr,
                           OpenProcess,
                           GetProcessTimes,
                           QueryFullProcessImageNameW,
                           CloseHandle};
  static bool loaded = false;
  if (!loaded) {
    const HMODULE module = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    loaded = module != nullptr && entry(module, "RmStartSession", calls.start) &&
             entry(module, "RmEndSession", calls.end) &&
             entry(module, "RmRegisterResources", calls.add) &&
             entry(module, "RmGetList", calls.list);
  }
  return loaded ? &calls : nullptr;
}

// --- The stand-in: each holder's process is "opened" as a handle that is its place in the list
// plus one; its listed start time is its pid, the running one differs for a reused id.

const test_seam::StandInHolder* standInProcess(HANDLE h) {
  const auto at = reinterpret_cast<std::uintptr_t>(h);
  const auto& holders = test_seam::holderStandIn->holders;
  return at >= 1 && at <= holders.size() ? &holders[at - 1] : nullptr;
}

FILETIME standInStart(std::uint32_t pid, bool reused) { return {pid + (reused ? 1u : 0u), 0}; }

DWORD WINAPI standInStartSession(DWORD* session, DWORD, WCHAR[]) {
  *session = 1;
  return ERROR_SUCCESS;
}
DWORD WINAPI standInEndSession(DWORD) { return ERROR_SUCCESS; }
DWORD WINAPI standInRegister(DWORD, UINT, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT, LPCWSTR[]) {
  return ERROR_SUCCESS;
}
DWORD WINAPI standInList(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO found[], LPDWORD) {
  test_seam::HolderStandIn& s = *test_seam::holderStandIn;
  const std::size_t call = static_cast<std::size_t>(s.asks++);
  if (s.listError != 0) return s.listError;
  std::size_t listed = s.holders.size();
  if (!s.listed.empty()) listed = std::min(listed, s.listed[std::min(call, s.listed.size() - 1)]);
  *needed = static_cast<UINT>(listed);
  if (listed > *count) return ERROR_MORE_DATA;
  for (std::size_t i = 0; i < listed; ++i) {
    const test_seam::StandInHolder& h = s.holders[i];
    found[i] = RM_PROCESS_INFO{};
    found[i].Process.dwProcessId = h.pid;
    found[i].Process.ProcessStartTime = standInStart(h.pid, false);
    const std::wstring name = toWide(h.name);
    wcsncpy(found[i].strAppName, name.c_str(), CCH_RM_MAX_APP_NAME);
  }
  *count = static_cast<UINT>(listed);
  return ERROR_SUCCESS;
}
HANDLE WINAPI standInOpenProcess(DWORD, BOOL, DWORD pid) {
  const auto& holders = test_seam::holderStandIn->holders;
  for (std::size_t i = 0; i < holders.size(); ++i) {
    if (holders[i].pid == pid && !holders[i].image.empty()) {
      ++test_seam::holderStandIn->opened;
      return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(i + 1));
    }
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
BOOL WINAPI standInTimes(HANDLE h, LPFILETIME created, LPFILETIME, LPFILETIME, LPFILETIME) {
  const test_seam::StandInHolder* holder = standInProcess(h);
  if (holder == nullptr) return FALSE;
  *created = standInStart(holder->pid, holder->reused);
  return TRUE;
}
BOOL WINAPI standInImage(HANDLE h, DWORD, LPWSTR out, PDWORD size) {
  const test_seam::StandInHolder* holder = standInProcess(h);
  if (holder == nullptr) return FALSE;
  const std::wstring image = toWide(holder->image);
  if (image.size() >= *size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  wcscpy(out, image.c_str());
  *size = static_cast<DWORD>(image.size());
  return TRUE;
}
BOOL WINAPI standInClose(HANDLE h) {
  if (standInProcess(h) == nullptr) return FALSE;
  ++test_seam::holderStandIn->closed;
  return TRUE;
}

constexpr HolderCalls kStandIn{standInStartSession, standInEndSession,  standInRegister,
                               standInList,         standInOpenProcess, standInTimes,
                               standInImage,        standInClose};

// The full path of the process's image: MAX_PATH first, then the longest path there is.
std::string imagePath(const HolderCalls& calls, HANDLE process) {
  for (const DWORD room : {DWORD{MAX_PATH}, DWORD{32768}}) {
    std::wstring image(room, L'\0');
    DWORD size = room;
    if (calls.image(process, 0, image.data(), &size)) {
      image.resize(size);
      return toUtf8(image);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return {};
}

// What the system says of the process under a listed holder's id.
HolderProcess lookUp(const HolderCalls& calls, const RM_UNIQUE_PROCESS& listed) {
  HolderProcess found;
  const HANDLE process =
      calls.openProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, listed.dwProcessId);
  if (process == nullptr) return found;
  found.opened = true;
  FILETIME created, exited, kernel, user;
  if (calls.times(process, &created, &exited, &kernel, &user)) {
    found.timesRead = true;
    found.sameStart = created.dwLowDateTime == listed.ProcessStartTime.dwLowDateTime &&
                      created.dwHighDateTime == listed.ProcessStartTime.dwHighDateTime;
  }
  found.image = imagePath(calls, process);
  calls.close(process);
  return found;
}

}  // namespace

std::string inUseText(const std::wstring& sys) {
  const HolderCalls* calls = test_seam::holderStandIn != nullptr ? &kStandIn : systemCalls();
  if (calls == nullptr) return {};
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (calls->start(&session, 0, key) != ERROR_SUCCESS) return {};
  const std::wstring path = toWide(plainFullPath(toUtf8(sys)));
  LPCWSTR files[] = {path.c_str()};
  std::vector<RM_PROCESS_INFO> listed;
  if (calls->add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
    listed = readGrowingList<RM_PROCESS_INFO>(
        [&](RM_PROCESS_INFO* into, std::uint32_t& filled, std::uint32_t& needed) {
          UINT count = filled;
          UINT need = 0;
          DWORD reasons = 0;
          const DWORD code = calls->list(session, &need, &count, into, &reasons);
          filled = count;
          needed = need;
          if (code == ERROR_SUCCESS) return ListAnswer::Complete;
          return code == ERROR_MORE_DATA ? ListAnswer::MoreData : ListAnswer::Failed;
        });
  }
  calls->end(session);
  std::vector<FileHolder> holders;
  for (const RM_PROCESS_INFO& info : listed) {
    const std::wstring_view name(info.strAppName, wcsnlen(info.strAppName, CCH_RM_MAX_APP_NAME));
    holders.push_back(
        {holderName(toUtf8(name), lookUp(*calls, info.Process)), info.Process.dwProcessId});
  }
  return inUseSuffix(holders);
}

}  // namespace orvan::platform
