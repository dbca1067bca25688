#include "in_use.h"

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

}  // namespace orvan
