#include <windows.h>

#include <shellapi.h>

#include "fake_java.h"

namespace fake_java {
namespace {

std::wstring wide(std::string_view s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::string utf8(std::wstring_view s) {
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

bool environment(const char* name, std::string& value) {
  std::wstring buffer(32768, L'\0');
  SetLastError(ERROR_SUCCESS);
  DWORD n =
      GetEnvironmentVariableW(wide(name).c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  buffer.resize(n);
  value = utf8(buffer);
  return true;
}

bool rawCommandLine(std::string& line) {
  line = utf8(GetCommandLineW());
  return true;
}

std::vector<std::string> arguments(int, char**) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> out;
  for (int i = 0; i < argc; ++i) out.push_back(utf8(argv[i]));
  LocalFree(argv);
  return out;
}

long long standardInputBytes() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return -1;
  long long total = 0;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
      return GetLastError() == ERROR_BROKEN_PIPE ? total : -1;
    }
    if (got == 0) return total;
    total += got;
  }
}

bool isHandleOpen(unsigned long long value) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value)), &flags);
}

bool isNullDevice(unsigned long long value) {
  // NUL is the character device a file handle can be: no console and no pipe.
  const HANDLE h = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
  DWORD mode = 0;
  return GetFileType(h) == FILE_TYPE_CHAR && !GetConsoleMode(h, &mode);
}

std::string handleAccess(unsigned long long) { return ""; }

std::string currentDirectory() {
  wchar_t buffer[32768];
  DWORD n = GetCurrentDirectoryW(32768, buffer);
  return utf8(std::wstring_view(buffer, n));
}

void writeStandard(int which, std::string_view text) {
  HANDLE h = GetStdHandle(which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool writeFile(const std::string& path, const std::string& content) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
            written == content.size();
  return CloseHandle(h) && ok;
}

bool readFile(const std::string& path, std::string& content) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  content.clear();
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
    content.append(buffer, got);
  }
  CloseHandle(h);
  return ok;
}

bool renamePath(const std::string& from, const std::string& to) {
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::vector<std::pair<std::string, std::string>> signalStates() { return {}; }

void awaitInterrupt(const std::string&, const std::string&) { ExitProcess(125); }

void crash() {
  // A real access violation, so that the exit code is the one the system gives a crash.
  // The pointer is read through volatile, so the compiler cannot turn the store into a trap.
  volatile int* volatile target = nullptr;
  *target = 1;
  ExitProcess(1);
}

void exitWith(std::uint32_t code) { ExitProcess(code); }

bool pathExists(const std::string& path) {
  return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeDirectory(const std::string& path) {
  return CreateDirectoryW(wide(path).c_str(), nullptr) != 0;
}

std::vector<std::pair<std::string, bool>> listDirectory(const std::string& path) {
  std::vector<std::pair<std::string, bool>> out;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(wide(path + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = found.dwFileAttributes;
    out.emplace_back(utf8(name), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                     (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return out;
}

long long createNewFile(const std::string& path) {
  // Shared with nobody, as an application writing a file usually opens it.
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : static_cast<long long>(reinterpret_cast<INT_PTR>(h));
}

namespace {
HANDLE fileHandle(long long file) { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file)); }
}  // namespace

bool writeBytes(long long file, std::string_view bytes) {
  DWORD written = 0;
  return bytes.empty() || (WriteFile(fileHandle(file), bytes.data(),
                                     static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                           written == bytes.size());
}

bool flushFile(long long file) { return FlushFileBuffers(fileHandle(file)) != 0; }

bool closeFile(long long file) { return CloseHandle(fileHandle(file)) != 0; }

bool renameDirectory(const std::string& from, const std::string& to) {
  // No MOVEFILE_REPLACE_EXISTING: it does not apply to directories, and an existing "update"
  // must make the rename fail.
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0) != 0;
}

unsigned long processId() { return GetCurrentProcessId(); }

void killed() {
  TerminateProcess(GetCurrentProcess(), 137);
  ExitProcess(137);
}

}  // namespace fake_java
