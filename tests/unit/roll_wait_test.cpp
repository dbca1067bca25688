// The wait for another launcher's roll: its schedule, its bound, what it says, and what each
// failure of a try of the lock means on either system.

#include "roll_wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "transient_lock.h"

namespace orvan {
namespace {

using std::chrono::milliseconds;

TEST(RollLockPause, DoublesFromTenMillisecondsUpToAQuarterSecond) {
  struct Case {
    int busyTries;
    milliseconds pause;
  } cases[] = {
      {0, milliseconds(10)},        {1, milliseconds(10)},  {2, milliseconds(20)},
      {3, milliseconds(40)},        {4, milliseconds(80)},  {5, milliseconds(160)},
      {6, milliseconds(250)},       {7, milliseconds(250)}, {40, milliseconds(250)},
      {1000000, milliseconds(250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busyTries);
    EXPECT_EQ(c.pause, rollLockPause(c.busyTries));
  }
}

TEST(RollLockBound, IsTwoMinutes) { EXPECT_EQ(milliseconds(120'000), kRollLockBound); }

TEST(RollWaitTexts, NameTheStagedPathAndTheWait) {
  EXPECT_EQ("update waiting for another launcher: C:\\app/update\n",
            rollWaitLine("C:\\app/update"));
  struct Case {
    milliseconds bound;
    const char* text;
  } cases[] = {
      {milliseconds(120'000),
       "lock /opt/app/update: held by another launcher or program for 120 seconds"},
      {milliseconds(2'000),
       "lock /opt/app/update: held by another launcher or program for 2 seconds"},
      {milliseconds(1'999),
       "lock /opt/app/update: held by another launcher or program for 1 second"},
      {milliseconds(1'000),
       "lock /opt/app/update: held by another launcher or program for 1 second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound.count());
    const Error e = rollLockTimeout("/opt/app/update", c.bound);
    EXPECT_TRUE(e);
    EXPECT_EQ(c.text, e.text());
  }
}

// A scripted lock and clock: each try returns the next result, each pause moves the clock on.
struct Script {
  explicit Script(std::vector<LockTry> t) : tries(std::move(t)) {}
  std::vector<LockTry> tries;
  std::size_t next = 0;
  milliseconds clock{5'000};
  std::vector<milliseconds> pauses;
  int announced = 0;
  std::vector<int> announcedAfterTries;

  LockTry wait(milliseconds bound, Error& error) {
    return waitForRollLock(
        "S", bound, error,
        [&](Error& e) {
          const LockTry t = next < tries.size() ? tries[next] : tries.back();
          ++next;
          if (t == LockTry::Failed) e = Error("open S: broken");
          return t;
        },
        [&] { return clock; },
        [&](milliseconds m) {
          pauses.push_back(m);
          clock += m;
        },
        [&] {
          ++announced;
          announcedAfterTries.push_back(static_cast<int>(next));
        });
  }
};

TEST(WaitForRollLock, AFreeLockOrAnAnswerAtOnceNeedsNoWaitAndNoLine) {
  for (LockTry first : {LockTry::Taken, LockTry::Gone, LockTry::Unlocked, LockTry::Failed}) {
    SCOPED_TRACE(static_cast<int>(first));
    Script s({first});
    Error e;
    EXPECT_EQ(first, s.wait(milliseconds(1'000), e));
    EXPECT_EQ(1u, s.next);
    EXPECT_TRUE(s.pauses.empty());
    EXPECT_EQ(0, s.announced);
    EXPECT_EQ(first == LockTry::Failed, static_cast<bool>(e));
  }
}

TEST(WaitForRollLock, SaysOnceThatItWaitsAndEndsWithWhatTheLastTryFound) {
  for (LockTry last : {LockTry::Taken, LockTry::Gone, LockTry::Failed}) {
    SCOPED_TRACE(static_cast<int>(last));
    Script s({LockTry::Busy, LockTry::Busy, LockTry::Busy, last});
    Error e;
    EXPECT_EQ(last, s.wait(milliseconds(60'000), e));
    EXPECT_EQ(4u, s.next);
    EXPECT_EQ(1, s.announced);
    EXPECT_EQ(std::vector<int>{1}, s.announcedAfterTries) << "the line comes before any pause";
    EXPECT_EQ((std::vector<milliseconds>{milliseconds(10), milliseconds(20), milliseconds(40)}),
              s.pauses);
    EXPECT_EQ(last == LockTry::Failed ? "open S: broken" : "", e.text());
  }
}

TEST(WaitForRollLock, AHolderThatNeverLetsGoEndsTheWaitAtTheBound) {
  Script s({LockTry::Busy});
  Error e;
  const milliseconds start = s.clock;
  EXPECT_EQ(LockTry::Failed, s.wait(milliseconds(2'000), e));
  EXPECT_EQ("lock S: held by another launcher or program for 2 seconds", e.text());
  EXPECT_EQ(1, s.announced);
  EXPECT_EQ(milliseconds(2'000), s.clock - start) << "no pause runs past the bound";
  milliseconds longest{0};
  for (milliseconds p : s.pauses) longest = std::max(longest, p);
  EXPECT_EQ(milliseconds(250), longest);
  // 10+20+40+80+160 ms, then quarter seconds up to two seconds: 6 more and a 190 ms rest.
  EXPECT_EQ(12u, s.pauses.size());
  EXPECT_EQ(milliseconds(190), s.pauses.back());
  EXPECT_EQ(13u, s.next) << "one last try at the bound";
}

TEST(WaitForRollLock, TheShippedBoundTakesAFewTriesASecond) {
  Script s({LockTry::Busy});
  Error e;
  EXPECT_EQ(LockTry::Failed, s.wait(kRollLockBound, e));
  EXPECT_EQ("lock S: held by another launcher or program for 120 seconds", e.text());
  EXPECT_GT(s.next, 400u);
  EXPECT_LT(s.next, 500u);
}

TEST(WindowsLockOpenFailure, Table) {
  constexpr std::uint32_t kFileNotFound = 2;
  constexpr std::uint32_t kPathNotFound = 3;
  constexpr std::uint32_t kBadNetPath = 53;
  constexpr std::uint32_t kInvalidName = 123;
  constexpr std::uint32_t kNotReady = 21;
  constexpr std::uint32_t kWriteProtect = 19;
  constexpr std::uint32_t kNotADirectory = 267;
  constexpr std::uint32_t kStatusAccessDenied = 0xC0000022;
  constexpr std::uint32_t kStatusWriteProtected = 0xC00000A2;
  constexpr std::uint32_t kStatusNotADirectory = 0xC0000103;
  // result: what a failure of the open for writing means once the open for reading, where
  // readingToo says that it follows, has failed the same way.
  struct Case {
    const char* name;
    std::uint32_t error;
    std::uint32_t ntStatus;
    LockTry result;
    bool readingToo;
  } cases[] = {
      {"held by another launcher, or open without delete sharing", kErrorSharingViolation, 0,
       LockTry::Busy, false},
      {"not there", kFileNotFound, 0, LockTry::Gone, false},
      {"its parent not there", kPathNotFound, 0, LockTry::Gone, false},
      {"its share not there", kBadNetPath, 0, LockTry::Gone, false},
      {"being deleted by the roll that held it", kErrorAccessDenied, kStatusDeletePending,
       LockTry::Gone, false},
      {"denied by a right", kErrorAccessDenied, kStatusAccessDenied, LockTry::Failed, true},
      {"denied without a status", kErrorAccessDenied, 0, LockTry::Failed, true},
      {"a write-protected volume", kWriteProtect, kStatusWriteProtected, LockTry::Failed, true},
      {"a write-protected volume, injected", kWriteProtect, 0, LockTry::Failed, true},
      {"a file, left to the copy", kNotADirectory, kStatusNotADirectory, LockTry::Unlocked, false},
      {"a lock violation takes no part here", kErrorLockViolation, 0, LockTry::Failed, false},
      {"an invalid name", kInvalidName, 0, LockTry::Failed, false},
      {"a drive that is not ready", kNotReady, 0, LockTry::Failed, false},
      {"a sharing violation while delete pending", kErrorSharingViolation, kStatusDeletePending,
       LockTry::Busy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, windowsLockOpenFailure(c.error, c.ntStatus));
    EXPECT_EQ(c.readingToo, locksForReadingInstead(c.error, c.ntStatus));
  }
}

TEST(PosixLockFailures, Table) {
  struct Case {
    const char* name;
    int error;
    LockTry open;
    LockTry flock;
  } cases[] = {
      {"ENOENT", ENOENT, LockTry::Gone, LockTry::Failed},
      {"ENOTDIR", ENOTDIR, LockTry::Unlocked, LockTry::Failed},
      {"EACCES", EACCES, LockTry::Failed, LockTry::Failed},
      {"EWOULDBLOCK", EWOULDBLOCK, LockTry::Failed, LockTry::Busy},
      {"ENOLCK", ENOLCK, LockTry::Failed, LockTry::Unlocked},
      {"EOPNOTSUPP", EOPNOTSUPP, LockTry::Failed, LockTry::Unlocked},
      {"ENOSYS", ENOSYS, LockTry::Failed, LockTry::Unlocked},
      {"EBADF", EBADF, LockTry::Failed, LockTry::Unlocked},
      {"EIO", EIO, LockTry::Failed, LockTry::Failed},
      {"EINTR", EINTR, LockTry::Failed, LockTry::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.open, posixLockOpenFailure(c.error));
    EXPECT_EQ(c.flock, posixFlockFailure(c.error));
  }
}

}  // namespace
}  // namespace orvan
