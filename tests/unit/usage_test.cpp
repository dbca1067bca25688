#include "usage.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(UsageLine, NamesTheProgramByItsOwnFileName) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"orvan-launcher", "orvan-launcher"},
      {"/opt/acme/bin/acme-studio", "acme-studio"},
      {"./acme-studio", "acme-studio"},
      {R"(C:\Program Files\Acme Studio\acme-studio.exe)", "acme-studio"},
      {R"(C:\Program Files\Acme Studio\acme-studioc.EXE)", "acme-studioc"},
      {"C:/Acme/Acme.Exe", "Acme"},
      {R"(\\server\share\dir/mixed\acme.exe)", "acme"},
      {"acme.exe.bak", "acme.exe.bak"},
      {"acme.exe ", "acme.exe "},
      {"acme-exe", "acme-exe"},
      {"acme.ex", "acme.ex"},
      {".exe", ".exe"},
      {"dir/.exe", ".exe"},
      {"", "orvan-launcher"},
      {"dir/", "orvan-launcher"},
      {"C:\\", "orvan-launcher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(std::string("usage: ") + c.name + " <configuration file path>\n", usageLine(c.path));
  }
}

}  // namespace
}  // namespace orvan
