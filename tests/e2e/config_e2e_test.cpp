// The real launcher on configurations it cannot read or decode: it prints the error after the
// "read conf" line, ends with -1 and starts nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "launcher_run.h"
#include "quote.h"
#include "scratch_dir.h"

namespace orvan::testing {
namespace {

#ifdef _WIN32
constexpr std::uint32_t kStatusMinusOne = 0xFFFFFFFFu;
#else
constexpr std::uint32_t kStatusMinusOne = 255;
#endif

TEST(ConfigE2E, UnusableConfigurationEndsWithMinusOneAndStartsNothing) {
  ScratchDir dir;
  const std::string java = systemPath(ORVAN_FAKE_JAVA_PATH);
  // Everything needed for a start is there, so only the error can keep Java from running.
  const std::string good = "zuvApplication:\n  javaExecutable: '" + java + "'\n";
  struct Case {
    const char* name;
    std::string yaml;
    bool write;               // false: the file does not exist
    std::string decodeError;  // after "in file %q: "; empty for the missing file
  } cases[] = {
      {"type error", good + "update:\n  rollUpdate: 1\n", true,
       "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!int `1` into bool"},
      {"syntax error", good + "update:\n\trollUpdate: true\n", true,
       "yaml: line 4: found character that cannot start any token"},
      {"missing file", "", false, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string conf = dir.str("conf" + std::to_string(n) + ".yaml");
    const std::string report = dir.str("report" + std::to_string(n++) + ".txt");
    if (c.write) std::ofstream(pathFromUtf8(conf), std::ios::binary) << c.yaml;
    RunOptions o;
    o.args = {conf};
    o.captureDir = dir.str();
    o.env.emplace_back("FAKE_JAVA_REPORT", report);
    RunResult r = runProgram(ORVAN_LAUNCHER_PATH, o);
    ASSERT_EQ("", r.failure);
    EXPECT_EQ(kStatusMinusOne, r.exitCode);
    const std::string head = "read conf " + conf + "\n";
    if (c.write) {
      EXPECT_EQ(head + "in file " + quoteText(conf) + ": " + c.decodeError + "\n", r.out);
    } else {
      EXPECT_EQ(0u, r.out.rfind(head + "open " + conf + ": ", 0)) << r.out;
      EXPECT_EQ('\n', r.out.back());
    }
    EXPECT_FALSE(std::filesystem::exists(pathFromUtf8(report))) << "Java was started";
  }
}

}  // namespace
}  // namespace orvan::testing
