#include "console_event.h"

namespace orvan {

bool waitsThroughConsoleEvent(std::uint32_t event) {
  return event == kCtrlCEvent || event == kCtrlBreakEvent;
}

}  // namespace orvan
