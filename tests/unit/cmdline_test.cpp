#include "cmdline.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(QuoteWindowsArg, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", R"("")"},
      {"abc", "abc"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {R"(hello"world)", R"(hello\"world)"},
      {R"(a\"b)", R"(a\\\"b)"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a\\b)", R"(a\\b)"},
      {R"(")", R"(\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, quoteWindowsArg<char>(c.in));
  }
}

}  // namespace
}  // namespace orvan
