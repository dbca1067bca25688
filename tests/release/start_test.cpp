// The launcher started the way Explorer starts it from a shortcut (no standard handles, no
// console, nothing inherited), and its console twin started the way a script starts it (its
// output to a file). The child is release_probe, which reports what it got.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_release.h"
#include "pe_image.h"

namespace release {
namespace {

std::string windowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// YAML single-quoted scalar: backslashes stay as they are, a quote is written twice.
std::string yamlQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

void removeTree(const std::wstring& dir) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = dir + L"\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(path);
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(widen(dir + "\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(narrow(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

bool writeFile(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == text.size();
}

struct LauncherRun {
  bool finished = false;
  DWORD status = 0;
};

class StartLikeExplorer : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    dir_ = narrow(temp) + "orvan-release-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : dir_) {
      if (c == '/') c = '-';  // parameterised test names
    }
    removeTree(widen(dir_));
    baseDir_ = dir_ + "\\base";
    workDir_ = dir_ + "\\cwd";
    confPath_ = dir_ + "\\launcher.yaml";
    ASSERT_TRUE(CreateDirectoryW(widen(dir_).c_str(), nullptr)) << dir_;
    ASSERT_TRUE(CreateDirectoryW(widen(baseDir_).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(widen(workDir_).c_str(), nullptr));
  }

  void TearDown() override { removeTree(widen(dir_)); }

  // A configuration that starts release_probe, which exits with status; restartExitCode is
  // written when it is not 0.
  void writeConf(DWORD status, int restartExitCode = 0) {
    std::string conf =
        "baseDir: " + yamlQuoted(baseDir_) + "\n" +
        "update:\n"
        "  rollUpdate: false\n" +
        (restartExitCode != 0 ? "  restartExitCode: " + std::to_string(restartExitCode) + "\n"
                              : std::string()) +
        "zuvApplication:\n"
        "  javaExecutable: " +
        yamlQuoted(windowsPath(kProbePath)) + "\n" +
        "  platformBootstrap: bootstrap.jar\n"
        "  platformUpdateUrl: https://updates.example.com/platform\n"
        "  applicationUpdateUrl: https://updates.example.com/application\n"
        "  applicationArguments: ['" +
        std::to_string(status) + "']\n";
    ASSERT_TRUE(writeFile(confPath_, conf));
  }

  // Starts the launcher with no standard handles, inheriting nothing, detached from any
  // console this test has, in its own empty working directory; waits up to a minute. With
  // output, the launcher's standard output and error go to that file instead, inherited.
  LauncherRun startLauncher(const char* launcher = kLauncherPath, HANDLE output = nullptr) {
    std::wstring exe = widen(windowsPath(launcher));
    std::wstring commandLine = L"\"" + exe + L"\" \"" + widen(confPath_) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process{};
    LauncherRun run;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr,
                        DETACHED_PROCESS, nullptr, widen(workDir_).c_str(), &startup, &process)) {
      ADD_FAILURE() << "CreateProcessW failed, error " << GetLastError();
      return run;
    }
    CloseHandle(process.hThread);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      run.finished = GetExitCodeProcess(process.hProcess, &run.status) != 0;
    } else {
      TerminateProcess(process.hProcess, 1);
      ADD_FAILURE() << "the launcher did not end within a minute";
    }
    CloseHandle(process.hProcess);
    return run;
  }

  // The probe's report as key -> value; empty if the probe did not run.
  std::map<std::string, std::string> report() {
    std::string text;
    std::map<std::string, std::string> values;
    if (!readFileBytes(baseDir_ + "\\probe-report.txt", text).empty()) return values;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      size_t eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
      start = end + 1;
    }
    return values;
  }

  std::string dir_, baseDir_, workDir_, confPath_;
};

TEST_F(StartLikeExplorer, StartsTheChildAndReturnsItsStatus) {
  const struct {
    const char* name;
    DWORD status;
  } cases[] = {
      {"zero", 0},
      {"three", 3},
      {"all 32 bits", 0xE0434352},
  };
  for (const LauncherExe& exe : kLauncherExes) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(exe.name) + ", " + c.name);
      DeleteFileW(widen(baseDir_ + "\\probe-report.txt").c_str());
      writeConf(c.status);
      LauncherRun run = startLauncher(exe.path);
      ASSERT_TRUE(run.finished);
      std::map<std::string, std::string> got = report();
      ASSERT_FALSE(got.empty()) << "the child did not run";
      // -jar, the bootstrap, the base directory, two addresses and the status.
      EXPECT_EQ(got["args"], "6");
      EXPECT_EQ(run.status, c.status);
    }
  }
}

TEST_F(StartLikeExplorer, WritesNoFile) {
  // Without standard output the messages go nowhere: no log file appears instead, in the
  // working directory or beside the configuration.
  writeConf(0);
  LauncherRun run = startLauncher();
  ASSERT_TRUE(run.finished);
  ASSERT_FALSE(report().empty()) << "the child did not run";
  EXPECT_EQ(namesIn(workDir_), std::vector<std::string>{});
  std::vector<std::string> expected = {"base", "cwd", "launcher.yaml"};
  EXPECT_EQ(namesIn(dir_), expected);
}

TEST_F(StartLikeExplorer, HasNoStandardOutputToWriteTo) {
  // The launcher hands the child its own standard output and error: what the child finds is
  // what the launcher had to write to.
  writeConf(0);
  LauncherRun run = startLauncher();
  ASSERT_TRUE(run.finished);
  std::map<std::string, std::string> got = report();
  ASSERT_FALSE(got.empty()) << "the child did not run";
  if (got["stdout"] != "none" || got["stderr"] != "none") {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) {
      GTEST_SKIP() << "Wine gives a process started without standard handles working ones "
                   << "(the child found stdout=" << got["stdout"] << ", stderr=" << got["stderr"]
                   << "); Windows leaves them empty";
    }
  }
  EXPECT_EQ(got["stdout"], "none");
  EXPECT_EQ(got["stderr"], "none");
}

TEST_F(StartLikeExplorer, CreatesNoConsole) {
  // A windowed program started by a parent without a console has none; a launcher that made
  // one (AllocConsole, or a console-subsystem build) would flash a window on every start.
  writeConf(0);
  LauncherRun run = startLauncher();
  ASSERT_TRUE(run.finished);
  std::map<std::string, std::string> got = report();
  ASSERT_FALSE(got.empty()) << "the child did not run";
  EXPECT_EQ(got["parent-console"], "no");
}

using StartFromAScript = StartLikeExplorer;

TEST_F(StartFromAScript, ConsoleTwinWritesItsMessagesAndReturnsTheStatus) {
  // What a script or a support person sees: the twin's messages on its standard output, which
  // the child shares, and the child's status as the twin's own.
  writeConf(3);
  const std::string outPath = dir_ + "\\output.txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE output = CreateFileW(widen(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  LauncherRun run = startLauncher(kConsoleLauncherPath, output);
  CloseHandle(output);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 3u);
  std::map<std::string, std::string> got = report();
  ASSERT_FALSE(got.empty()) << "the child did not run";
  EXPECT_EQ(got["stdout"], "disk");
  std::string text;
  ASSERT_EQ(readFileBytes(outPath, text), "");
  const std::string head = "read conf " + confPath_ + "\nrun " + windowsPath(kProbePath) +
                           " [-jar bootstrap.jar " + baseDir_ + " ";
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
}

TEST_F(StartFromAScript, BothExesStopAChildThatAlwaysAsksForARestartAtTheBound) {
  // Each exe with its output to a file: it starts the child again while the child asks, stops at
  // the bound and ends with the child's code.
  writeConf(3, 3);
  const std::string last =
      "\nrestart stopped: java asked for a restart 5 times in a row, each within 10 seconds of "
      "its start\n";
  for (const LauncherExe& exe : kLauncherExes) {
    SCOPED_TRACE(exe.name);
    const std::string outPath = dir_ + "\\output.txt";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileW(widen(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    LauncherRun run = startLauncher(exe.path, output);
    CloseHandle(output);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 3u);
    std::string text;
    ASSERT_EQ(readFileBytes(outPath, text), "");
    size_t rounds = 0;
    for (size_t at = text.find("read conf "); at != std::string::npos;
         at = text.find("read conf ", at + 1)) {
      ++rounds;
    }
    EXPECT_EQ(rounds, 5u) << text;
    ASSERT_GE(text.size(), last.size()) << text;
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
}

}  // namespace
}  // namespace release
