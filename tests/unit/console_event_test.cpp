#include "console_event.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(WaitsThroughConsoleEvent, Table) {
  struct Case {
    const char* name;
    std::uint32_t event;
    bool waits;
  } cases[] = {
      // The numbers the system passes (CTRL_*_EVENT).
      {"Ctrl+C", 0, true},     {"Ctrl+Break", 1, true}, {"the console closed", 2, false},
      {"reserved", 3, false},  {"reserved", 4, false},  {"log off", 5, false},
      {"shut down", 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.waits, waitsThroughConsoleEvent(c.event));
  }
}

}  // namespace
}  // namespace orvan
