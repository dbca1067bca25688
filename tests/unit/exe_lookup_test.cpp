#include "exe_lookup.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace orvan {
namespace {

// A file system of program files, with aliases: two paths naming the same file share an id.
struct FakeFiles {
  std::map<std::string, int> ids;
  FileProbe probe() const {
    return FileProbe{
        [this](const std::string& p) { return ids.count(p) != 0; },
        [this](const std::string& a, const std::string& b) {
          return ids.count(a) && ids.count(b) && ids.at(a) == ids.at(b);
        },
    };
  }
};

TEST(WindowsExtensions, Table) {
  struct Case {
    const char* name;
    const char* pathExt;
    std::vector<std::string> want;
  } cases[] = {
      {"unset or empty", "", {".com", ".exe", ".bat", ".cmd"}},
      {"only separators", ";;", {".com", ".exe", ".bat", ".cmd"}},
      {"lower-cased", ".EXE;.Cmd", {".exe", ".cmd"}},
      {"dot added", "exe;.bat", {".exe", ".bat"}},
      {"empty items dropped", ";.exe;;.com;", {".exe", ".com"}},
      {"A to Z lowered, the characters beside them kept", ".AZ;.@[`{", {".az", ".@[`{"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, windowsExtensions(c.pathExt));
  }
}

TEST(SplitWindowsPathList, Table) {
  struct Case {
    const char* name;
    const char* path;
    std::vector<std::string> want;
  } cases[] = {
      {"empty", "", {}},
      {"one", R"(C:\bin)", {R"(C:\bin)"}},
      {"several", R"(C:\a;D:\b)", {R"(C:\a)", R"(D:\b)"}},
      {"empty items kept", R"(;C:\a;)", {"", R"(C:\a)", ""}},
      {"semicolon inside quotes", R"("C:\a;b";C:\c)", {R"(C:\a;b)", R"(C:\c)"}},
      {"quotes removed", R"(C:\"Program Files"\x)", {R"(C:\Program Files\x)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, splitWindowsPathList(c.path));
  }
}

TEST(LookupWindowsProgram, Table) {
  struct Case {
    const char* name;
    std::map<std::string, int> files;
    std::string program;
    WindowsSearchEnv env;
    std::string wantFile;  // empty when an error is expected
    std::string wantError;
  } cases[] = {
      {"bare name along PATH with .exe",
       {{R"(C:\jdk\bin\java.exe)", 1}},
       "java",
       {R"(C:\jdk\bin)", "", false},
       R"(C:\jdk\bin\java.exe)",
       ""},
      {".com before .exe in the default order",
       {{R"(C:\bin\java.com)", 1}, {R"(C:\bin\java.exe)", 2}},
       "java",
       {R"(C:\bin)", "", false},
       R"(C:\bin\java.com)",
       ""},
      {"PATHEXT order wins",
       {{R"(C:\bin\java.com)", 1}, {R"(C:\bin\java.exe)", 2}},
       "java",
       {R"(C:\bin)", ".EXE;.COM", false},
       R"(C:\bin\java.exe)",
       ""},
      {"name with extension tried as written first",
       {{R"(C:\bin\java.exe)", 1}, {R"(C:\bin\java.exe.com)", 2}},
       "java.exe",
       {R"(C:\bin)", "", false},
       R"(C:\bin\java.exe)",
       ""},
      {"extension not in PATHEXT still found as written",
       {{R"(C:\bin\tool.run)", 1}},
       "tool.run",
       {R"(C:\bin)", "", false},
       R"(C:\bin\tool.run)",
       ""},
      {"first PATH entry that has it",
       {{R"(C:\b\java.exe)", 1}, {R"(C:\c\java.exe)", 2}},
       "java",
       {R"(C:\a;C:\b;C:\c)", "", false},
       R"(C:\b\java.exe)",
       ""},
      {"quoted PATH entry",
       {{R"(C:\Program Files\Java\java.exe)", 1}},
       "java",
       {R"("C:\Program Files\Java";C:\x)", "", false},
       R"(C:\Program Files\Java\java.exe)",
       ""},
      {"PATH entry with trailing backslash",
       {{R"(C:\bin\java.exe)", 1}},
       "java",
       {R"(C:\bin\)", "", false},
       R"(C:\bin\java.exe)",
       ""},
      {"UNC PATH entry is absolute",
       {{R"(\\srv\share\java.exe)", 1}},
       "java",
       {R"(\\srv\share)", "", false},
       R"(\\srv\share\java.exe)",
       ""},
      {"absolute path as written, extension added",
       {{R"(C:\jdk\bin\java.exe)", 1}},
       R"(C:\jdk\bin\java)",
       {R"(C:\other)", "", false},
       R"(C:\jdk\bin\java.exe)",
       ""},
      {"dot in a directory is no extension",
       {{R"(C:\jdk.17\java.exe)", 1}},
       R"(C:\jdk.17\java)",
       {"", "", false},
       R"(C:\jdk.17\java.exe)",
       ""},
      // A file without extension beside the program, as some JDK layouts hold one: the dots in
      // the folder's name are no extension of "java", so the name is not tried as written.
      {"dots in the folders, an extensionless file beside the program",
       {{R"(C:\jdk-17.0.1\bin\java)", 1}, {R"(C:\jdk-17.0.1\bin\java.exe)", 2}},
       R"(C:\jdk-17.0.1\bin\java)",
       {"", "", false},
       R"(C:\jdk-17.0.1\bin\java.exe)",
       ""},
      {"dots in the folders, forward slashes",
       {{R"(C:/jdk-17.0.1/bin/java)", 1}, {R"(C:/jdk-17.0.1/bin/java.exe)", 2}},
       R"(C:/jdk-17.0.1/bin/java)",
       {"", "", false},
       R"(C:/jdk-17.0.1/bin/java.exe)",
       ""},
      {"dots in a PATH entry, an extensionless file beside the program",
       {{R"(C:\jdk-17.0.1\bin\java)", 1}, {R"(C:\jdk-17.0.1\bin\java.exe)", 2}},
       "java",
       {R"(C:\jdk-17.0.1\bin)", "", true},
       R"(C:\jdk-17.0.1\bin\java.exe)",
       ""},
      {"relative path with a directory part is used as written",
       {{R"(jre\bin\java.exe)", 1}},
       R"(jre\bin\java)",
       {R"(C:\bin)", "", false},
       R"(jre\bin\java.exe)",
       ""},
      {"forward slash is a directory part",
       {{"jre/java.exe", 1}},
       "jre/java",
       {"", "", false},
       "jre/java.exe",
       ""},
      {"path as written not searched along PATH",
       {{R"(C:\bin\java.exe)", 1}},
       R"(jre\java)",
       {R"(C:\bin)", "", false},
       "",
       R"(find jre\java: program not found)"},
      {"not found", {}, "java", {R"(C:\bin)", "", false}, "", "find java: program not found"},
      {"empty name",
       {{R"(C:\bin\.exe)", 1}, {R"(.\.exe)", 2}},
       "",
       {R"(C:\bin)", "", false},
       "",
       "find : program not found"},
      {"directory part of a name with extension only",
       {},
       R"(C:\jdk\java.exe)",
       {"", "", false},
       "",
       R"(find C:\jdk\java.exe: program not found)"},
      {"current directory only: refused",
       {{R"(.\java.exe)", 1}},
       "java",
       {R"(C:\bin)", "", false},
       "",
       R"(find java: refused, found only in the current directory (.\java.exe))"},
      {"current directory and PATH the same file",
       {{R"(.\java.exe)", 1}, {R"(C:\work\java.exe)", 1}},
       "java",
       {R"(C:\bin;C:\work)", "", false},
       R"(C:\work\java.exe)",
       ""},
      {"current directory shadows a different file on PATH: refused",
       {{R"(.\java.exe)", 1}, {R"(C:\jdk\java.exe)", 2}},
       "java",
       {R"(C:\jdk)", "", false},
       "",
       R"(find java: refused, found in the current directory (.\java.exe), and PATH finds another file)"},
      {"NoDefaultCurrentDirectoryInExePath skips the current directory",
       {{R"(.\java.exe)", 1}, {R"(C:\jdk\java.exe)", 2}},
       "java",
       {R"(C:\jdk)", "", true},
       R"(C:\jdk\java.exe)",
       ""},
      {"NoDefaultCurrentDirectoryInExePath, nothing on PATH",
       {{R"(.\java.exe)", 1}},
       "java",
       {R"(C:\jdk)", "", true},
       "",
       "find java: program not found"},
      {"relative PATH entry only: refused",
       {{R"(bin\java.exe)", 1}},
       "java",
       {R"(bin;C:\x)", "", true},
       "",
       R"(find java: refused, found only through a relative PATH entry (bin\java.exe))"},
      {"drive-relative and rooted PATH entries are relative",
       {{R"(C:java.exe)", 1}, {R"(\tools\java.exe)", 2}},
       "java",
       {R"(C:;\tools)", "", true},
       "",
       R"(find java: refused, found only through a relative PATH entry (C:java.exe))"},
      {"relative entry passed over for a later absolute one",
       {{R"(bin\java.exe)", 1}, {R"(C:\jdk\java.exe)", 2}},
       "java",
       {R"(bin;C:\jdk)", "", true},
       R"(C:\jdk\java.exe)",
       ""},
      {"no extension is not tried as written: java.exe beside java",
       {{R"(C:\bin\java)", 1}, {R"(C:\bin\java.exe)", 2}},
       "java",
       {R"(C:\bin)", "", false},
       R"(C:\bin\java.exe)",
       ""},
      {"batch files earlier in PATHEXT are passed over",
       {{R"(C:\bin\java.bat)", 1}, {R"(C:\bin\java.cmd)", 2}, {R"(C:\bin\java.exe)", 3}},
       "java",
       {R"(C:\bin)", ".BAT;.CMD;.EXE", false},
       R"(C:\bin\java.exe)",
       ""},
      {"a batch file in an earlier PATH entry does not hide a later program",
       {{R"(C:\shims\java.cmd)", 1}, {R"(C:\jdk\bin\java.exe)", 2}},
       "java",
       {R"(C:\shims;C:\jdk\bin)", "", false},
       R"(C:\jdk\bin\java.exe)",
       ""},
      {"only a batch file on PATH: refused",
       {{R"(C:\shims\java.cmd)", 1}},
       "java",
       {R"(C:\shims)", "", false},
       "",
       R"(find java: refused, a batch file (C:\shims\java.cmd): cmd.exe would read its arguments again)"},
      {"java.cmd, then java.bat on PATH: the refusal names the first one found",
       {{R"(C:\shims\java.cmd)", 1}, {R"(C:\bin\java.bat)", 2}},
       "java",
       {R"(C:\shims;C:\bin)", "", false},
       "",
       R"(find java: refused, a batch file (C:\shims\java.cmd): cmd.exe would read its arguments again)"},
      {"batch file named with its extension, in capitals: refused",
       {{R"(C:\shims\JAVA.BAT)", 1}},
       "JAVA.BAT",
       {R"(C:\shims)", "", false},
       "",
       R"(find JAVA.BAT: refused, a batch file (C:\shims\JAVA.BAT): cmd.exe would read its arguments again)"},
      {"batch file named by its path: refused",
       {{R"(C:\app\run.Cmd)", 1}},
       R"(C:\app\run.Cmd)",
       {R"(C:\bin)", "", false},
       "",
       R"(find C:\app\run.Cmd: refused, a batch file (C:\app\run.Cmd): cmd.exe would read its arguments again)"},
      {"batch file named by its path without the extension: refused",
       {{R"(C:\app\run.bat)", 1}},
       R"(C:\app\run)",
       {"", "", false},
       "",
       R"(find C:\app\run: refused, a batch file (C:\app\run.bat): cmd.exe would read its arguments again)"},
      {"batch file with a trailing dot, which the system drops: refused",
       {{R"(C:\app\run.bat.)", 1}},
       R"(C:\app\run.bat.)",
       {"", "", false},
       "",
       R"(find C:\app\run.bat.: refused, a batch file (C:\app\run.bat.): cmd.exe would read its arguments again)"},
      {"batch file in the current directory only: refused as a batch file",
       {{R"(.\java.bat)", 1}},
       "java",
       {R"(C:\bin)", "", false},
       "",
       R"(find java: refused, a batch file (.\java.bat): cmd.exe would read its arguments again)"},
      {"batch file in the current directory does not shadow PATH",
       {{R"(.\java.bat)", 1}, {R"(C:\jdk\java.exe)", 2}},
       "java",
       {R"(C:\jdk)", "", false},
       R"(C:\jdk\java.exe)",
       ""},
      {"empty PATH entry is relative",
       {{R"(java.exe)", 1}},
       "java",
       {R"(;C:\x)", "", true},
       "",
       R"(find java: refused, found only through a relative PATH entry (java.exe))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files{c.files};
    std::string found;
    Error err = lookupWindowsProgram(c.program, c.env, files.probe(), found);
    EXPECT_EQ(c.wantError, err.text());
    EXPECT_EQ(c.wantFile, found);
    if (c.wantError == "find " + c.program + ": program not found") {
      EXPECT_EQ(ErrorKind::NotExist, err.kind());
    }
  }
}

TEST(IsBatchFileName, Table) {
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"java.bat", true},
      {"java.cmd", true},
      {"JAVA.BAT", true},
      {"Java.Cmd", true},
      {R"(C:\shims\java.cmd)", true},
      {"dir/run.bat", true},
      {"C:run.bat", true},
      {"run.bat.", true},
      {"run.bat .. ", true},
      {"run.bat::$DATA", true},
      {R"(C:\app\run.bat:x)", true},
      {R"(\\?\C:\app\run.bat)", true},
      {R"(C:\app\.bat)", true},
      {"C:.cmd", true},
      {"java.exe", false},
      {"java", false},
      {"bat", false},
      {".bat", true},
      {"java.bat.exe", false},
      {"java.batch", false},
      {"java.cmdx", false},
      {R"(C:\tools.bat\java.exe)", false},
      {R"(C:\tools.cmd\java)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.want, isBatchFileName(c.path));
  }
}

TEST(LookupPosixProgram, Table) {
  struct Case {
    const char* name;
    std::map<std::string, int> files;
    std::string program;
    std::string path;
    std::string wantFile;
    std::string wantError;
  } cases[] = {
      {"bare name along PATH",
       {{"/usr/bin/java", 1}},
       "java",
       "/opt/x:/usr/bin",
       "/usr/bin/java",
       ""},
      {"trailing slash in an entry",
       {{"/usr/bin/java", 1}},
       "java",
       "/usr/bin/",
       "/usr/bin/java",
       ""},
      {"first entry that has it", {{"/a/java", 1}, {"/b/java", 2}}, "java", "/a:/b", "/a/java", ""},
      {"name with a slash used as written, unprobed",
       {},
       "./jre/bin/java",
       "/usr/bin",
       "./jre/bin/java",
       ""},
      {"absolute name used as written", {}, "/opt/jdk/bin/java", "", "/opt/jdk/bin/java", ""},
      {"not found", {}, "java", "/usr/bin", "", "find java: program not found"},
      {"empty PATH", {{"./java", 1}}, "java", "", "", "find java: program not found"},
      {"empty name", {}, "", "/usr/bin", "", "find : program not found"},
      {"empty entry only: refused",
       {{"./java", 1}},
       "java",
       "/usr/bin::/bin",
       "",
       "find java: refused, found only through an empty or relative PATH entry (./java)"},
      {"trailing empty entry: refused",
       {{"./java", 1}},
       "java",
       "/usr/bin:",
       "",
       "find java: refused, found only through an empty or relative PATH entry (./java)"},
      {"relative entry only: refused",
       {{"jre/bin/java", 1}},
       "java",
       "jre/bin",
       "",
       "find java: refused, found only through an empty or relative PATH entry (jre/bin/java)"},
      {"relative entry passed over for a later absolute one",
       {{"bin/java", 1}, {"/usr/bin/java", 2}},
       "java",
       "bin:/usr/bin",
       "/usr/bin/java",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFiles files{c.files};
    std::string found;
    Error err = lookupPosixProgram(c.program, c.path, files.probe(), found);
    EXPECT_EQ(c.wantError, err.text());
    EXPECT_EQ(c.wantFile, found);
  }
}

}  // namespace
}  // namespace orvan
