#pragma once

// The handles a Windows child inherits, as one explicit list. Pure, so that it is tested on every
// platform: Windows refuses to start a child (ERROR_INVALID_PARAMETER) when the list holds a NULL
// or INVALID_HANDLE_VALUE entry or one handle twice, which happens whenever the launcher has no
// standard output (started from a shortcut) or its stdout and stderr are one handle.

#include <vector>

namespace orvan {

// INVALID_HANDLE_VALUE without <windows.h>.
inline void* invalidHandleValue() { return reinterpret_cast<void*>(static_cast<long long>(-1)); }

// The given handles in order, without NULL, INVALID_HANDLE_VALUE and repeats.
std::vector<void*> inheritedHandleList(const std::vector<void*>& handles);

}  // namespace orvan
