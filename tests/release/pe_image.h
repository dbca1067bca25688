#pragma once

// Reading the parts of a PE file that a vendor checks before shipping it: the subsystem, the
// time stamps and the DLLs it imports. Read from the file's bytes, not through the loader, so
// that what is checked is what ships.

#include <cstdint>
#include <string>
#include <vector>

namespace release {

struct PeImage {
  std::uint16_t machine = 0;
  std::uint16_t subsystem = 0;
  std::uint32_t headerTimeStamp = 0;
  // Every resource directory table's time stamp, the root table first.
  std::vector<std::uint32_t> resourceTimeStamps;
  // The time stamps of the debug directory's entries (none in a stripped exe).
  std::vector<std::uint32_t> debugTimeStamps;
  // The names in the import directory, as written there.
  std::vector<std::string> importedDlls;
};

// Returns an empty text on success, otherwise what is wrong with the file.
[[nodiscard]] std::string readPeImage(const std::string& path, PeImage& out);

// The file's bytes; an empty text on success.
[[nodiscard]] std::string readFileBytes(const std::string& path, std::string& out);

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace release
