#pragma once

// The line the launcher writes when it is started without a configuration path.

#include <string>
#include <string_view>

namespace orvan {

// "usage: NAME <configuration file path>\n", NAME being the program's file name taken from its
// path: the part after the last "/" or "\" (both separate on Windows; a POSIX file name with a
// backslash in it is not worth a rule of its own), without a trailing ".exe" in any letter case.
// A renamed or branded exe names itself. An empty name (a POSIX caller may pass an empty
// argv[0]) gives "orvan-launcher".
std::string usageLine(std::string_view programPath);

}  // namespace orvan
