#include "updateroll.h"

namespace orvan {

void applyUpdate(const AppConf&) {}  // TODO(update roll)

}  // namespace orvan
