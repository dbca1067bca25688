#include <windows.h>

#include "cmdline.h"
#include "platform/console.h"
#include "platform/wide_windows.h"
#include "wtf8.h"

namespace orvan::platform {

std::vector<std::string> commandLineArgs(int, char**) {
  // The CRT's argv is in the ANSI code page and loses characters outside it.
  std::vector<std::string> args;
  for (const std::wstring& arg : splitWindowsCommandLine(GetCommandLineW())) {
    args.push_back(toUtf8(arg));
  }
  return args;
}

std::string programPath(const std::vector<std::string>& args) {
  // Room for the longest path the system has (32,767 characters); a path cut short comes back
  // with the buffer's full length.
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return args.empty() ? std::string() : args.front();
  path.resize(n);
  return toUtf8(path);
}

void suppressErrorDialogs() {
  // Added to what the thread has from the process, which its parent may have set.
  SetThreadErrorMode(GetThreadErrorMode() | SEM_FAILCRITICALERRORS, nullptr);
}

void writeOut(std::string_view message) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || message.empty()) return;
  // A name with an unpaired surrogate is carried exactly but printed with U+FFFD in its place:
  // no other program reads the three-byte form as text.
  const std::string printable = printableWtf8(message);
  std::string_view text = printable;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    // A console shows UTF-16 correctly whatever its code page.
    std::wstring wide = toWide(text);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

void fillClosedStandardChannels() noexcept {}

void exitProcess(std::uint32_t status) { ExitProcess(status); }

}  // namespace orvan::platform
