// The form in which the platform layer hands paths to the system: long ones as \\?\ paths, so
// that a javaExecutable or a tree deeper than MAX_PATH can be probed and started. Wine has no
// 260-character limit, so only the form itself can be checked here.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/wide_windows.h"
#include "winpath.h"

namespace orvan {
namespace {

using platform::systemPath;
using platform::toUtf8;

std::string currentDirectory() {
  wchar_t buffer[32768];
  DWORD n = GetCurrentDirectoryW(32768, buffer);
  return toUtf8(std::wstring_view(buffer, n));
}

TEST(SystemPath, LongPathsGoInTheExtendedForm) {
  const std::string deep = std::string(40, 'd') + "\\" + std::string(230, 'e') + "\\java.exe";
  const std::string full = R"(C:\jdk\)" + deep;
  ASSERT_GE(full.size(), 260u);
  EXPECT_EQ(R"(\\?\C:\jdk\)" + deep, toUtf8(systemPath(full)));
  EXPECT_EQ(R"(\\?\UNC\server\share\)" + deep, toUtf8(systemPath(R"(\\server\share\)" + deep)));
  // Made absolute first: the \\?\ form takes no relative path and no "." or "..".
  std::string cwd = currentDirectory();
  if (cwd.back() != '\\') cwd.push_back('\\');
  EXPECT_EQ(R"(\\?\)" + cwd + deep, toUtf8(systemPath(R"(.\x\..\)" + deep)));
}

// A full path of kLongPathThreshold characters is the shortest in the extended form, one
// character shorter stays as it is (GetFullPathNameW's size, which counts the terminating NUL,
// is then the threshold itself).
TEST(SystemPath, TheThresholdIsTheFullPathsLength) {
  const std::string base = R"(C:\jdk\)";
  const std::string below = base + std::string(kLongPathThreshold - 1 - base.size(), 'a');
  const std::string at = base + std::string(kLongPathThreshold - base.size(), 'a');
  EXPECT_EQ(below, toUtf8(systemPath(below)));
  EXPECT_EQ(R"(\\?\)" + at, toUtf8(systemPath(at)));
}

TEST(SystemPath, ShortPathsStayAsTheyAre) {
  for (const char* path :
       {R"(C:\jdk\bin\java.exe)", R"(.\java.exe)", "java.exe", R"(jre\bin\java)"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(path, toUtf8(systemPath(path)));
  }
}

}  // namespace
}  // namespace orvan
