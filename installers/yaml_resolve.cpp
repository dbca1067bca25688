#include "yaml_resolve.h"

#include <cstdint>

namespace orvan::yaml {

// Literals compared as string_view literals: their length is known when compiling, where a plain
// literal costs a strlen call each time in a build optimised for size.
using namespace std::string_view_literals;

namespace {

constexpr std::string_view kYamlTagPrefix = "tag:yaml.org,2002:";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDigitOf(char c, int base) {
  switch (base) {
    case 2:
      return c == '0' || c == '1';
    case 8:
      return c >= '0' && c <= '7';
    case 10:
      return isDigit(c);
    default:
      return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
}

// Digits of the base and underscores, at least one digit among them. YAML 1.1 places an
// underscore anywhere after the first digit of a decimal number and anywhere after a base
// prefix: "1_000", "10_", "0x_1F" and "0b11_" are ints, "_1" is not.
bool isDigitsAndUnderscores(std::string_view s, int base) {
  bool digit = false;
  for (char c : s) {
    if (c == '_') continue;
    if (!isDigitOf(c, base)) return false;
    digit = true;
  }
  return digit;
}

// [-+]? then 0b[01_]+, 0o[0-7_]+, 0x[0-9a-fA-F_]+ (each with a digit), 0[0-7_]* (0 and the older
// octal form: 0777, 0_), or [1-9][0-9_]*. The base 60 form of YAML 1.1 (1:30) is no int here,
// and 0o, YAML 1.2's octal prefix, is one (see README.md).
bool isInt(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty() || !isDigit(s[0])) return false;
  if (s.size() > 2 && s[0] == '0') {
    switch (s[1]) {
      case 'x':
        return isDigitsAndUnderscores(s.substr(2), 16);
      case 'o':
        return isDigitsAndUnderscores(s.substr(2), 8);
      case 'b':
        return isDigitsAndUnderscores(s.substr(2), 2);
      default:
        break;
    }
  }
  // A leading zero makes the older octal form: 0777 is an int, 0789 is not.
  return isDigitsAndUnderscores(s, s[0] == '0' ? 8 : 10);
}

std::size_t skipDigits(std::string_view s, std::size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// A digit, then digits and underscores: the whole part of a float, as YAML 1.1 has it (1_000.5).
std::size_t skipWholePart(std::string_view s, std::size_t i) {
  if (i >= s.size() || !isDigit(s[i])) return i;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) ++i;
  return i;
}

// [-+]?(\.[0-9]+|[0-9][0-9_]*(\.[0-9]*)?)([eE][-+]?[0-9]+)?, and the spellings of infinity and
// NaN.
bool isFloat(std::string_view s) {
  for (std::string_view special : {".nan", ".NaN", ".NAN"}) {
    if (s == special) return true;
  }
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  for (std::string_view inf : {".inf", ".Inf", ".INF"}) {
    if (s.substr(i) == inf) return true;
  }
  std::size_t digits = skipWholePart(s, i);
  if (digits > i) {
    i = digits;
    if (i < s.size() && s[i] == '.') i = skipDigits(s, i + 1);
  } else {
    if (i >= s.size() || s[i] != '.') return false;
    digits = skipDigits(s, i + 1);
    if (digits == i + 1) return false;
    i = digits;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = skipDigits(s, i);
    if (exp == i) return false;
    i = exp;
  }
  return i == s.size();
}

// Reads 1 to max digits at i as a number.
bool readNumber(std::string_view s, std::size_t& i, std::size_t min, std::size_t max, int& out) {
  std::size_t start = i;
  out = 0;
  while (i < s.size() && i - start < max && isDigit(s[i])) out = out * 10 + (s[i++] - '0');
  return i - start >= min;
}

bool skipSpaces(std::string_view s, std::size_t& i) {
  std::size_t start = i;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i > start;
}

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// YYYY-MM-DD, or YYYY-M-D followed by T, t or blanks and HH:MM:SS with an optional fraction and
// an optional zone (Z or +H, -HH:MM), with the date and the time in range.
bool isTimestamp(std::string_view s) {
  std::size_t i = 0;
  int year, month, day;
  if (!readNumber(s, i, 4, 4, year) || i >= s.size() || s[i++] != '-') return false;
  std::size_t monthAt = i;
  if (!readNumber(s, i, 1, 2, month) || i >= s.size() || s[i++] != '-') return false;
  const bool shortMonth = i - monthAt != 3;
  std::size_t dayAt = i;
  if (!readNumber(s, i, 1, 2, day)) return false;
  const bool shortDay = i - dayAt != 2;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  if (i == s.size()) return !shortMonth && !shortDay;
  if (s[i] == 'T' || s[i] == 't') {
    ++i;
  } else if (!skipSpaces(s, i)) {
    return false;
  }
  int hour, minute, second;
  if (!readNumber(s, i, 1, 2, hour) || i >= s.size() || s[i++] != ':') return false;
  std::size_t at = i;
  if (!readNumber(s, i, 2, 2, minute) || i - at != 2 || i >= s.size() || s[i++] != ':') {
    return false;
  }
  at = i;
  if (!readNumber(s, i, 2, 2, second) || i - at != 2) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  if (i < s.size() && s[i] == '.') i = skipDigits(s, i + 1);
  if (i == s.size()) return true;
  skipSpaces(s, i);
  if (i < s.size() && s[i] == 'Z') return i + 1 == s.size();
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
  ++i;
  int zoneHour, zoneMinute;
  if (!readNumber(s, i, 1, 2, zoneHour)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    at = i;
    if (!readNumber(s, i, 2, 2, zoneMinute) || i - at != 2) return false;
  }
  return i == s.size();
}

}  // namespace

ScalarTag resolvePlain(std::string_view s) {
  // Every form but str begins with one of these.
  if (!s.empty() && "0123456789+-.~nNtTfF"sv.find(s[0]) == std::string_view::npos) {
    return ScalarTag::Str;
  }
  if (s.empty() || s == "~"sv || s == "null"sv || s == "Null"sv || s == "NULL"sv)
    return ScalarTag::Null;
  if (s == "true"sv || s == "True"sv || s == "TRUE"sv || s == "false"sv || s == "False"sv ||
      s == "FALSE"sv) {
    return ScalarTag::Bool;
  }
  if (isInt(s)) return ScalarTag::Int;
  if (isFloat(s)) return ScalarTag::Float;
  if (isTimestamp(s)) return ScalarTag::Timestamp;
  return ScalarTag::Str;
}

std::int64_t intValue(std::string_view s) {
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'o' || s[1] == 'b')) {
    base = s[1] == 'x' ? 16 : s[1] == 'o' ? 8 : 2;
    s.remove_prefix(2);
  } else if (s.size() > 1 && s[0] == '0') {
    base = 8;  // the older octal form, 0777
  }
  // The magnitude stops growing once it is past what either bound can hold.
  constexpr std::uint64_t kBeyond = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  for (char c : s) {
    if (c == '_') continue;
    const auto digit = static_cast<std::uint64_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    const auto radix = static_cast<std::uint64_t>(base);
    magnitude = magnitude > (kBeyond - digit) / radix ? kBeyond : magnitude * radix + digit;
  }
  if (negative) return magnitude >= kBeyond ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  return magnitude >= kBeyond ? INT64_MAX : static_cast<std::int64_t>(magnitude);
}

std::string_view shortName(ScalarTag tag) {
  switch (tag) {
    case ScalarTag::Null:
      return "!!null";
    case ScalarTag::Bool:
      return "!!bool";
    case ScalarTag::Int:
      return "!!int";
    case ScalarTag::Float:
      return "!!float";
    case ScalarTag::Timestamp:
      return "!!timestamp";
    case ScalarTag::Str:
      break;
  }
  return "!!str";
}

std::string shortTag(std::string_view tag) {
  if (tag.substr(0, kYamlTagPrefix.size()) == kYamlTagPrefix) {
    return "!!" + std::string(tag.substr(kYamlTagPrefix.size()));
  }
  return std::string(tag);
}

bool decodeBase64(std::string_view text, std::string& out) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.clear();
  std::uint32_t bits = 0;
  int count = 0;      // characters in the current group of four
  int padding = 0;    // '=' seen in the current group
  bool done = false;  // a padded group ends the data
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (done) return false;
    if (c == '=') {
      // Only the last one or two places of a group may be padding.
      if (count < 2) return false;
      ++padding;
    } else {
      int v = value(c);
      if (v < 0 || padding > 0) return false;
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
    }
    if (++count < 4) continue;
    bits <<= 6 * padding;
    out += static_cast<char>((bits >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((bits >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(bits & 0xFF);
    done = padding > 0;
    bits = 0;
    count = 0;
  }
  return count == 0;
}

}  // namespace orvan::yaml
