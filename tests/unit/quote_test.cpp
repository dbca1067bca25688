#include "quote.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

TEST(QuoteText, Table) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  } cases[] = {
      {"empty", "", R"("")"},
      {"ascii", "conf.yaml", R"("conf.yaml")"},
      {"space stays", "my conf", R"("my conf")"},
      {"quote and backslash", R"(C:\dir\"x")", R"("C:\\dir\\\"x\"")"},
      {"named controls", "\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
      {"other controls and DEL", std::string("\x00\x01\x1b\x1f\x7f", 5),
       R"("\x00\x01\x1b\x1f\x7f")"},
      {"letters of other scripts", "J\xc3\xb6rg \xe6\x97\xa5\xd0\xb6",
       "\"J\xc3\xb6rg \xe6\x97\xa5\xd0\xb6\""},
      {"combining mark", "e\xcc\x81", "\"e\xcc\x81\""},
      {"symbols and punctuation", "\xe2\x82\xac\xc2\xa7\xe2\x80\x94\xf0\x9f\x98\x80",
       "\"\xe2\x82\xac\xc2\xa7\xe2\x80\x94\xf0\x9f\x98\x80\""},
      {"ideographs from ranged blocks", "\xe4\xb8\x80\xea\xb0\x80\xf0\xa0\x80\x80",
       "\"\xe4\xb8\x80\xea\xb0\x80\xf0\xa0\x80\x80\""},
      {"replacement character is a symbol", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
      {"C1 control as code point", "\xc2\x85", R"("\u0085")"},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       R"("a\u00a0b")"},
      {"soft hyphen (format)", "\xc2\xad", R"("\u00ad")"},
      {"line separator", "\xe2\x80\xa8", R"("\u2028")"},
      {"byte order mark", "\xef\xbb\xbf", R"("\ufeff")"},
      {"unassigned", "\xcd\xb8", R"("\u0378")"},
      {"private use", "\xee\x80\x80", R"("\ue000")"},
      {"astral format character", "\xf3\xa0\x80\x81", R"("\U000e0001")"},
      {"astral private use", "\xf3\xb0\x80\x80", R"("\U000f0000")"},
      // Each plane's ranges are looked up by the offset in that plane: these code points are
      // printable where the same offset in the first plane is not, or the other way round.
      {"unassigned in plane 1 where the first plane has an apostrophe", "\xf0\x90\x80\xa7",
       R"("\U00010027")"},
      {"ideograph in plane 2 where the first plane has DEL", "\xf0\xa0\x81\xbf",
       "\"\xf0\xa0\x81\xbf\""},
      {"tag character in plane 14 where the first plane has a letter", "\xf3\xa0\x81\x81",
       R"("\U000e0041")"},
      {"variation selector in plane 14 is a mark", "\xf3\xa0\x84\x80", "\"\xf3\xa0\x84\x80\""},
      {"last ideograph of plane 3 and the unassigned one after it",
       "\xf0\xb2\x8e\xaf\xf0\xb2\x8e\xb0", "\"\xf0\xb2\x8e\xaf\\U000323b0\""},
      {"noncharacter after the replacement character", "\xef\xbf\xbe", R"("\ufffe")"},
      {"last code point", "\xf4\x8f\xbf\xbf", R"("\U0010ffff")"},
      {"invalid lead byte",
       "a\xff"
       "b",
       R"("a\xffb")"},
      {"lone continuation", "\x80", R"("\x80")"},
      {"truncated sequence", "\xe6\x97", R"("\xe6\x97")"},
      {"truncated then ascii",
       "\xc3"
       "a",
       R"("\xc3a")"},
      {"overlong form", "\xc0\xaf", R"("\xc0\xaf")"},
      {"surrogate", "\xed\xa0\x80", R"("\xed\xa0\x80")"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, quoteText(c.in));
  }
}

}  // namespace
}  // namespace orvan
