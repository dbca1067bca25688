#pragma once

#include <string>
#include <string_view>

#include "config.h"

namespace orvan {

// Copies the staged update "update" under BaseDir over BaseDir and, with CleanAfterUpdate,
// removes it. Returns when there was nothing to apply or the update was applied; on a failure it
// writes its message and ends the process with -1.
void applyUpdate(const AppConf& conf);

}  // namespace orvan
