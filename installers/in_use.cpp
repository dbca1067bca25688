#include "in_use.h"

#include "transient_lock.h"

namespace orvan {

std::string inUseSuffix(const std::vector<FileHolder>& holders) {
  if (holders.empty()) return "";
  std::string out = " (in use by ";
  for (std::size_t i = 0; i < holders.size() && i < kHoldersNamed; ++i) {
    if (i > 0) out += "; ";
    for (const char c : holders[i].name) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back(byte < 0x20 || byte == 0x7f ? '?' : c);
    }
    if (!holders[i].name.empty()) out += ", ";
    out += "pid " + std::to_string(static_cast<unsigned long long>(holders[i].pid));
  }
  if (holders.size() > kHoldersNamed) {
    out += "; and " +
           std::to_string(static_cast<unsigned long long>(holders.size() - kHoldersNamed)) +
           " more";
  }
  return out + ")";
}

bool namesHolders(std::uint32_t win32Error) { return win32Error == kErrorSharingViolation; }

RemovalHint removalHint(std::uint32_t win32Error, bool isDirectory) {
  if (win32Error != kErrorSharingViolation) return RemovalHint::None;
  return isDirectory ? RemovalHint::OpenFolder : RemovalHint::Holders;
}

std::string holderName(std::string_view listedName, const HolderProcess& process) {
  if (process.opened && process.timesRead) {
    if (!process.sameStart) return {};
    if (!process.image.empty()) {
      const std::size_t slash = process.image.find_last_of("\\/");
      return process.image.substr(slash == std::string::npos ? 0 : slash + 1);
    }
  }
  return std::string(listedName);
}

}  // namespace orvan
