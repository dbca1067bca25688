#pragma once

// The environment a Windows child receives: the launcher's own, with the variables that a
// program cannot start without added when they are missing. Pure, tested on every platform.

#include <string>
#include <string_view>
#include <vector>

namespace orvan {

// The entries ("NAME=value") with NAME=value added when no entry has that name, compared
// without regard to ASCII letter case. The new entry goes before the first entry whose name sorts
// after it, ignoring case, so that a sorted block stays sorted. Returns whether it was added.
bool addVariableIfMissing(std::vector<std::wstring>& entries, std::wstring_view name,
                          std::wstring_view value);

// The entries of a block of NUL-terminated "NAME=value" strings ended by an empty one.
std::vector<std::wstring> splitEnvironmentBlock(const wchar_t* block);

// The entries as a block for CreateProcessW: each one NUL-terminated, then one more NUL.
std::wstring joinEnvironmentBlock(const std::vector<std::wstring>& entries);

}  // namespace orvan
