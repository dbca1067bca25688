// The PE header and import directory of the launcher exe and its console twin, as built.

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "expected_release.h"
#include "pe_image.h"

namespace release {
namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class LauncherImage : public ::testing::TestWithParam<LauncherExe> {
 protected:
  PeImage image() {
    PeImage image;
    std::string err = readPeImage(GetParam().path, image);
    EXPECT_EQ(err, "") << GetParam().path;
    return image;
  }
};

TEST_P(LauncherImage, IsAnX64ProgramOfItsSubsystem) {
  PeImage image = this->image();
  EXPECT_EQ(image.machine, IMAGE_FILE_MACHINE_AMD64);
  // The windowed exe must be GUI: a console-subsystem exe opens a console window when started
  // from a shortcut. The twin must be a console program, or a shell would not wait for it.
  EXPECT_EQ(image.subsystem, GetParam().subsystem);
}

TEST_P(LauncherImage, CarriesNoTimeStamps) {
  // The same sources give the same bytes: the linker's and the resource compiler's time stamps
  // would differ from build to build.
  PeImage image = this->image();
  EXPECT_EQ(image.headerTimeStamp, 0u);
  ASSERT_FALSE(image.resourceTimeStamps.empty()) << "the exe has no resources";
  for (size_t i = 0; i < image.resourceTimeStamps.size(); ++i) {
    EXPECT_EQ(image.resourceTimeStamps[i], 0u) << "resource table " << i;
  }
  for (size_t i = 0; i < image.debugTimeStamps.size(); ++i) {
    EXPECT_EQ(image.debugTimeStamps[i], 0u) << "debug directory entry " << i;
  }
}

TEST_P(LauncherImage, ImportsSystemDllsOnly) {
  // What every Windows 10 and 11 installation has. The C runtime is msvcrt.dll or the
  // Universal CRT through its api-ms-win-crt-* sets; the compiler's own runtime DLLs
  // (libstdc++, libgcc, libwinpthread) must be linked in, since users do not have them.
  const std::string allowed[] = {"kernel32.dll", "msvcrt.dll",  "ucrtbase.dll",
                                 "advapi32.dll", "shell32.dll", "ntdll.dll"};
  PeImage image = this->image();
  bool kernel32 = false;
  for (const std::string& dll : image.importedDlls) {
    SCOPED_TRACE(dll);
    std::string name = lower(dll);
    kernel32 = kernel32 || name == "kernel32.dll";
    bool system = name.rfind("api-ms-win-", 0) == 0 ||
                  std::find(std::begin(allowed), std::end(allowed), name) != std::end(allowed);
    EXPECT_TRUE(system) << dll << " is not a system DLL";
  }
  // Every Windows program imports KERNEL32: without it the import directory was not read.
  EXPECT_TRUE(kernel32) << "KERNEL32.dll missing from " << image.importedDlls.size()
                        << " imported DLLs";
}

TEST_P(LauncherImage, ImportsNoUser32) {
  // USER32 connects every process that loads it to the window system, a cost paid at each
  // start by a program that shows no window, and pulls in GDI32 with it. The Restart Manager
  // (rstrtmgr.dll) is loaded only when a file stays in use, never imported.
  PeImage image = this->image();
  ASSERT_FALSE(image.importedDlls.empty()) << "the import directory was not read";
  for (const std::string& dll : image.importedDlls) {
    EXPECT_NE("user32.dll", lower(dll));
    EXPECT_NE("gdi32.dll", lower(dll));
    EXPECT_NE("rstrtmgr.dll", lower(dll));
  }
}

INSTANTIATE_TEST_SUITE_P(Exes, LauncherImage, ::testing::ValuesIn(kLauncherExes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace release
