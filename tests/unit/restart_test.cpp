#include "restart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace orvan {
namespace {

using std::chrono::milliseconds;

AppConf withRestartCode(int code) {
  AppConf conf;
  conf.Update.RestartExitCode = code;
  return conf;
}

RunEnd ended(std::uint32_t status, bool exited = true) {
  RunEnd end;
  end.status = status;
  end.java.exitCode = status;
  end.java.exited = exited;
  return end;
}

TEST(Restart, RequestedOnlyByJavasOwnExitWithTheCode) {
  RunEnd neverRan;
  neverRan.status = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    int code;
    RunEnd end;
    bool want;
  } cases[] = {
      {"the code", 3, ended(3), true},
      {"the highest code", 255, ended(255), true},
      {"another code", 3, ended(4), false},
      {"success", 3, ended(0), false},
      {"no key: no code asks", 0, ended(0), false},
      {"no key, Java's 3", 0, ended(3), false},
      // 128 + SIGKILL reads as the code but is no request.
      {"a signal's status", 137, ended(137, false), false},
      // Windows passes all 32 bits: only the code itself asks.
      {"low byte of a larger code", 3, ended(0x103), false},
      {"never started", 255, neverRan, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, restartRequested(withRestartCode(c.code), c.end));
  }
}

// The verdict for each request in turn, from the run times of the Javas that asked.
std::vector<bool> verdicts(const std::vector<milliseconds>& runs) {
  RestartBound bound;
  std::vector<bool> out;
  for (milliseconds ran : runs) out.push_back(bound.allows(ran));
  return out;
}

TEST(Restart, BoundStopsTheFifthBriefRequestInARow) {
  const milliseconds brief(0), almost(9999), full(10000), longer(3600000);
  struct Case {
    const char* name;
    std::vector<milliseconds> runs;
    std::vector<bool> want;
  } cases[] = {
      {"one brief run", {brief}, {true}},
      {"four brief runs go on", {brief, brief, brief, almost}, {true, true, true, true}},
      {"the fifth brief run stops",
       {brief, brief, almost, brief, brief},
       {true, true, true, true, false}},
      {"ten seconds is not brief",
       {full, full, full, full, full, full, full},
       {true, true, true, true, true, true, true}},
      {"a long run starts the count afresh",
       {brief, brief, brief, brief, longer, brief, brief, brief, brief, brief},
       {true, true, true, true, true, true, true, true, true, false}},
      {"a run of exactly ten seconds starts it afresh too",
       {almost, almost, almost, almost, full, almost, almost, almost, almost},
       {true, true, true, true, true, true, true, true, true}},
      {"brief runs after the stop are refused as well",
       {brief, brief, brief, brief, brief, brief},
       {true, true, true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, verdicts(c.runs));
  }
}

TEST(Restart, Lines) {
  EXPECT_EQ("\nrestart requested with exit code 3\n", restartLine(3));
  EXPECT_EQ("\nrestart requested with exit code 255\n", restartLine(255));
  EXPECT_EQ(
      "\nrestart stopped: java asked for a restart 5 times in a row, each within 10 seconds of "
      "its start\n",
      restartStoppedLine());
}

}  // namespace
}  // namespace orvan
