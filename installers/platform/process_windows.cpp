// Starting the application on Windows: CreateProcessW on the file the search found, with stdin
// from "NUL", the launcher's own stdout and stderr, an explicit list of the handles the child
// inherits, and the launcher's environment (SYSTEMROOT added when missing). Paths go to the
// system in their long form (\\?\) when they reach the classic length limit; the program's
// own path only from MAX_PATH on (see programPathForms).

#include <windows.h>

#include <cstring>

#include "child_env.h"
#include "cmdline.h"
#include "console_event.h"
#include "exe_lookup.h"
#include "handle_list.h"
#include "platform/faults.h"
#include "platform/handle_windows.h"
#include "platform/process.h"
#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan::platform {

namespace {

class AttributeList {
 public:
  AttributeList() = default;
  ~AttributeList() {
    if (initialized_) DeleteProcThreadAttributeList(get());
  }
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;

  [[nodiscard]] bool init(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    buffer_.assign(size, 0);
    initialized_ = InitializeProcThreadAttributeList(get(), count, 0, &size) != 0;
    return initialized_;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
  }

 private:
  std::vector<char> buffer_;
  bool initialized_ = false;
};

// Whether the variable exists; its value, possibly empty, in value.
bool environmentVariable(const wchar_t* name, std::wstring& value) {
  value.assign(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      value.clear();
      return GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    }
    if (n < value.size()) {
      value.resize(n);
      return true;
    }
    value.assign(n, L'\0');
  }
}

bool isProgramFile(const std::string& path) {
  DWORD attrs = GetFileAttributesW(systemPath(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Who a file is: the 128-bit id of FILE_ID_INFO where the file system gives one (ReFS ids do not
// fit the 64-bit index, which is not unique there), and the volume serial and 64-bit index that
// every file system gives.
struct FileIdentity {
  bool hasFullId = false;
  FILE_ID_INFO fullId{};
  DWORD volume = 0;
  ULONGLONG index = 0;
};

bool fileIdentity(const std::string& path, FileIdentity& identity) {
  OwnedHandle h(CreateFileW(systemPath(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return false;
  identity.hasFullId = GetFileInformationByHandleEx(h.get(), FileIdInfo, &identity.fullId,
                                                    sizeof identity.fullId) != 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool isSameProgramFile(const std::string& a, const std::string& b) {
  FileIdentity ia, ib;
  if (!fileIdentity(a, ia) || !fileIdentity(b, ib)) return false;
  if (ia.hasFullId && ib.hasFullId) {
    return ia.fullId.VolumeSerialNumber == ib.fullId.VolumeSerialNumber &&
           std::memcmp(ia.fullId.FileId.Identifier, ib.fullId.FileId.Identifier,
                       sizeof ia.fullId.FileId.Identifier) == 0;
  }
  return ia.volume == ib.volume && ia.index == ib.index;
}

// One of the launcher's standard handles, made inheritable, or NULL when the launcher has none
// (started from a shortcut) or it cannot be passed on: the child then goes without it rather
// than not starting at all.
HANDLE inheritableStdHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  if (!SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return nullptr;
  return h;
}

// The system's Windows directory (C:\Windows), or empty if the system does not say.
std::wstring windowsDirectory() {
  std::wstring dir(MAX_PATH, L'\0');
  for (;;) {
    UINT n = GetSystemWindowsDirectoryW(dir.data(), static_cast<UINT>(dir.size()));
    if (n == 0) return {};
    if (n < dir.size()) {
      dir.resize(n);
      return dir;
    }
    dir.assign(n, L'\0');
  }
}

// The launcher's environment, with SYSTEMROOT added when it is missing.
std::wstring childEnvironment() {
  wchar_t* block = GetEnvironmentStringsW();
  std::wstring child = childEnvironmentBlock(block, windowsDirectory());
  if (block != nullptr) FreeEnvironmentStringsW(block);
  return child;
}

static_assert(kCtrlCEvent == CTRL_C_EVENT && kCtrlBreakEvent == CTRL_BREAK_EVENT);

// Ctrl+C and Ctrl+Break in a console that the launcher shares with Java (the console twin run
// from cmd.exe) reach both (console_event.h says what is waited through); POSIX ignores SIGINT
// for the wait the same way. A handler routine of the launcher's own is not inherited, whereas
// SetConsoleCtrlHandler(NULL, TRUE) would be, and Java would no longer hear Ctrl+C at all.
BOOL WINAPI leaveInterruptToChild(DWORD event) {
  return waitsThroughConsoleEvent(event) ? TRUE : FALSE;
}

class InterruptsLeftToChild {
 public:
  InterruptsLeftToChild() : added_(SetConsoleCtrlHandler(leaveInterruptToChild, TRUE) != 0) {}
  ~InterruptsLeftToChild() {
    if (added_) SetConsoleCtrlHandler(leaveInterruptToChild, FALSE);
  }
  InterruptsLeftToChild(const InterruptsLeftToChild&) = delete;
  InterruptsLeftToChild& operator=(const InterruptsLeftToChild&) = delete;

 private:
  bool added_;
};

// Some descriptions name the file through an insert ("%1 is not a valid Win32 application."),
// which the message is fetched without; put the file in its place.
Error startError(const std::string& name, const std::string& file, DWORD code) {
  std::string text = systemMessage(code);
  for (size_t at = text.find("%1"); at != std::string::npos;
       at = text.find("%1", at + file.size())) {
    text.replace(at, 2, file);
  }
  return pathError("start", name, text);
}

}  // namespace

Error findProgram(const std::string& name, std::string& file) {
  WindowsSearchEnv env;
  std::wstring value;
  if (environmentVariable(L"PATH", value)) env.path = toUtf8(value);
  if (environmentVariable(L"PATHEXT", value)) env.pathExt = toUtf8(value);
  env.noCurrentDirectory = environmentVariable(L"NoDefaultCurrentDirectoryInExePath", value);
  return lookupWindowsProgram(name, env, FileProbe{isProgramFile, isSameProgramFile}, file);
}

Error runProgram(const std::string& file, const std::string& name,
                 const std::vector<std::string>& args, ProgramEnd& end) {
  std::vector<std::wstring> words;
  words.reserve(args.size() + 1);
  words.push_back(toWide(name));
  for (const std::string& arg : args) words.push_back(toWide(arg));
  std::wstring commandLine = joinWindowsCommandLine(words);
  if (Error tooLong = checkCommandLineLength(name, commandLine)) return tooLong;

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) return startError(name, file, GetLastError());
  HANDLE out = inheritableStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = inheritableStdHandle(STD_ERROR_HANDLE);

  // Only these handles reach the child, however many inheritable ones the launcher holds.
  std::vector<void*> handles = inheritedHandleList({nul.get(), out, err});
  AttributeList attributes;
  if (!attributes.init(1)) return startError(name, file, GetLastError());
  if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                 handles.data(), handles.size() * sizeof(HANDLE), nullptr,
                                 nullptr)) {
    return startError(name, file, GetLastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = out;
  startup.StartupInfo.hStdError = err;
  startup.lpAttributeList = attributes.get();

  std::wstring environment = childEnvironment();
  // From before the start, so that a Ctrl+C just after it cannot end the launcher alone.
  const InterruptsLeftToChild interrupts;
  PROCESS_INFORMATION process{};
  // The tick count, which no change of the clock moves, rather than steady_clock, whose runtime
  // support adds a sixth to the exe.
  const ULONGLONG started = GetTickCount64();
  std::size_t tries = 0;
  auto create = [&](const std::string& application) {
    // A test build's stand-in for the system refusing this try (platform/faults.h).
    if (tries < test_seam::startFailures.size()) {
      test_seam::startsTried.push_back(application);
      if (const DWORD refused = test_seam::startFailures[tries++]) {
        SetLastError(refused);
        return false;
      }
    }
    // CreateProcessW may write into the command line it is given.
    std::wstring line = commandLine;
    return CreateProcessW(toWide(application).c_str(), line.data(), nullptr, nullptr, TRUE,
                          EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                          environment.data(), nullptr, &startup.StartupInfo, &process) != 0;
  };
  // The path as found below MAX_PATH, its \\?\ form beyond; the other form only when the
  // system refuses the first one.
  const ProgramPathForms forms = programPathForms(file, fullPath(file));
  DWORD failure = ERROR_SUCCESS;
  bool launched = false;
  for (const std::string* form : {&forms.first, &forms.second}) {
    if (form->empty()) break;
    launched = create(*form);
    if (launched) break;
    failure = GetLastError();
    if (!refusesProgramPathForm(failure)) break;
  }
  if (!launched) return startError(name, file, failure);
  CloseHandle(process.hThread);
  OwnedHandle child(process.hProcess);

  if (WaitForSingleObject(child.get(), INFINITE) == WAIT_FAILED) {
    return pathError("wait", name, systemMessage(GetLastError()));
  }
  end.ran = std::chrono::milliseconds(GetTickCount64() - started);
  DWORD code = 0;
  if (!GetExitCodeProcess(child.get(), &code)) {
    return pathError("wait", name, systemMessage(GetLastError()));
  }
  end.exitCode = code;
  end.exited = true;
  return {};
}

}  // namespace orvan::platform
