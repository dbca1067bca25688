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
      {"Ctrl+C", kCtrlCEvent, true},
      {"Ctrl+Break", kCtrlBreakEvent, true},
      {"the console closed", kCtrlCloseEvent, false},
      {"reserved", 3, false},
      {"reserved", 4, false},
      {"log off", kCtrlLogoffEvent, false},
      {"shut down", kCtrlShutdownEvent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.waits, waitsThroughConsoleEvent(c.event));
  }
}

}  // namespace
}  // namespace orvan
