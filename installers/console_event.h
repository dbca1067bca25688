#pragma once

// What the launcher does with a console control event while it waits for Java in a console it
// shares with Java (the console twin run from cmd.exe): the rule of the Windows handler routine,
// kept apart so that it can be tested where no console can send the events.

#include <cstdint>

namespace orvan {

// The two key events as the handler routine receives them (CTRL_C_EVENT, CTRL_BREAK_EVENT); the
// others are closing the console (2), logging off (5) and shutting down (6).
inline constexpr std::uint32_t kCtrlCEvent = 0;
inline constexpr std::uint32_t kCtrlBreakEvent = 1;

// Whether the launcher takes the event as handled and goes on waiting. Ctrl+C and Ctrl+Break
// reach every process of the console, Java among them, which decides what the key means; the
// system's default handler would end the launcher at once, and the script would get that status
// instead of the code Java ends with. Closing the console, logging off and shutting down are
// left to the default handler: the system ends the process for them whatever a handler says.
bool waitsThroughConsoleEvent(std::uint32_t event);

}  // namespace orvan
