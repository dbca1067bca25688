#pragma once

// Who holds a file that the roll cannot open: the processes the system names for it, as the
// error text shows them, so that the user knows which program to close.

#include <cstdint>
#include <string>
#include <vector>

namespace orvan {

struct FileHolder {
  std::string name;  // the program's file name, or the name it gives itself; may be empty
  std::uint32_t pid = 0;
};

// How many holders the text names; the rest are counted.
inline constexpr std::size_t kHoldersNamed = 3;

// The suffix for an open error's description: "" for no holders, else
// " (in use by javaw.exe, pid 4242)", several separated by "; ", past kHoldersNamed
// "; and N more". A holder without a name shows as "pid 4242"; control characters in a name,
// which would break the message's line, show as "?".
std::string inUseSuffix(const std::vector<FileHolder>& holders);

}  // namespace orvan
