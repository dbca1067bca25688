#include "quote.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace orvan {
namespace {

// An inclusive range of code points within one plane, as offsets in that plane: half the size
// of a pair of full code points, for a table of some 700 ranges that every exe carries.
struct PlaneRange {
  std::uint16_t first;
  std::uint16_t last;
};

#include "unicode_printable.inc"

bool isPrintable(std::uint32_t cp) {
  const std::uint32_t plane = cp >> 16;
  if (plane + 1 >= std::size(kPlaneStart)) return false;
  const PlaneRange* begin = std::begin(kPrintable) + kPlaneStart[plane];
  const PlaneRange* end = std::begin(kPrintable) + kPlaneStart[plane + 1];
  const std::uint32_t offset = cp & 0xFFFF;
  const PlaneRange* it = std::upper_bound(
      begin, end, offset, [](std::uint32_t value, const PlaneRange& r) { return value < r.first; });
  return it != begin && offset <= std::prev(it)->last;
}

// Decodes one well-formed UTF-8 sequence at the start of s (no overlong forms, no surrogates,
// nothing above U+10FFFF). Returns its length, or 0 when the first byte does not begin one.
std::size_t decodeUtf8(std::string_view s, std::uint32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  std::size_t len;
  std::uint32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void appendHex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string quoteText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    std::uint32_t cp = 0;
    std::size_t len = decodeUtf8(text, cp);
    if (len == 0) {
      // A byte that does not begin a valid sequence is shown on its own; decoding resumes at
      // the next byte.
      appendHex(out, "\\x", static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (isPrintable(cp)) {
      out.append(text.substr(0, len));
    } else {
      switch (cp) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          // \x names a byte, so it is used only where the character is a single byte; C1
          // controls and everything else above 0x7F are written as code points.
          if (cp < 0x20 || cp == 0x7F) {
            appendHex(out, "\\x", cp, 2);
          } else if (cp < 0x10000) {
            appendHex(out, "\\u", cp, 4);
          } else {
            appendHex(out, "\\U", cp, 8);
          }
      }
    }
    text.remove_prefix(len);
  }
  out += '"';
  return out;
}

}  // namespace orvan
