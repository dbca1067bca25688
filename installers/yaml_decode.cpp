#include "config.h"

namespace orvan {

Error decodeConf(std::string_view, AppConf&) { return {}; }  // TODO(config): decode

}  // namespace orvan
