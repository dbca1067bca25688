// The Restart Manager asked who holds a file: a session of its own, the one file registered,
// its holders read into a list on the stack, the session ended. A file held by more processes
// than the list has room for is reported as held by nobody known.

#include "platform/in_use_windows.h"

#include <windows.h>

#include <restartmanager.h>

#include <vector>

#include "platform/faults.h"
#include "platform/handle_windows.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

namespace {

using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR[]);
using EndSession = DWORD(WINAPI*)(DWORD);
using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR[], UINT, RM_UNIQUE_PROCESS[], UINT,
                                         LPCWSTR[]);
using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO[], LPDWORD);

template <class Function>
Function entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The program's file name, or the name the Restart Manager gives it when the process cannot be
// asked (another user's, an elevated one).
std::string holderName(const RM_PROCESS_INFO& info) {
  OwnedHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info.Process.dwProcessId));
  if (process.valid()) {
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    if (QueryFullProcessImageNameW(process.get(), 0, image, &size)) {
      std::wstring_view path(image, size);
      const size_t slash = path.find_last_of(L"\\/");
      return toUtf8(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
    }
  }
  return toUtf8(info.strAppName);
}

}  // namespace

std::string inUseText(const std::wstring& sys) {
  if (test_seam::holders != nullptr) return inUseSuffix(*test_seam::holders);
  // Loaded once and kept: the launcher has one thread, and the system unloads it at the end.
  static HMODULE module = nullptr;
  if (module == nullptr)
    module = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return {};
  const auto start = entry<StartSession>(module, "RmStartSession");
  const auto end = entry<EndSession>(module, "RmEndSession");
  const auto add = entry<RegisterResources>(module, "RmRegisterResources");
  const auto list = entry<GetList>(module, "RmGetList");
  if (start == nullptr || end == nullptr || add == nullptr || list == nullptr) return {};
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start(&session, 0, key) != ERROR_SUCCESS) return {};
  std::vector<FileHolder> holders;
  const std::wstring path = toWide(plainFullPath(toUtf8(sys)));
  LPCWSTR files[] = {path.c_str()};
  // Room for more holders than the text names; a longer list is not read (nobody is named).
  RM_PROCESS_INFO found[kHoldersNamed + 5];
  UINT needed = 0;
  UINT count = sizeof found / sizeof found[0];
  DWORD reasons = 0;
  if (add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
      list(session, &needed, &count, found, &reasons) == ERROR_SUCCESS) {
    for (UINT i = 0; i < count && i < sizeof found / sizeof found[0]; ++i) {
      holders.push_back({holderName(found[i]), found[i].Process.dwProcessId});
    }
  }
  end(session);
  return inUseSuffix(holders);
}

}  // namespace orvan::platform
