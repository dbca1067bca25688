#include "winpath.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan {
namespace {

TEST(CleanWindowsPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},
      {".", "."},
      {R"(C:)", R"(C:.)"},
      {R"(C:\)", R"(C:\)"},
      {R"(C:/)", R"(C:\)"},
      {R"(C:\\)", R"(C:\)"},
      {R"(C:\app\)", R"(C:\app)"},
      {"C:/app//update/", R"(C:\app\update)"},
      {R"(C:\app\.\update\.)", R"(C:\app\update)"},
      {R"(C:\app\update\..)", R"(C:\app)"},
      {R"(C:\..)", R"(C:\)"},
      {R"(C:\..\..\app)", R"(C:\app)"},
      {R"(C:app\..\..)", R"(C:..)"},
      {R"(C:..\app)", R"(C:..\app)"},
      {R"(c:\x)", R"(c:\x)"},
      {R"(\app\)", R"(\app)"},
      {R"(\..\app)", R"(\app)"},
      {"/", R"(\)"},
      {R"(app\..\..\x)", R"(..\x)"},
      {R"(..\..\x)", R"(..\..\x)"},
      {"a/b\\c", R"(a\b\c)"},
      {R"(a\..)", "."},
      {R"(\\server\share)", R"(\\server\share)"},
      {R"(\\server\share\)", R"(\\server\share\)"},
      {"//server/share/app/", R"(\\server\share\app)"},
      {R"(\\server\share\app\..\..)", R"(\\server\share\)"},
      {R"(\\server\share\\\app)", R"(\\server\share\app)"},
      {R"(\\?\C:\app\)", R"(\\?\C:\app)"},
      {"a:b", "a:b"},
      {"1:\\x", R"(1:\x)"},
      {"caf\xc3\xa9\\\xc3\xa9t\xc3\xa9\\", "caf\xc3\xa9\\\xc3\xa9t\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, cleanWindowsPath(c.in));
  }
}

TEST(JoinWindowsPath, Table) {
  struct Case {
    const char* dir;
    const char* name;
    const char* out;
  } cases[] = {
      {R"(C:\app)", "update", R"(C:\app\update)"},
      {R"(C:\app\)", "update", R"(C:\app\update)"},
      {"C:/app", "lib", R"(C:\app\lib)"},
      {R"(C:\)", "x", R"(C:\x)"},
      {"C:", "x", "C:x"},
      {"", "x", "x"},
      {"x", "", "x"},
      {"", "", ""},
      {".", "x", "x"},
      {R"(\\server\share)", "x", R"(\\server\share\x)"},
      {R"(C:\app)", "..", R"(C:\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
    EXPECT_EQ(c.out, joinWindowsPath(c.dir, c.name));
  }
}

TEST(ExtendLongPath, Table) {
  const std::string longTail(kLongPathThreshold, 'x');
  const std::string justShort(kLongPathThreshold - 1 - 3, 'y');  // "C:\" + this is one short
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"short drive path", R"(C:\app\lib)", R"(C:\app\lib)"},
      {"one below the threshold", R"(C:\)" + justShort, R"(C:\)" + justShort},
      {"at the threshold", R"(C:\)" + justShort + "z", R"(\\?\C:\)" + justShort + "z"},
      {"long drive path", R"(C:\app\)" + longTail, R"(\\?\C:\app\)" + longTail},
      {"program path past MAX_PATH", R"(C:\jdk\)" + longTail + R"(\bin\java.exe)",
       R"(\\?\C:\jdk\)" + longTail + R"(\bin\java.exe)"},
      {"long path with slashes", "C:/app/" + longTail, R"(\\?\C:\app\)" + longTail},
      {"long share path", R"(\\server\share\)" + longTail, R"(\\?\UNC\server\share\)" + longTail},
      {"already extended", R"(\\?\C:\)" + longTail, R"(\\?\C:\)" + longTail},
      {"device path", R"(\\.\C:\)" + longTail, R"(\\.\C:\)" + longTail},
      {"relative stays", R"(app\)" + longTail, R"(app\)" + longTail},
      {"drive-relative stays", "C:" + longTail, "C:" + longTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, extendLongPath(c.in));
  }
}

// A walk's root in the form that takes every name literally, whatever its length.
TEST(VerbatimPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(C:\app)", R"(\\?\C:\app)"},
      {R"(C:\)", R"(\\?\C:\)"},
      {"C:/app/update", R"(\\?\C:\app\update)"},
      {R"(\\server\share\app)", R"(\\?\UNC\server\share\app)"},
      {R"(\\?\C:\app)", R"(\\?\C:\app)"},
      {R"(\\.\C:\app)", R"(\\.\C:\app)"},
      {R"(app\x)", R"(app\x)"},
      {"C:app", "C:app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, verbatimPath(c.in));
  }
}

TEST(PlainFullPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(\\?\C:\app\lib\a.jar)", R"(C:\app\lib\a.jar)"},
      {R"(\\?\z:\)", R"(z:\)"},
      {R"(\\?\UNC\server\share\a.jar)", R"(\\server\share\a.jar)"},
      {R"(C:\app\a.jar)", R"(C:\app\a.jar)"},
      {R"(\\server\share\a.jar)", R"(\\server\share\a.jar)"},
      {R"(\\?\Volume{0}\a.jar)", R"(\\?\Volume{0}\a.jar)"},
      {R"(\\?\C:)", R"(\\?\C:)"},
      {R"(\\?\C:a)", R"(\\?\C:a)"},
      {R"(\\.\C:\a.jar)", R"(\\.\C:\a.jar)"},
      {R"(C:\\?\C:\a)", R"(C:\\?\C:\a)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, plainFullPath(c.in));
  }
}

TEST(WindowsEntryKind, Table) {
  constexpr std::uint32_t kCloudTag = 0x9000001A;          // IO_REPARSE_TAG_CLOUD
  constexpr std::uint32_t kCloud6Tag = 0x9000601A;         // IO_REPARSE_TAG_CLOUD_6
  constexpr std::uint32_t kOneDriveTag = 0x80000021;       // IO_REPARSE_TAG_ONEDRIVE
  constexpr std::uint32_t kDedupTag = 0x80000013;          // IO_REPARSE_TAG_DEDUP
  constexpr std::uint32_t kWofTag = 0x80000017;            // IO_REPARSE_TAG_WOF, compressed files
  constexpr std::uint32_t kLxSymlinkTag = 0xA000001D;      // IO_REPARSE_TAG_LX_SYMLINK
  constexpr std::uint32_t kWciLinkTag = 0xA0000027;        // IO_REPARSE_TAG_WCI_LINK
  constexpr std::uint32_t kGlobalReparseTag = 0xA0000019;  // IO_REPARSE_TAG_GLOBAL_REPARSE
  constexpr std::uint32_t kMadeUpSurrogate = 0x20000042;   // no Microsoft bit, but a name
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t tag;
    EntryKind kind;
  } cases[] = {
      {"plain file", kAttrArchive, 0, EntryKind::File},
      {"hidden read-only file", kAttrHidden | kAttrReadOnly, 0, EntryKind::File},
      {"directory", kAttrDirectory, 0, EntryKind::Dir},
      {"file symlink", kAttrReparsePoint | kAttrArchive, kReparseTagSymlink, EntryKind::Link},
      {"directory symlink", kAttrReparsePoint | kAttrDirectory, kReparseTagSymlink,
       EntryKind::Link},
      {"junction", kAttrReparsePoint | kAttrDirectory, kReparseTagMountPoint, EntryKind::Link},
      {"cloud placeholder file", kAttrReparsePoint, kCloudTag, EntryKind::File},
      {"cloud placeholder directory", kAttrReparsePoint | kAttrDirectory, kCloudTag,
       EntryKind::Dir},
      {"deduplicated file", kAttrReparsePoint | kAttrArchive, kDedupTag, EntryKind::File},
      {"cloud placeholder of another provider", kAttrReparsePoint | kAttrArchive, kCloud6Tag,
       EntryKind::File},
      {"OneDrive file", kAttrReparsePoint | kAttrArchive, kOneDriveTag, EntryKind::File},
      {"compressed file", kAttrReparsePoint | kAttrArchive, kWofTag, EntryKind::File},
      {"WSL symbolic link", kAttrReparsePoint | kAttrArchive, kLxSymlinkTag, EntryKind::Link},
      {"container link", kAttrReparsePoint | kAttrArchive, kWciLinkTag, EntryKind::Link},
      {"global reparse directory", kAttrReparsePoint | kAttrDirectory, kGlobalReparseTag,
       EntryKind::Link},
      {"any other name surrogate", kAttrReparsePoint, kMadeUpSurrogate, EntryKind::Link},
      {"app execution alias", kAttrReparsePoint | kAttrArchive, kReparseTagAppExecLink,
       EntryKind::Special},
      {"AF_UNIX socket", kAttrReparsePoint | kAttrArchive, kReparseTagAfUnix, EntryKind::Special},
      {"WSL FIFO", kAttrReparsePoint, kReparseTagLxFifo, EntryKind::Special},
      {"WSL character device", kAttrReparsePoint, kReparseTagLxChr, EntryKind::Special},
      {"WSL block device", kAttrReparsePoint, kReparseTagLxBlk, EntryKind::Special},
      {"reparse directory without a tag", kAttrReparsePoint | kAttrDirectory, 0, EntryKind::Dir},
      {"symlink tag without the reparse bit", kAttrArchive, kReparseTagSymlink, EntryKind::File},
      {"socket tag without the reparse bit", kAttrArchive, kReparseTagAfUnix, EntryKind::File},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.kind, windowsEntryKind(c.attributes, c.tag));
  }
}

}  // namespace
}  // namespace orvan
