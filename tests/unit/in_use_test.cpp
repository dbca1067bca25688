#include "in_use.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvan {
namespace {

TEST(InUseSuffix, Table) {
  struct Case {
    const char* name;
    std::vector<FileHolder> holders;
    const char* text;
  } cases[] = {
      {"nobody", {}, ""},
      {"one", {{"javaw.exe", 4242}}, " (in use by javaw.exe, pid 4242)"},
      {"two",
       {{"javaw.exe", 4242}, {"SearchProtocolHost.exe", 77}},
       " (in use by javaw.exe, pid 4242; SearchProtocolHost.exe, pid 77)"},
      {"three",
       {{"a.exe", 1}, {"b.exe", 2}, {"c.exe", 3}},
       " (in use by a.exe, pid 1; b.exe, pid 2; c.exe, pid 3)"},
      {"five",
       {{"a.exe", 1}, {"b.exe", 2}, {"c.exe", 3}, {"d.exe", 4}, {"e.exe", 5}},
       " (in use by a.exe, pid 1; b.exe, pid 2; c.exe, pid 3; and 2 more)"},
      {"no name", {{"", 4242}}, " (in use by pid 4242)"},
      {"a friendly name",
       {{"Java(TM) Platform SE binary", 9}},
       " (in use by Java(TM) Platform SE binary, pid 9)"},
      {"control characters",
       {{"evil\nupdate directory deleted\t\x7f.exe", 5}},
       " (in use by evil?update directory deleted??.exe, pid 5)"},
      {"UTF-8 kept",
       {{"\xc3\xa9"
         "diteur.exe",
         6}},
       " (in use by \xc3\xa9"
       "diteur.exe, pid 6)"},
      {"largest pid", {{"x.exe", 4294967295u}}, " (in use by x.exe, pid 4294967295)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, inUseSuffix(c.holders));
  }
}

}  // namespace
}  // namespace orvan
