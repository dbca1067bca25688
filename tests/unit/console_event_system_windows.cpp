// Ctrl+C in a console that the launcher shares with Java, while the launcher waits for it: the
// launcher's handler takes the event (waitsThroughConsoleEvent), so that the system's default
// handler, which would end the launcher at once, never sees it; once Java has ended, the
// handler is gone again. The test process stands in for the launcher, with a console of its own
// and a handler of the test's registered first: handlers are called from the last registered
// on, until one takes the event, so the test's own sees only what the launcher's leaves. (Wine's
// default handler does not end a process on Ctrl+C, so only this shows the launcher's handler
// here. Wine cannot send Ctrl+Break to a console's processes: that one is the rule's table only,
// in console_event_test.cpp.)

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/wide_windows.h"

namespace orvan::platform {
namespace {

std::atomic<int> eventsLeftToTheTest{0};

BOOL WINAPI testHandler(DWORD event) {
  if (event == CTRL_C_EVENT) ++eventsLeftToTheTest;
  return TRUE;
}

// fake_java.exe, built in this test's own directory.
std::string fakeJava() {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  self.resize(n);
  return toUtf8(self.substr(0, self.find_last_of(L'\\') + 1)) + "fake_java.exe";
}

// Ctrl+C, and a moment for the system to call the handlers (on a thread of their own).
bool pressCtrlC() {
  const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  Sleep(300);
  return sent;
}

TEST(ConsoleEventSystem, CtrlCWhileJavaRunsIsTheLaunchersAndOnlyThen) {
  // A console of its own, shared with nobody else: the event reaches this process and Java.
  FreeConsole();
  if (!AllocConsole()) {
    GTEST_SKIP() << "no console can be made for this process: " << GetLastError();
  }
  ASSERT_TRUE(SetConsoleCtrlHandler(testHandler, TRUE));
  SetEnvironmentVariableW(L"FAKE_JAVA_SLEEP_MS", L"2000");
  std::atomic<bool> sent{false};
  std::thread press([&] {
    Sleep(500);
    sent = pressCtrlC();
  });
  ProgramEnd end;
  const Error e = runProgram(fakeJava(), "java", {}, end);
  press.join();
  SetEnvironmentVariableW(L"FAKE_JAVA_SLEEP_MS", nullptr);
  ASSERT_TRUE(sent) << "Ctrl+C could not be sent: " << GetLastError();
  EXPECT_FALSE(e) << e.text();
  EXPECT_TRUE(end.exited);
  // Java hears the key too and decides what it means: whether it ends on it (with a code that
  // differs between the systems) or goes on is its own affair.
  EXPECT_EQ(0, eventsLeftToTheTest.load()) << "the launcher's handler took Ctrl+C while it waited";

  ASSERT_TRUE(pressCtrlC());
  EXPECT_EQ(1, eventsLeftToTheTest.load()) << "the launcher's handler is gone with Java";
  SetConsoleCtrlHandler(testHandler, FALSE);
}

}  // namespace
}  // namespace orvan::platform
