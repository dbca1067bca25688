#include "slashpath.h"

namespace orvan {

std::string cleanSlashPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::string out;
  if (rooted) out.push_back('/');
  // Length of the leading ".." elements of a relative result, which no later ".." may remove.
  size_t fixed = out.size();
  size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '/') {
      ++i;
      continue;
    }
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(i, end - i);
    i = end;
    if (element == ".") continue;
    if (element == "..") {
      if (out.size() > fixed) {
        // Drop the last element and the slash before it.
        size_t cut = out.rfind('/');
        if (cut == std::string::npos || cut < fixed) cut = fixed;
        out.resize(cut);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out.append("..");
        fixed = out.size();
      }
      continue;
    }
    if (out.size() > (rooted ? 1u : 0u)) out.push_back('/');
    out.append(element);
  }
  if (out.empty()) return ".";
  return out;
}

std::string joinSlashPath(std::string_view dir, std::string_view name) {
  if (dir.empty() && name.empty()) return "";
  if (dir.empty()) return cleanSlashPath(name);
  if (name.empty()) return cleanSlashPath(dir);
  std::string joined(dir);
  joined.push_back('/');
  joined.append(name);
  return cleanSlashPath(joined);
}

}  // namespace orvan
