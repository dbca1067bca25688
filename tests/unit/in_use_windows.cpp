// Who holds a file, asked of the system: the Restart Manager names this process for a file it
// holds open. Wine's Restart Manager is a stub that lists nobody, so under Wine the answer is
// empty; the code around the calls runs through the test build's stand-in for them, the text's
// form is InUseSuffix's table, and the error that carries it is shown end to end through the
// same stand-in (AFileStillInUseNamesItsHolders).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "platform/faults.h"
#include "platform/in_use_windows.h"
#include "platform/wide_windows.h"

namespace orvan::platform {
namespace {

TEST(InUseText, NamesThisProcessForAFileItHoldsOrNobodyUnderWine) {
  test::TempDir tmp;
  const std::string path = tmp.sub("app.jar");
  test::writeFile(path, "held");
  HANDLE held = CreateFileW(toWide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const std::string text = inUseText(systemPath(path));
  CloseHandle(held);
  const std::string named =
      " (in use by unit_tests.exe, pid " + std::to_string(GetCurrentProcessId()) + ")";
  EXPECT_TRUE(text.empty() || text == named) << text;
  EXPECT_EQ("", inUseText(systemPath(tmp.sub("nobody holds this.jar"))));
}

// The code around the Restart Manager and the process look-up, driven by the test build's
// stand-in for both: the list read again when it outgrows its room (and grows between calls),
// a reused process id shown without a name, a process that cannot be asked shown by the
// Restart Manager's name, an image path past MAX_PATH.
TEST(InUseText, TheCallsAroundTheRestartManagerThroughAStandIn) {
  std::vector<test_seam::StandInHolder> many;
  for (std::uint32_t pid = 1; pid <= 30; ++pid) {
    many.push_back({"app" + std::to_string(pid) + ".exe", pid,
                    "C:\\bin\\image" + std::to_string(pid) + ".exe", false});
  }
  const std::string longImage = "C:\\" + std::string(300, 'd') + "\\long.exe";
  struct Case {
    const char* name;
    test_seam::HolderStandIn standIn;
    std::string text;
    int asks;
  } cases[] = {
      {"one holder: its image's file name",
       {{{"Java(TM) Platform SE binary", 4242, "C:\\jdk\\bin\\javaw.exe", false}}, {}, 0, 0},
       " (in use by javaw.exe, pid 4242)",
       1},
      {"nobody", {{}, {}, 0, 0}, "", 1},
      {"as many as the first room",
       {{many.begin(), many.begin() + kFirstHolderRoom}, {}, 0, 0},
       " (in use by image1.exe, pid 1; image2.exe, pid 2; image3.exe, pid 3; and 5 more)",
       1},
      {"more than the first room: asked again with the room needed",
       {many, {}, 0, 0},
       " (in use by image1.exe, pid 1; image2.exe, pid 2; image3.exe, pid 3; and 27 more)",
       2},
      {"a list that grows between two calls",
       {many, {10, 20}, 0, 0},
       " (in use by image1.exe, pid 1; image2.exe, pid 2; image3.exe, pid 3; and 17 more)",
       3},
      {"a list that never fits names nobody",
       {many, {9, 10, 11, 12, 13, 14}, 0, 0},
       "",
       kHolderListAsks},
      {"the list refused", {many, {}, ERROR_OUTOFMEMORY, 0}, "", 1},
      {"a reused id: the process under it now is another",
       {{{"javaw.exe", 4242, "C:\\tools\\other.exe", true},
         {"indexer.exe", 77, "C:\\bin\\indexer.exe", false}},
        {},
        0,
        0},
       " (in use by pid 4242; indexer.exe, pid 77)",
       1},
      {"a process that cannot be asked: the Restart Manager's name",
       {{{"Java(TM) Platform SE binary", 9, "", false}}, {}, 0, 0},
       " (in use by Java(TM) Platform SE binary, pid 9)",
       1},
      {"an image path past MAX_PATH",
       {{{"long", 5, longImage, false}}, {}, 0, 0},
       " (in use by long.exe, pid 5)",
       1},
  };
  int opened = 0;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_seam::holderStandIn = &c.standIn;
    const std::string text = inUseText(L"C:\\nowhere\\app.jar");
    test_seam::holderStandIn = nullptr;
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(c.asks, c.standIn.asks);
    EXPECT_EQ(c.standIn.opened, c.standIn.closed) << "every process asked is let go";
    opened += c.standIn.opened;
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
}  // namespace orvan::platform
