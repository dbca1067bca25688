#include "winpath.h"

#include <utility>

namespace orvan {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume prefix: "C:" or "\\server\share" (also "\\server" alone, and the device
// forms "\\?\X" and "\\.\X", whose second element plays the share's part).
size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) return 2;
  if (path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    size_t i = 3;
    while (i < path.size() && !isSeparator(path[i])) ++i;  // server
    if (i == path.size()) return i;
    ++i;
    while (i < path.size() && !isSeparator(path[i])) ++i;  // share
    return i;
  }
  return 0;
}

}  // namespace

std::size_t windowsVolumeLength(std::string_view path) { return volumeLength(path); }

std::string cleanWindowsPath(std::string_view path) {
  const size_t volumeLen = volumeLength(path);
  std::string out(path.substr(0, volumeLen));
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = path.substr(volumeLen);
  const bool rooted = !rest.empty() && isSeparator(rest.front());
  if (rest.empty() && volumeLen > 2) return out;  // "\\server\share" is complete as it is
  const size_t start = out.size();
  if (rooted) out.push_back('\\');
  const size_t root = out.size();
  size_t fixed = root;  // leading ".." of a relative path stay
  size_t i = 0;
  while (i < rest.size()) {
    if (isSeparator(rest[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::string_view element = rest.substr(i, end - i);
    i = end;
    if (element == ".") continue;
    if (element == "..") {
      if (out.size() > fixed) {
        size_t cut = out.rfind('\\');
        if (cut == std::string::npos || cut < fixed) cut = fixed;
        out.resize(cut);
      } else if (!rooted) {
        if (out.size() > start) out.push_back('\\');
        out.append("..");
        fixed = out.size();
      }
      continue;
    }
    if (out.size() > root) out.push_back('\\');
    out.append(element);
  }
  if (out.size() == start) out.push_back('.');
  return out;
}

std::string joinWindowsPath(std::string_view dir, std::string_view name) {
  if (dir.empty() && name.empty()) return "";
  if (dir.empty()) return cleanWindowsPath(name);
  if (name.empty()) return cleanWindowsPath(dir);
  std::string joined(dir);
  if (!(dir.size() == 2 && volumeLength(dir) == 2)) joined.push_back('\\');
  joined.append(name);
  return cleanWindowsPath(joined);
}

std::string extendLongPath(std::string_view fullPath) {
  if (fullPath.size() < kLongPathThreshold) return std::string(fullPath);
  return verbatimPath(fullPath);
}

std::string verbatimPath(std::string_view fullPath) {
  if (fullPath.size() >= 4 && isSeparator(fullPath[0]) && isSeparator(fullPath[1]) &&
      (fullPath[2] == '?' || fullPath[2] == '.') && isSeparator(fullPath[3])) {
    return std::string(fullPath);
  }
  std::string out;
  if (fullPath.size() >= 3 && isDriveLetter(fullPath[0]) && fullPath[1] == ':' &&
      isSeparator(fullPath[2])) {
    out = "\\\\?\\";
    out.append(fullPath);
  } else if (volumeLength(fullPath) > 2) {
    out = "\\\\?\\UNC\\";
    out.append(fullPath.substr(2));
  } else {
    return std::string(fullPath);
  }
  // The system takes a \\?\ path literally: "/" would be part of a name there.
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

ProgramPathForms programPathForms(std::string_view asFound, std::string_view fullPath) {
  ProgramPathForms forms{std::string(asFound), verbatimPath(fullPath)};
  // UTF-16 units: one for every byte that starts a character, two for a four-byte one.
  std::size_t units = 0;
  for (const char c : fullPath) {
    const auto byte = static_cast<unsigned char>(c);
    units += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
  }
  if (units >= kProgramPathLimit) std::swap(forms.first, forms.second);
  if (forms.first == forms.second) forms.second.clear();
  return forms;
}

bool refusesProgramPathForm(std::uint32_t code) {
  switch (code) {
    case 2:    // ERROR_FILE_NOT_FOUND
    case 3:    // ERROR_PATH_NOT_FOUND
    case 123:  // ERROR_INVALID_NAME
    case 161:  // ERROR_BAD_PATHNAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
      return true;
    default:
      return false;
  }
}

std::string plainFullPath(std::string_view path) {
  constexpr std::string_view kVerbatim = "\\\\?\\";
  constexpr std::string_view kVerbatimUnc = "\\\\?\\UNC\\";
  if (path.starts_with(kVerbatimUnc)) return "\\\\" + std::string(path.substr(kVerbatimUnc.size()));
  const std::string_view rest = path.substr(path.starts_with(kVerbatim) ? kVerbatim.size() : 0);
  if (rest.size() != path.size() && rest.size() >= 3 && isDriveLetter(rest[0]) && rest[1] == ':' &&
      rest[2] == '\\') {
    return std::string(rest);
  }
  return std::string(path);
}

std::uint32_t attributesClearingReadOnly(std::uint32_t attributes) {
  const std::uint32_t kept = attributes & kSettableAttributes & ~kAttrReadOnly;
  return kept != 0 ? kept : kAttrNormal;
}

std::string ntObjectPath(std::string_view verbatim) {
  // Both prefixes name the same directory of the object namespace, where drive letters and
  // UNC are links to the devices; the rest is passed as it is, already taken literally.
  if (verbatim.size() <= 4 || verbatim[0] != '\\' || verbatim[1] != '\\' || verbatim[3] != '\\' ||
      (verbatim[2] != '?' && verbatim[2] != '.')) {
    return {};
  }
  return "\\??\\" + std::string(verbatim.substr(4));
}

EntryKind windowsEntryKind(std::uint32_t attributes, std::uint32_t reparseTag) {
  if ((attributes & kAttrReparsePoint) != 0) {
    if ((reparseTag & kReparseTagNameSurrogateBit) != 0) return EntryKind::Link;
    switch (reparseTag) {
      case kReparseTagAfUnix:
      case kReparseTagAppExecLink:
      case kReparseTagLxFifo:
      case kReparseTagLxChr:
      case kReparseTagLxBlk:
        return EntryKind::Special;
      default:
        break;
    }
  }
  return (attributes & kAttrDirectory) != 0 ? EntryKind::Dir : EntryKind::File;
}

DirectorySlotAction windowsDirectorySlotAction(std::uint32_t attributes, std::uint32_t reparseTag) {
  switch (windowsEntryKind(attributes, reparseTag)) {
    case EntryKind::Link:
    case EntryKind::Special:
      return DirectorySlotAction::Replace;
    case EntryKind::File:
      return DirectorySlotAction::RefuseFile;
    case EntryKind::Dir:
      break;
  }
  return DirectorySlotAction::OpenError;
}

OverwriteAction windowsOverwriteAction(std::uint32_t attributes, std::uint32_t reparseTag,
                                       std::uint32_t links) {
  switch (windowsEntryKind(attributes, reparseTag)) {
    case EntryKind::Link:
    case EntryKind::Special:
      return OverwriteAction::ReplaceLink;
    case EntryKind::Dir:
      return OverwriteAction::RefuseDirectory;
    case EntryKind::File:
      break;
  }
  if (links > 1) return OverwriteAction::ReplaceLink;
  return (attributes & kAttrReparsePoint) != 0 ? OverwriteAction::ReopenAndTruncate
                                               : OverwriteAction::Truncate;
}

}  // namespace orvan
