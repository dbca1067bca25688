#include "platform/wide_windows.h"

#include <windows.h>

#include "transient_lock.h"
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
  return toWide(extendLongPath(fullPath(path)));
}

std::string fullPath(std::string_view path) {
  const std::wstring wide = toWide(path);
  if (wide.empty()) return std::string(path);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::string(path);
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::string(path);
  full.resize(length);
  return toUtf8(full);
}

std::string systemMessage(std::uint32_t code) {
  // The system's own text for it does not say why the entry is still there.
  if (code == kErrorDeletePending) return kDeletePendingText;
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
