#include "held_file.h"

namespace orvan::testing {

HeldFile::HeldFile(const std::string&, Sharing) {}
HeldFile::~HeldFile() = default;

}  // namespace orvan::testing
