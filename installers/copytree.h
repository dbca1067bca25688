#pragma once

#include <string_view>

#include "error.h"

namespace orvan {

// Merges the tree at src into dst in byte order of the names, depth first: directories are
// created or reused, files created or overwritten, links skipped, nothing at dst deleted. Stops
// at the first failure and returns it unchanged.
[[nodiscard]] Error CopyDir(std::string_view src, std::string_view dst);

// Copies one regular file's bytes through a 32 KiB buffer, flushes it and carries the source's
// read-only state over.
[[nodiscard]] Error CopyFile(std::string_view src, std::string_view dst);

}  // namespace orvan
