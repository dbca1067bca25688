#include "slashpath.h"

#include <gtest/gtest.h>

namespace orvan {
namespace {

TEST(CleanSlashPath, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a", "a"},
      {"a/", "a"},
      {"a//b///c", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"a/b/..", "a"},
      {"a/b/../..", "."},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"../a/../..", "../.."},
      {"/..", "/"},
      {"/../a/..", "/"},
      {"/a/../../b", "/b"},
      {"a/.../b", "a/.../b"},
      {"..a/b..", "..a/b.."},
      {R"(C:\app\)", R"(C:\app\)"},
      {R"(C:\app\..\x)", R"(C:\app\..\x)"},
      {"C:/app/", "C:/app"},
      {"C:/..", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.out, cleanSlashPath(c.in));
  }
}

TEST(JoinSlashPath, Table) {
  struct Case {
    const char* dir;
    const char* name;
    const char* out;
  } cases[] = {
      {R"(C:\app)", "update", R"(C:\app/update)"},
      {"C:/app/", "update", "C:/app/update"},
      {R"(C:\app\)", "update", R"(C:\app\/update)"},
      {"", "update", "update"},
      {"", "", ""},
      {"dir", "", "dir"},
      {"/", "update", "/update"},
      {"/opt/app//", "update", "/opt/app/update"},
      {"./app", "update", "app/update"},
      {"app/..", "update", "update"},
      {"..", "update", "../update"},
      {"a", "../b", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + " + " + c.name);
    EXPECT_EQ(c.out, joinSlashPath(c.dir, c.name));
  }
}

}  // namespace
}  // namespace orvan
