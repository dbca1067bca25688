#include "winpath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The program path handed to CreateProcessW: as found below MAX_PATH, so that Java sees its own
// path (and its home) without a prefix it may not take; the \\?\ form from MAX_PATH on; the
// other form second.
TEST(ProgramPathForms, Table) {
  // "C:\jdk\" + dirs + "\bin\java.exe": 20 characters around the middle part.
  auto program = [](std::size_t length) {
    return R"(C:\jdk\)" + std::string(length - 20, 'j') + R"(\bin\java.exe)";
  };
  const std::string p250 = program(250), p259 = program(259), p260 = program(260);
  const std::string p300 = program(300);
  // 240 UTF-16 units, 340 UTF-8 bytes: the limit counts the system's units.
  const std::string wide = R"(C:\jdk\)" + std::string(120, 'j') + [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xc3\xa9";  // U+00E9, one unit, two bytes
    return s;
  }() + R"(\bin\java.exe)";
  struct Case {
    const char* name;
    std::string asFound;
    std::string full;
    std::vector<std::string> forms;
  } cases[] = {
      {"short",
       R"(C:\jdk\bin\java.exe)",
       R"(C:\jdk\bin\java.exe)",
       {R"(C:\jdk\bin\java.exe)", R"(\\?\C:\jdk\bin\java.exe)"}},
      {"250 characters", p250, p250, {p250, R"(\\?\)" + p250}},
      {"259 characters, the longest that fits MAX_PATH", p259, p259, {p259, R"(\\?\)" + p259}},
      {"260 characters", p260, p260, {R"(\\?\)" + p260, p260}},
      {"300 characters", p300, p300, {R"(\\?\)" + p300, p300}},
      {"non-ASCII counted in UTF-16 units", wide, wide, {wide, R"(\\?\)" + wide}},
      {"relative as found, judged by its full form",
       R"(jdk\bin\java.exe)",
       R"(C:\app\jdk\bin\java.exe)",
       {R"(jdk\bin\java.exe)", R"(\\?\C:\app\jdk\bin\java.exe)"}},
      {"long share path",
       R"(\\server\share\)" + std::string(260, 's'),
       R"(\\server\share\)" + std::string(260, 's'),
       {R"(\\?\UNC\server\share\)" + std::string(260, 's'),
        R"(\\server\share\)" + std::string(260, 's')}},
      {"already extended: one form",
       R"(\\?\C:\jdk\java.exe)",
       R"(\\?\C:\jdk\java.exe)",
       {R"(\\?\C:\jdk\java.exe)"}},
  };
  ASSERT_EQ(250u, p250.size());
  ASSERT_EQ(260u, p260.size());
  ASSERT_EQ(240u, wide.size() - 100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramPathForms got = programPathForms(c.asFound, c.full);
    EXPECT_EQ(c.forms[0], got.first);
    EXPECT_EQ(c.forms.size() > 1 ? c.forms[1] : "", got.second);
  }
}

TEST(RefusesProgramPathForm, Table) {
  struct Case {
    std::uint32_t code;
    bool refused;
  } cases[] = {
      {2, true},    {3, true},    {123, true},  {161, true}, {206, true},   {5, false},
      {193, false}, {216, false}, {740, false}, {87, false}, {1455, false}, {0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(c.refused, refusesProgramPathForm(c.code));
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

TEST(AttributesClearingReadOnly, Table) {
  constexpr std::uint32_t kNotIndexed = 0x2000;
  constexpr std::uint32_t kTemporary = 0x100;
  constexpr std::uint32_t kOffline = 0x1000;
  constexpr std::uint32_t kCompressed = 0x800;
  struct Case {
    const char* name;
    std::uint32_t in;
    std::uint32_t out;
  } cases[] = {
      {"read-only alone: normal, never 0", kAttrReadOnly, kAttrNormal},
      {"read-only and archive", kAttrReadOnly | kAttrArchive, kAttrArchive},
      {"the others kept", kAttrReadOnly | kAttrHidden | kAttrSystem | kNotIndexed,
       kAttrHidden | kAttrSystem | kNotIndexed},
      {"temporary and offline kept", kAttrReadOnly | kTemporary | kOffline, kTemporary | kOffline},
      {"a directory's bit is not settable", kAttrReadOnly | kAttrDirectory, kAttrNormal},
      {"nor a link's or compression", kAttrReadOnly | kAttrReparsePoint | kCompressed, kAttrNormal},
      {"not read-only at all", kAttrHidden, kAttrHidden},
      {"nothing", 0, kAttrNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.out, attributesClearingReadOnly(c.in));
  }
}

// The native open's name for a verbatim path; a path of any other form has none.
TEST(NtObjectPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(\\?\C:\app\update)", R"(\??\C:\app\update)"},
      {R"(\\?\UNC\server\share\app)", R"(\??\UNC\server\share\app)"},
      {R"(\\.\C:\app)", R"(\??\C:\app)"},
      {R"(\\?\x)", R"(\??\x)"},
      {R"(\\?\)", ""},
      {R"(C:\app\update)", ""},
      {R"(\\server\share\app)", ""},
      {R"(\\?/C:\app)", ""},
      {R"(/?\C:\app)", ""},
      {R"(\/?\C:\app)", ""},
      {R"(\\x\C:\app)", ""},
      {R"(x\?\C:\app)", ""},
      {R"(app\update)", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, ntObjectPath(c.in));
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

// Where a staged directory belongs and the installed entry does not open as one: what the
// entry itself is decides whether it gives way to the directory.
TEST(WindowsDirectorySlotAction, Table) {
  constexpr std::uint32_t kCloudTag = 0x9000001A;  // IO_REPARSE_TAG_CLOUD
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint32_t tag;
    DirectorySlotAction action;
  } cases[] = {
      {"file symlink", kAttrReparsePoint | kAttrArchive, kReparseTagSymlink,
       DirectorySlotAction::Replace},
      {"dangling directory symlink", kAttrReparsePoint | kAttrDirectory, kReparseTagSymlink,
       DirectorySlotAction::Replace},
      {"junction to nowhere", kAttrReparsePoint | kAttrDirectory, kReparseTagMountPoint,
       DirectorySlotAction::Replace},
      {"AF_UNIX socket", kAttrReparsePoint | kAttrArchive, kReparseTagAfUnix,
       DirectorySlotAction::Replace},
      {"app execution alias", kAttrReparsePoint, kReparseTagAppExecLink,
       DirectorySlotAction::Replace},
      {"WSL FIFO", kAttrReparsePoint, kReparseTagLxFifo, DirectorySlotAction::Replace},
      {"plain file", kAttrArchive, 0, DirectorySlotAction::RefuseFile},
      {"read-only file", kAttrReadOnly, 0, DirectorySlotAction::RefuseFile},
      {"cloud placeholder file", kAttrReparsePoint, kCloudTag, DirectorySlotAction::RefuseFile},
      {"directory that could not be opened", kAttrDirectory, 0, DirectorySlotAction::OpenError},
      {"cloud placeholder directory", kAttrReparsePoint | kAttrDirectory, kCloudTag,
       DirectorySlotAction::OpenError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.action, windowsDirectorySlotAction(c.attributes, c.tag));
  }
}

}  // namespace
}  // namespace orvan
