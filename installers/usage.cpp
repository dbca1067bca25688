#include "usage.h"

namespace orvan {
namespace {

bool endsWithExe(std::string_view name) {
  constexpr std::string_view kExe = ".exe";
  // ".exe" alone is a name, not an extension.
  if (name.size() <= kExe.size()) return false;
  const std::string_view ext = name.substr(name.size() - kExe.size());
  for (std::size_t i = 0; i < kExe.size(); ++i) {
    const char c = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] - 'A' + 'a') : ext[i];
    if (c != kExe[i]) return false;
  }
  return true;
}

}  // namespace

std::string usageLine(std::string_view programPath) {
  // No separator: npos + 1 is 0, the whole path.
  std::string_view name = programPath.substr(programPath.find_last_of("/\\") + 1);
  if (endsWithExe(name)) name.remove_suffix(4);
  if (name.empty()) name = "orvan-launcher";
  std::string line = "usage: ";
  line.append(name).append(" <configuration file path>\n");
  return line;
}

}  // namespace orvan
