// The floor for the launcher's start-up on Windows: a windowed program built the way the
// launcher ships that starts the program named by its first argument with the rest of its own
// command line, waits for it and ends with its exit code. It reads no configuration, writes
// nothing and passes no handles: the cost of one more windowed process in the chain.
//
//   bench_floor_windows.exe PROGRAM [ARGS...]

#include <windows.h>

#include <string>

namespace {

// The command line after its first word, split as the system splits the program name: up to
// the closing quote when it starts with one, else up to the first blank.
wchar_t* afterFirstWord(wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line != L'\0' && *line != L'"') ++line;
    if (*line == L'"') ++line;
  } else {
    while (*line != L'\0' && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

// The first word of line, as afterFirstWord splits it, without its quotes.
std::wstring firstWord(const wchar_t* line) {
  const wchar_t* end = line;
  if (*line == L'"') {
    end = ++line;
    while (*end != L'\0' && *end != L'"') ++end;
  } else {
    while (*end != L'\0' && *end != L' ' && *end != L'\t') ++end;
  }
  return std::wstring(line, end);
}

}  // namespace

// main, not wmain, and the command line from the system, as the launcher takes it.
int main() {
  wchar_t* childLine = afterFirstWord(GetCommandLineW());
  const std::wstring program = firstWord(childLine);
  if (program.empty()) return 2;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), childLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return 127;
  }
  CloseHandle(process.hThread);
  DWORD code = 126;
  if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process.hProcess, &code);
  }
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
