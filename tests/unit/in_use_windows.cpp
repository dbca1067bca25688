// Who holds a file, asked of the system: the Restart Manager names this process for a file it
// holds open. Wine's Restart Manager is a stub that lists nobody, so under Wine the answer is
// empty; the text's form is InUseSuffix's table, and the error that carries it is shown end to
// end through the test build's stand-in (AFileStillInUseNamesItsHolders).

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

TEST(InUseText, TheTestBuildsHoldersStandInForTheSystemsAnswer) {
  const std::vector<FileHolder> holders = {{"javaw.exe", 4242}};
  test_seam::holders = &holders;
  const std::string text = inUseText(L"C:\\nowhere\\app.jar");
  test_seam::holders = nullptr;
  EXPECT_EQ(" (in use by javaw.exe, pid 4242)", text);
}

}  // namespace
}  // namespace orvan::platform
