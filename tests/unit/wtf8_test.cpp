#include "wtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

// Each name as the system lists it (UTF-16 units) and as the program carries it.
TEST(Wtf8, NamesRoundTripExactly) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string text;
  } cases[] = {
      {"empty", u"", ""},
      {"ASCII", u"a.jar", "a.jar"},
      {"trailing dot and space", u"a.jar. b.jar ", "a.jar. b.jar "},
      {"last one-byte", u"\u007f", "\x7f"},
      {"first two-byte", u"\u0080", "\xc2\x80"},
      {"two-byte", u"caf\u00e9", "caf\xc3\xa9"},
      {"last two-byte", u"\u07ff", "\xdf\xbf"},
      {"first three-byte", u"\u0800", "\xe0\xa0\x80"},
      {"three-byte", u"\u20ac", "\xe2\x82\xac"},
      {"last before the surrogates", u"\ud7ff", "\xed\x9f\xbf"},
      {"first after the surrogates", u"\ue000", "\xee\x80\x80"},
      {"highest unit", u"\uffff", "\xef\xbf\xbf"},
      {"surrogate pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {"lone high surrogate", {u'x', char16_t(0xD800), u'.', u'j'}, "x\xed\xa0\x80.j"},
      {"lone low surrogate", {u'x', char16_t(0xDFFF), u'.', u'j'}, "x\xed\xbf\xbf.j"},
      {"high surrogate last", {u'a', char16_t(0xDBFF)}, "a\xed\xaf\xbf"},
      {"low surrogate first",
       {char16_t(0xDC00), u'a'},
       "\xed\xb0\x80"
       "a"},
      {"high surrogate before the first unit after the surrogates",
       {char16_t(0xD800), char16_t(0xE000)},
       "\xed\xa0\x80\xee\x80\x80"},
      {"high surrogate before the highest unit",
       {char16_t(0xDBFF), char16_t(0xFFFF)},
       "\xed\xaf\xbf\xef\xbf\xbf"},
      {"last before the surrogates, then a low one",
       {char16_t(0xD7FF), char16_t(0xDC00)},
       "\xed\x9f\xbf\xed\xb0\x80"},
      {"lowest pair", {char16_t(0xD800), char16_t(0xDC00)}, "\xf0\x90\x80\x80"},
      {"low before high", {char16_t(0xDC00), char16_t(0xD800)}, "\xed\xb0\x80\xed\xa0\x80"},
      {"two high surrogates", {char16_t(0xD800), char16_t(0xD801)}, "\xed\xa0\x80\xed\xa0\x81"},
      {"high, pair, low",
       {char16_t(0xD800), char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)},
       "\xed\xa0\x80\xf0\x9f\x98\x80\xed\xb0\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, utf16ToWtf8(c.units));
    EXPECT_EQ(c.units, wtf8ToUtf16(c.text));
  }
}

TEST(Wtf8, IllFormedBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::u16string units;
  } cases[] = {
      {"stray continuation byte", "a\x80z", u"a\ufffdz"},
      {"two-byte lead before a plain byte", "\xc3z", u"\ufffdz"},
      {"three-byte lead before a plain byte", "\xe2z\x82", u"\ufffdz\ufffd"},
      {"byte that leads nothing", "a\xffz", u"a\ufffdz"},
      {"overlong two-byte form", "\xc0\xafz", u"\ufffd\ufffdz"},
      {"overlong three-byte form", "\xe0\x80\xafz", u"\ufffd\ufffd\ufffdz"},
      {"cut-off three-byte character", "\xe2\x82z", u"\ufffdz"},
      {"cut off at the end", "a\xf0\x9f\x98", u"a\ufffd"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
      {"lead past F4", "\xf5\x80\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.units, wtf8ToUtf16(c.text));
  }
}

// A high and a low surrogate carried apart join into the pair they make.
TEST(Wtf8, SeparateHalvesOfAPairJoin) {
  EXPECT_EQ(u"\U0001F600", wtf8ToUtf16("\xed\xa0\xbd\xed\xb8\x80"));
}

TEST(PrintableWtf8, ShowsUnpairedSurrogatesAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::string printed;
  } cases[] = {
      {"plain", "update roll error open C:\\app\\a.jar: x",
       "update roll error open C:\\app\\a.jar: x"},
      {"lone high surrogate", "x\xed\xa0\x80.jar", "x\xef\xbf\xbd.jar"},
      {"lone low surrogate at the end", "x\xed\xbf\xbf", "x\xef\xbf\xbd"},
      {"last before the surrogates stays", "\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"pair stays", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"other bytes stay", "\xff\xed\xa0", "\xff\xed\xa0"},
      {"ED before a byte past BF stays", "\xed\xc0\x80", "\xed\xc0\x80"},
      {"ED A0 before a plain byte stays", "\xed\xa0z", "\xed\xa0z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.printed, printableWtf8(c.text));
  }
}

}  // namespace
}  // namespace orvan
