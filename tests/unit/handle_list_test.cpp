#include "handle_list.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

void* h(long long v) { return reinterpret_cast<void*>(v); }

TEST(InheritedHandleList, Table) {
  void* const invalid = invalidHandleValue();
  struct Case {
    const char* name;
    std::vector<void*> in;  // stdin, stdout, stderr
    std::vector<void*> want;
  } cases[] = {
      {"all present", {h(4), h(8), h(12)}, {h(4), h(8), h(12)}},
      {"no standard handles (started from a shortcut)", {h(4), nullptr, nullptr}, {h(4)}},
      {"invalid standard handles", {h(4), invalid, invalid}, {h(4)}},
      {"stdout and stderr one handle", {h(4), h(8), h(8)}, {h(4), h(8)}},
      {"stdout missing, stderr present", {h(4), nullptr, h(12)}, {h(4), h(12)}},
      {"nothing usable", {nullptr, invalid}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, inheritedHandleList(c.in));
  }
  EXPECT_EQ(h(-1), invalid);
}

}  // namespace
}  // namespace orvan
