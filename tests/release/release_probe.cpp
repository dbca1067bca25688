// The child in the start tests: a windowed program, as javaw.exe is. The launcher starts it as
//   release_probe -jar BOOTSTRAP BASEDIR PLATFORMURL APPURL STATUS
// It writes BASEDIR\probe-report.txt with what it inherited from the launcher, one "key=value"
// line each, and exits with STATUS (a number, 0x for hexadecimal):
//   stdin= stdout= stderr=  none, invalid, disk, pipe, char or unknown
//   parent-console=         yes if the launcher has a console that the probe could join,
//                           inherited if the probe is in a console already (Wine hands a
//                           windowed child its parent's console), no if there is none,
//                           else "error N"
//   args=                   the number of arguments after the program name

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

std::string handleKind(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr) return "none";
  if (handle == INVALID_HANDLE_VALUE) return "invalid";
  switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return "disk";
    case FILE_TYPE_PIPE:
      return "pipe";
    case FILE_TYPE_CHAR:
      return "char";
    default:
      return "unknown";
  }
}

// AttachConsole(ATTACH_PARENT_PROCESS) succeeds only if the parent, the launcher, has a
// console, and fails with ERROR_ACCESS_DENIED if the probe is in one already.
std::string parentConsole() {
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    FreeConsole();
    return "yes";
  }
  DWORD err = GetLastError();
  if (err == ERROR_INVALID_HANDLE || err == ERROR_INVALID_PARAMETER) return "no";
  if (err == ERROR_ACCESS_DENIED) return "inherited";
  return "error " + std::to_string(err);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc != 7) return 101;
  std::string report =
      "stdin=" + handleKind(STD_INPUT_HANDLE) + "\n" + "stdout=" + handleKind(STD_OUTPUT_HANDLE) +
      "\n" + "stderr=" + handleKind(STD_ERROR_HANDLE) + "\n" + "parent-console=" + parentConsole() +
      "\n" + "args=" + std::to_string(argc - 1) + "\n";
  std::wstring path = std::wstring(argv[3]) + L"\\probe-report.txt";
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 102;
  DWORD written = 0;
  BOOL ok = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok) return 103;
  ExitProcess(static_cast<UINT>(std::wcstoul(argv[6], nullptr, 0)));
}
