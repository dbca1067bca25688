#include "transient_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace orvan {
namespace {

using std::chrono::milliseconds;

TEST(PauseBeforeRetry, GrowsFromTwentyMillisecondsAndEndsAfterTheLastTry) {
  struct Case {
    int failedTries;
    std::optional<milliseconds> pause;
  } cases[] = {
      {0, std::nullopt},
      {1, milliseconds(20)},
      {2, milliseconds(40)},
      {3, milliseconds(80)},
      {4, milliseconds(160)},
      {5, milliseconds(320)},
      {kTransientTries, std::nullopt},
      {kTransientTries + 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failedTries);
    for (RetriedCall call :
         {RetriedCall::Open, RetriedCall::Remove, RetriedCall::RemoveEmptiedDirectory}) {
      EXPECT_EQ(c.pause, pauseBeforeRetry(call, c.failedTries));
    }
  }
}

TEST(PauseBeforeRetry, AFileToOverwriteIsGivenFourSecondsMoreInSteadySteps) {
  struct Case {
    int failedTries;
    std::optional<milliseconds> pause;
  } cases[] = {
      {0, std::nullopt},
      {1, milliseconds(20)},
      {5, milliseconds(320)},
      {6, milliseconds(1000)},
      {7, milliseconds(1000)},
      {9, milliseconds(1000)},
      {kOverwriteTries, std::nullopt},
      {kOverwriteTries + 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failedTries);
    EXPECT_EQ(c.pause, pauseBeforeRetry(RetriedCall::Overwrite, c.failedTries));
  }
  milliseconds total{0};
  int tries = 1;
  while (const std::optional<milliseconds> pause =
             pauseBeforeRetry(RetriedCall::Overwrite, tries)) {
    total += *pause;
    ++tries;
  }
  EXPECT_EQ(10, tries);
  EXPECT_EQ(milliseconds(4620), total);
}

TEST(PauseBeforeRetry, AllTriesTogetherWaitUnderOneAndAHalfSeconds) {
  milliseconds total{0};
  int tries = 1;
  while (const std::optional<milliseconds> pause = pauseBeforeRetry(RetriedCall::Open, tries)) {
    total += *pause;
    ++tries;
  }
  EXPECT_EQ(kTransientTries, tries);
  EXPECT_EQ(milliseconds(620), total);
  EXPECT_LT(total, milliseconds(1500));
}

TEST(IsTransientWindowsFailure, Table) {
  constexpr std::uint32_t kFileNotFound = 2;
  constexpr std::uint32_t kWriteProtect = 19;
  constexpr std::uint32_t kStatusAccessDenied = 0xC0000022;
  constexpr std::uint32_t kStatusCannotDelete = 0xC0000121;  // a read-only file's deletion
  constexpr std::uint32_t kStatusDirectoryNotEmpty = 0xC0000101;
  struct Case {
    const char* name;
    RetriedCall call;
    std::uint32_t error;
    std::uint32_t ntStatus;
    bool transient;
  } cases[] = {
      {"open, sharing violation", RetriedCall::Open, kErrorSharingViolation, 0, true},
      {"remove, sharing violation", RetriedCall::Remove, kErrorSharingViolation, 0, true},
      {"open, lock violation", RetriedCall::Open, kErrorLockViolation, 0, true},
      {"remove, lock violation", RetriedCall::Remove, kErrorLockViolation, 0, true},
      {"open of a delete-pending entry", RetriedCall::Open, kErrorAccessDenied,
       kStatusDeletePending, true},
      {"removal of a delete-pending entry", RetriedCall::Remove, kErrorAccessDenied,
       kStatusDeletePending, true},
      {"open of a read-only file, or denied by a right", RetriedCall::Open, kErrorAccessDenied,
       kStatusAccessDenied, false},
      {"removal of a read-only file", RetriedCall::Remove, kErrorAccessDenied, kStatusCannotDelete,
       false},
      {"access denied without a status", RetriedCall::Remove, kErrorAccessDenied, 0, false},
      {"emptied directory not yet empty", RetriedCall::RemoveEmptiedDirectory, kErrorDirNotEmpty,
       kStatusDirectoryNotEmpty, true},
      {"directory still holding entries", RetriedCall::Remove, kErrorDirNotEmpty,
       kStatusDirectoryNotEmpty, false},
      {"open, directory not empty", RetriedCall::Open, kErrorDirNotEmpty, 0, false},
      {"emptied directory, sharing violation", RetriedCall::RemoveEmptiedDirectory,
       kErrorSharingViolation, 0, true},
      {"emptied directory denied", RetriedCall::RemoveEmptiedDirectory, kErrorAccessDenied,
       kStatusAccessDenied, false},
      {"missing file", RetriedCall::Open, kFileNotFound, kStatusDeletePending, false},
      {"write-protected medium", RetriedCall::Open, kWriteProtect, 0, false},
      {"overwrite, sharing violation", RetriedCall::Overwrite, kErrorSharingViolation, 0, true},
      {"overwrite, lock violation", RetriedCall::Overwrite, kErrorLockViolation, 0, true},
      {"overwrite of a delete-pending entry", RetriedCall::Overwrite, kErrorAccessDenied,
       kStatusDeletePending, true},
      {"overwrite of a read-only file", RetriedCall::Overwrite, kErrorAccessDenied,
       kStatusAccessDenied, false},
      {"overwrite, directory not empty", RetriedCall::Overwrite, kErrorDirNotEmpty, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.transient, isTransientWindowsFailure(c.call, c.error, c.ntStatus));
  }
}

// Only access denied that comes from a pending delete is reported as one.
TEST(ReportedWindowsError, Table) {
  constexpr std::uint32_t kStatusAccessDenied = 0xC0000022;
  struct Case {
    std::uint32_t error;
    std::uint32_t ntStatus;
    std::uint32_t reported;
  } cases[] = {
      {kErrorAccessDenied, kStatusDeletePending, kErrorDeletePending},
      {kErrorAccessDenied, kStatusAccessDenied, kErrorAccessDenied},
      {kErrorAccessDenied, 0, kErrorAccessDenied},
      {kErrorSharingViolation, kStatusDeletePending, kErrorSharingViolation},
      {kErrorDirNotEmpty, kStatusDeletePending, kErrorDirNotEmpty},
      {2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + " " + std::to_string(c.ntStatus));
    EXPECT_EQ(c.reported, reportedWindowsError(c.error, c.ntStatus));
  }
}

}  // namespace
}  // namespace orvan
