#pragma once

// Windows path rules as plain functions, so they are tested on every build: cleaning and
// joining, the \\?\ form that lifts the 260-character limit, and which directory entries count
// as links. Paths are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvan {

// File attribute bits and reparse tags as the system reports them.
inline constexpr std::uint32_t kAttrReadOnly = 0x1;
inline constexpr std::uint32_t kAttrHidden = 0x2;
inline constexpr std::uint32_t kAttrSystem = 0x4;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;
inline constexpr std::uint32_t kAttrReparsePoint = 0x400;
inline constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003;  // junctions, volume mounts
inline constexpr std::uint32_t kReparseTagSymlink = 0xA000000C;
inline constexpr std::uint32_t kReparseTagAppExecLink = 0x8000001B;  // app execution aliases
inline constexpr std::uint32_t kReparseTagAfUnix = 0x80000023;       // AF_UNIX sockets
inline constexpr std::uint32_t kReparseTagLxFifo = 0x80000024;       // WSL special files
inline constexpr std::uint32_t kReparseTagLxChr = 0x80000025;
inline constexpr std::uint32_t kReparseTagLxBlk = 0x80000026;
// Set in every tag whose reparse point stands for another named entity (IsReparseTagNameSurrogate).
inline constexpr std::uint32_t kReparseTagNameSurrogateBit = 0x20000000;

// Full paths this long or longer get the \\?\ form: CreateDirectoryW already refuses paths of
// MAX_PATH - 12 characters (room for an 8.3 file name).
inline constexpr std::size_t kLongPathThreshold = 248;

// Length of the volume prefix: 2 for "C:", the length of "\\server\share" for a share, 0 for
// none.
std::size_t windowsVolumeLength(std::string_view path);

// Shortest equivalent path: a drive ("C:") or share ("\\server\share") prefix stays; "/" and "\"
// both separate and the result has "\" only; runs of separators collapse; "." goes; ".." removes
// the element before it (dropped at the root, kept at the start of a relative path); trailing
// separators go except the root's. An empty path becomes "." ("C:" becomes "C:.").
std::string cleanWindowsPath(std::string_view path);

// dir and name joined with "\" and cleaned; "" when both are empty. A bare drive joins without a
// separator ("C:" and "x" give "C:x", relative to that drive's current directory).
std::string joinWindowsPath(std::string_view dir, std::string_view name);

// The form of a full path (as GetFullPathNameW returns it) to hand to the system: \\?\C:\... or
// \\?\UNC\server\share\... when it reaches kLongPathThreshold, unchanged when it is shorter, is
// already a device path (\\?\, \\.\) or is not absolute.
std::string extendLongPath(std::string_view fullPath);

// CreateProcessW takes a program path as it is below MAX_PATH (260 characters with the
// terminating NUL), and only the \\?\ form beyond.
inline constexpr std::size_t kProgramPathLimit = 260;

// The forms of a program's path to hand CreateProcessW, in the order to try them. asFound is the
// path as the search gave it, fullPath its full form (GetFullPathNameW's). Below
// kProgramPathLimit UTF-16 units of the full path it goes as found first: a started program sees
// its own path in the form it was started with (GetModuleFileNameW), and a JVM derives its home
// from that, which a \\?\ prefix may break. From the limit on the \\?\ form of the full path
// comes first. The other form follows, for a system that refuses the first one (see
// refusesProgramPathForm); second is empty for a path that has only one form (already a device
// path, or one with no \\?\ form).
struct ProgramPathForms {
  std::string first;
  std::string second;
};
ProgramPathForms programPathForms(std::string_view asFound, std::string_view fullPath);

// Whether CreateProcessW's failure with one form of the program path is the system refusing the
// form (a name too long, invalid or not found in that form), so that the other form is worth a
// try; any other failure (access denied, not a program) is the program's own and is reported.
bool refusesProgramPathForm(std::uint32_t code);

// The \\?\ form of a full path whatever its length, for a tree walk that appends listed names
// to it and must have them taken literally (a trailing dot or space kept, "nul" a file):
// \\?\C:\... or \\?\UNC\server\share\...; "/" becomes "\". A device path (\\?\, \\.\) or a path
// that is not absolute stays as it is.
std::string verbatimPath(std::string_view fullPath);

// The ordinary form of a \\?\ drive or UNC path, for interfaces that want a plain full path
// (the Restart Manager): \\?\C:\x gives C:\x, \\?\UNC\server\share\x gives
// \\server\share\x; any other path stays as it is.
std::string plainFullPath(std::string_view path);

// The name of a verbatim path in the system's object namespace, for the native open
// (NtOpenFile): \\?\C:\x and \\.\C:\x give \??\C:\x, \\?\UNC\server\share\x gives
// \??\UNC\server\share\x; "" for any other path (relative, or a plain full path, which must
// first become verbatim: verbatimPath).
std::string ntObjectPath(std::string_view verbatim);

// The attributes that the system takes back (SetFileAttributesW): read-only, hidden, system,
// archive, not content indexed, offline, temporary.
inline constexpr std::uint32_t kSettableAttributes =
    0x1 | 0x2 | 0x4 | 0x20 | 0x2000 | 0x1000 | 0x100;
inline constexpr std::uint32_t kAttrNormal = 0x80;  // FILE_ATTRIBUTE_NORMAL: none of them

// The attributes to set on an entry that has attributes to clear its read-only one and keep the
// others that can be set: kAttrNormal when none is left, since 0 would leave them all as they
// are. (Under Wine every file has the archive attribute, so the empty case shows only here.)
std::uint32_t attributesClearingReadOnly(std::uint32_t attributes);

// Special: an entry that is neither data nor a name for another one (an AF_UNIX socket, an app
// execution alias, a WSL FIFO or device); it is skipped like a link and removed as an entry.
enum class EntryKind { File, Dir, Link, Special };

// What a directory entry is, from its own attributes and reparse tag (links not followed).
// Every name surrogate (symbolic links, junctions, volume mount points, WSL symbolic links) is a
// link whatever the directory bit says; sockets, app execution aliases and WSL FIFOs and
// devices are special; other reparse points (cloud-file placeholders, deduplicated files) hold
// data and are ordinary entries.
EntryKind windowsEntryKind(std::uint32_t attributes, std::uint32_t reparseTag);

// What opening an existing entry for overwriting does, from the entry's own attributes, reparse
// tag and number of names (hard links): a plain file is truncated; another reparse point (a
// cloud placeholder, say) is an ordinary file, opened again through the system's handling of it
// and then truncated; a link, a special entry or a file with other names is removed and replaced
// by a new file, never written through; a directory is refused. A volume mount point is a link
// here: where a file belongs it is removed as one, never written into.
// What makeDir does with an existing entry where a staged directory belongs that does not open
// as a directory (links followed), from the entry's own attributes and reparse tag: a link
// (one that leads nowhere, to a file, in a loop) or a special entry is removed and the directory
// made in its place; a file is refused (the directory-creation error); anything else, a directory
// that could not be opened, keeps the open's error.
enum class DirectorySlotAction { Replace, RefuseFile, OpenError };
DirectorySlotAction windowsDirectorySlotAction(std::uint32_t attributes, std::uint32_t reparseTag);

enum class OverwriteAction { Truncate, ReopenAndTruncate, ReplaceLink, RefuseDirectory };
OverwriteAction windowsOverwriteAction(std::uint32_t attributes, std::uint32_t reparseTag,
                                       std::uint32_t links);

}  // namespace orvan
