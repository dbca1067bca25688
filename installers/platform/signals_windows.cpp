#include "platform/signals.h"

namespace orvan::platform {

void ignoreBrokenPipe() noexcept {}
void ignoreFileSizeLimit() noexcept {}

}  // namespace orvan::platform
