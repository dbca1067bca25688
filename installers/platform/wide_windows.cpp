#include "platform/wide_windows.h"

#include <windows.h>

#include "winpath.h"
#include "wtf8.h"

namespace orvan::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring toWide(std::string_view utf8) {
  const std::u16string units = wtf8ToUtf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string toUtf8(std::wstring_view wide) {
  return utf16ToWtf8(std::u16string(wide.begin(), wide.end()));
}

std::wstring systemPath(std::string_view path) {
  std::wstring wide = toWide(path);
  if (wide.empty()) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  // A failure (0) is below the threshold too: the path is then passed as it is.
  if (needed < kLongPathThreshold) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  return toWide(extendLongPath(toUtf8(full)));
}

std::string systemMessage(std::uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  // English first, as the messages are; the user's language only if English is not installed.
  DWORD n = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                           reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) {
    n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  if (n == 0 || text == nullptr) {
    return "Windows error " + std::to_string(code);
  }
  std::wstring_view view(text, n);
  while (!view.empty() && (view.back() == L'\n' || view.back() == L'\r' || view.back() == L' ')) {
    view.remove_suffix(1);
  }
  std::string out = toUtf8(view);
  LocalFree(text);
  return out;
}

}  // namespace orvan::platform
