// The start of the program through the test build's stand-in for CreateProcessW's refusals:
// Wine starts a program whatever the form of its path (it has no length limit), so the
// fall-back from one form of the path to the other runs only when a refusal is stood in for.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/wide_windows.h"

namespace orvan::platform {
namespace {

// cmd.exe of the system, which ends with the code asked for.
std::string systemCmd() {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return toUtf8(std::wstring(dir, n)) + "\\cmd.exe";
}

TEST(ProgramStart, TheOtherFormOfThePathOnlyWhenTheSystemRefusesTheFormTried) {
  const std::string cmd = systemCmd();
  const std::string verbatim = "\\\\?\\" + cmd;
  constexpr std::uint32_t kTooLong = ERROR_FILENAME_EXCED_RANGE;
  constexpr std::uint32_t kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED
  struct Case {
    const char* name;
    std::vector<std::uint32_t> failures;
    std::vector<std::string> tried;  // the paths the stand-in saw, in order
    std::uint32_t refusedWith;       // 0: the program ran
  } cases[] = {
      {"the path as found refused as too long: its \\\\?\\ form runs",
       {kTooLong, 0},
       {cmd, verbatim},
       0},
      {"the path as found not found in that form", {ERROR_PATH_NOT_FOUND, 0}, {cmd, verbatim}, 0},
      {"both forms refused: the last refusal stands",
       {kTooLong, kTooLong},
       {cmd, verbatim},
       kTooLong},
      {"access denied is the program's own: no other form",
       {ERROR_ACCESS_DENIED},
       {cmd},
       ERROR_ACCESS_DENIED},
      {"elevation required: no other form", {kElevationRequired}, {cmd}, kElevationRequired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_seam::startFailures = c.failures;
    test_seam::startsTried.clear();
    ProgramEnd end;
    const Error e = runProgram(cmd, "cmd", {"/c", "exit 7"}, end);
    const std::vector<std::string> tried = test_seam::startsTried;
    test_seam::startFailures.clear();
    test_seam::startsTried.clear();
    EXPECT_EQ(c.tried, tried);
    if (c.refusedWith == 0) {
      EXPECT_FALSE(e) << e.text();
      EXPECT_TRUE(end.exited);
      EXPECT_EQ(7u, end.exitCode);
    } else {
      EXPECT_EQ("start cmd: " + systemErrorText(c.refusedWith), e.text());
      EXPECT_FALSE(end.exited);
    }
  }
}

}  // namespace
}  // namespace orvan::platform
