#include "exe_lookup.h"

namespace orvan {

namespace {

bool isWindowsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

bool hasWindowsDirPart(std::string_view name) {
  return name.find_first_of("\\/:") != std::string_view::npos;
}

// A dot after the last separator: "java.exe" and "C:\jdk\bin\java.exe" have one, "C:\jdk.17\java"
// has none.
bool hasExtension(std::string_view name) {
  for (size_t i = name.size(); i > 0; --i) {
    char c = name[i - 1];
    if (c == '.') return true;
    if (isWindowsSeparator(c)) return false;
  }
  return false;
}

// "C:\dir" and "\\server\share" are absolute; "dir", "C:dir", "\dir" and "" are not: they
// depend on the current directory or drive.
bool isWindowsAbsolute(std::string_view p) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (p.size() >= 2 && sep(p[0]) && sep(p[1])) return true;
  const bool letter =
      p.size() >= 3 && ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
  return letter && p[1] == ':' && sep(p[2]);
}

std::string joinWindows(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (isWindowsSeparator(dir.back())) return dir + name;
  return dir + '\\' + name;
}

Error notFound(const std::string& name) {
  return pathError("find", name, "program not found", ErrorKind::NotExist);
}

}  // namespace

std::vector<std::string> windowsExtensions(std::string_view pathExt) {
  std::vector<std::string> exts;
  size_t start = 0;
  while (start <= pathExt.size()) {
    size_t end = pathExt.find(';', start);
    if (end == std::string_view::npos) end = pathExt.size();
    std::string item(pathExt.substr(start, end - start));
    if (!item.empty()) {
      for (char& c : item) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (item[0] != '.') item.insert(item.begin(), '.');
      exts.push_back(std::move(item));
    }
    start = end + 1;
  }
  if (exts.empty()) exts = {".com", ".exe", ".bat", ".cmd"};
  return exts;
}

std::vector<std::string> splitWindowsPathList(std::string_view path) {
  std::vector<std::string> entries;
  if (path.empty()) return entries;
  std::string entry;
  bool quoted = false;
  for (char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      entries.push_back(std::move(entry));
      entry.clear();
    } else {
      entry.push_back(c);
    }
  }
  entries.push_back(std::move(entry));
  return entries;
}

Error lookupWindowsProgram(const std::string& name, const WindowsSearchEnv& env,
                           const FileProbe& probe, std::string& found) {
  if (name.empty()) return notFound(name);
  const std::vector<std::string> exts = windowsExtensions(env.pathExt);
  auto withExtensions = [&](const std::string& base, std::string& out) {
    if (hasExtension(base) && probe.isProgramFile(base)) {
      out = base;
      return true;
    }
    for (const std::string& ext : exts) {
      if (probe.isProgramFile(base + ext)) {
        out = base + ext;
        return true;
      }
    }
    return false;
  };

  if (hasWindowsDirPart(name)) {
    if (withExtensions(name, found)) return {};
    return notFound(name);
  }

  // The system itself would start a program lying in the current directory before any on PATH,
  // so one found there is used only when PATH leads to the same file.
  std::string inCurrentDir;
  if (!env.noCurrentDirectory) withExtensions(".\\" + name, inCurrentDir);
  auto refusedCurrentDir = [&] {
    return pathError("find", name,
                     "refused, found only in the current directory (" + inCurrentDir + ")");
  };

  std::string viaRelativeEntry;
  for (const std::string& dir : splitWindowsPathList(env.path)) {
    std::string candidate;
    if (!withExtensions(joinWindows(dir, name), candidate)) continue;
    if (!isWindowsAbsolute(dir)) {
      if (viaRelativeEntry.empty()) viaRelativeEntry = candidate;
      continue;
    }
    if (!inCurrentDir.empty() && !probe.sameFile(inCurrentDir, candidate)) {
      return refusedCurrentDir();
    }
    found = candidate;
    return {};
  }
  if (!inCurrentDir.empty()) return refusedCurrentDir();
  if (!viaRelativeEntry.empty()) {
    return pathError(
        "find", name,
        "refused, found only through a relative PATH entry (" + viaRelativeEntry + ")");
  }
  return notFound(name);
}

Error lookupPosixProgram(const std::string& name, std::string_view path, const FileProbe& probe,
                         std::string& found) {
  if (name.empty()) return notFound(name);
  if (name.find('/') != std::string::npos) {
    found = name;
    return {};
  }
  std::string viaRelativeEntry;
  size_t start = 0;
  while (!path.empty() && start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) end = path.size();
    std::string dir(path.substr(start, end - start));
    start = end + 1;
    // An empty entry stands for the current directory.
    std::string candidate = dir.empty()         ? "./" + name
                            : dir.back() == '/' ? dir + name
                                                : dir + '/' + name;
    if (!probe.isProgramFile(candidate)) continue;
    if (dir.empty() || dir[0] != '/') {
      if (viaRelativeEntry.empty()) viaRelativeEntry = candidate;
      continue;
    }
    found = candidate;
    return {};
  }
  if (!viaRelativeEntry.empty()) {
    return pathError(
        "find", name,
        "refused, found only through an empty or relative PATH entry (" + viaRelativeEntry + ")");
  }
  return notFound(name);
}

}  // namespace orvan
