// Real locks that another program holds for a moment, here a thread of the test that lets go
// after a while: the copy and the removal wait them out. Wine keeps a file whose delete is
// pending in its directory until the last handle closes, as Windows did before its POSIX
// delete semantics, so the pending-delete case is real here too.

#include <windows.h>
#undef CopyFile  // the program's own, not the system's CopyFileW

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../support/temp_dir.h"
#include "copytree.h"
#include "platform/fs.h"
#include "platform/transient_windows.h"
#include "platform/wide_windows.h"

namespace orvan {
namespace {

using std::chrono::milliseconds;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A file held open with the given sharing, let go by a thread after a while.
class BriefHold {
 public:
  BriefHold(const std::string& path, DWORD share, milliseconds hold)
      : h_(CreateFileW(platform::toWide(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)),
        letGo_([this, hold] {
          std::this_thread::sleep_for(hold);
          if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        }) {}
  ~BriefHold() { letGo_.join(); }
  BriefHold(const BriefHold&) = delete;
  BriefHold& operator=(const BriefHold&) = delete;
  bool held() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
  std::thread letGo_;
};

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = kShareReadWrite | FILE_SHARE_DELETE;

TEST(TransientLock, CopyWaitsForAnInstalledFileToBeLetGo) {
  TempDir tmp;
  writeFile(tmp.sub("new.jar"), "new");
  writeFile(tmp.sub("app.jar"), "old");
  Error e;
  {
    BriefHold scanner(tmp.sub("app.jar"), kShareReadWrite, milliseconds(150));
    ASSERT_TRUE(scanner.held());
    e = CopyFile(tmp.sub("new.jar"), tmp.sub("app.jar"));
  }
  EXPECT_FALSE(e) << e.text();
  EXPECT_EQ("new", readFile(tmp.sub("app.jar")));
}

TEST(TransientLock, CopyWaitsForAStagedFileToBeLetGo) {
  TempDir tmp;
  writeFile(tmp.sub("new.jar"), "new");
  Error e;
  {
    BriefHold scanner(tmp.sub("new.jar"), 0, milliseconds(150));
    ASSERT_TRUE(scanner.held());
    e = CopyFile(tmp.sub("new.jar"), tmp.sub("app.jar"));
  }
  EXPECT_FALSE(e) << e.text();
  EXPECT_EQ("new", readFile(tmp.sub("app.jar")));
}

TEST(TransientLock, RemovalWaitsForAFileToBeLetGo) {
  TempDir tmp;
  test::makeDirs(tmp.sub("tree/lib"));
  writeFile(tmp.sub("tree/lib/a.jar"), "a");
  Error e;
  {
    BriefHold indexer(tmp.sub("tree/lib/a.jar"), kShareReadWrite, milliseconds(150));
    ASSERT_TRUE(indexer.held());
    e = platform::removeAll(tmp.sub("tree"));
  }
  EXPECT_FALSE(e) << e.text();
  EXPECT_FALSE(pathExists(tmp.sub("tree")));
}

// The holder lets others delete the file: its delete is pending until the holder lets go, and
// its directory is not empty until then.
TEST(TransientLock, RemovalWaitsForAPendingDelete) {
  TempDir tmp;
  test::makeDirs(tmp.sub("tree/lib"));
  writeFile(tmp.sub("tree/lib/a.jar"), "a");
  Error e;
  {
    BriefHold backup(tmp.sub("tree/lib/a.jar"), kShareAll, milliseconds(150));
    ASSERT_TRUE(backup.held());
    e = platform::removeAll(tmp.sub("tree"));
  }
  EXPECT_FALSE(e) << e.text();
  EXPECT_FALSE(pathExists(tmp.sub("tree")));
}

// A file to overwrite is given seconds (a sync agent uploading it, a preview pane): one held
// for two seconds, three times the brief schedule, is waited for.
TEST(TransientLock, AnInstalledFileHeldForSecondsIsWaitedFor) {
  TempDir tmp;
  writeFile(tmp.sub("new.jar"), "new");
  writeFile(tmp.sub("app.jar"), "old");
  Error e;
  {
    BriefHold agent(tmp.sub("app.jar"), kShareReadWrite, milliseconds(2000));
    ASSERT_TRUE(agent.held());
    e = CopyFile(tmp.sub("new.jar"), tmp.sub("app.jar"));
  }
  EXPECT_FALSE(e) << e.text();
  EXPECT_EQ("new", readFile(tmp.sub("app.jar")));
}

TEST(TransientLock, ALockHeldPastEveryTryFails) {
  TempDir tmp;
  writeFile(tmp.sub("new.jar"), "new");
  writeFile(tmp.sub("app.jar"), "old");
  Error e;
  milliseconds took{};
  {
    BriefHold app(tmp.sub("app.jar"), kShareReadWrite, milliseconds(8000));
    ASSERT_TRUE(app.held());
    const auto start = std::chrono::steady_clock::now();
    e = CopyFile(tmp.sub("new.jar"), tmp.sub("app.jar"));
    took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  }
  EXPECT_EQ(
      "open " + tmp.sub("app.jar") + ": " + platform::systemErrorText(ERROR_SHARING_VIOLATION),
      e.text());
  EXPECT_EQ("old", readFile(tmp.sub("app.jar")));
  EXPECT_GE(took, milliseconds(4620));
  EXPECT_LT(took, milliseconds(8000));
}

// An entry deleted while another program holds it (sharing its deletion) stays pending until that
// program lets go, and Windows refuses to open it meanwhile with access denied. Past every try the
// error says that, not "Access is denied.". Wine opens such an entry (and then fails on sharing,
// or on its directory not being empty), so the call is stood in for here.
TEST(TransientLock, APendingDeletePastEveryTryIsNamed) {
  int tries = 0;
  const DWORD code = platform::retryTransient(RetriedCall::Open, [&] {
    ++tries;
    return platform::TryFailure{ERROR_ACCESS_DENIED, kStatusDeletePending};
  });
  EXPECT_EQ(kTransientTries, tries);
  EXPECT_EQ(kErrorDeletePending, code);
  EXPECT_EQ("pending deletion because another program still has it open",
            platform::systemErrorText(code));
  // A plain refusal is reported as the system's own, after one try.
  tries = 0;
  const DWORD denied = platform::retryTransient(RetriedCall::Open, [&] {
    ++tries;
    return platform::TryFailure{ERROR_ACCESS_DENIED, 0xC0000022};
  });
  EXPECT_EQ(1, tries);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), denied);
}

// The configuration is read while another program replaces it by rename (holding it with delete
// access) or a scanner holds it for a moment.
TEST(TransientLock, ConfigurationReadWhileHeldForRenamingOrScanning) {
  TempDir tmp;
  const std::string conf = tmp.sub("launcher.yaml");
  writeFile(conf, "baseDir: x\n");
  {
    const HANDLE renaming = CreateFileW(platform::toWide(conf).c_str(), DELETE | GENERIC_READ,
                                        kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, renaming);
    platform::ByteBuffer content;
    const Error e = platform::readWholeFile(conf, content);
    CloseHandle(renaming);
    EXPECT_FALSE(e) << e.text();
    EXPECT_EQ("baseDir: x\n", content.view());
  }
  platform::ByteBuffer content;
  Error e;
  {
    BriefHold scanner(conf, 0, milliseconds(150));
    ASSERT_TRUE(scanner.held());
    e = platform::readWholeFile(conf, content);
  }
  EXPECT_FALSE(e) << e.text();
  EXPECT_EQ("baseDir: x\n", content.view());
}

// A staged read-only file that another program holds past every try of its removal keeps its
// read-only state, so that the next roll installs it read-only again.
TEST(TransientLock, FailedRemovalKeepsAStagedFileReadOnly) {
  TempDir tmp;
  test::makeDirs(tmp.sub("update/lib"));
  writeFile(tmp.sub("update/lib/a.jar"), "staged");
  test::setReadOnly(tmp.sub("update/lib/a.jar"), true);
  Error e;
  {
    BriefHold app(tmp.sub("update/lib/a.jar"), kShareReadWrite, milliseconds(1500));
    ASSERT_TRUE(app.held());
    e = platform::removeAll(tmp.sub("update"));
  }
  EXPECT_EQ("remove " + tmp.sub("update\\lib\\a.jar") + ": " +
                platform::systemErrorText(ERROR_SHARING_VIOLATION),
            e.text());
  ASSERT_TRUE(pathExists(tmp.sub("update/lib/a.jar")));
  EXPECT_TRUE(test::isReadOnly(tmp.sub("update/lib/a.jar")));
  ASSERT_FALSE(CopyDir(tmp.sub("update"), tmp.sub("base")));
  EXPECT_EQ("staged", readFile(tmp.sub("base/lib/a.jar")));
  EXPECT_TRUE(test::isReadOnly(tmp.sub("base/lib/a.jar")));
}

}  // namespace
}  // namespace orvan
