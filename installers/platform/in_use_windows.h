#pragma once

// Who holds a file open, as far as the Restart Manager knows, for the error of an open that
// stays refused. Windows platform files only.

#include <string>

#include "in_use.h"

namespace orvan::platform {

// inUseSuffix for the processes that hold the file at the system path sys open: empty when
// nobody is known or the Restart Manager cannot be asked (it lists nobody for a directory).
// rstrtmgr.dll is loaded from the system directory on the first call only, so a start that
// meets no file in use never pays for it and the exe imports nothing more. A holder whose
// process id has been reused since the listing shows without a name (holderName). In a test
// build a stand-in can answer for the system (platform/faults.h).
std::string inUseText(const std::wstring& sys);

}  // namespace orvan::platform
