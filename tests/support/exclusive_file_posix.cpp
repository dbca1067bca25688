#include "exclusive_file.h"

namespace orvan::testing {

// POSIX has no share modes: any process may open a file that another holds open.
ExclusiveFile::ExclusiveFile(const std::string&) {}

ExclusiveFile::~ExclusiveFile() = default;

}  // namespace orvan::testing
