#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "../support/temp_dir.h"
#include "conf_print.h"
#include "config.h"
#include "platform/fs.h"

namespace orvan {
namespace {

// The path as the wrapper must show it: printable characters stay, a backslash or a double
// quote gets a backslash before it.
std::string quotedPath(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

TEST(ReadConf, DecodesTheFile) {
  test::TempDir dir;
  const std::string path = dir.sub("conf.yaml");
  test::writeFile(path, "baseDir: /opt/orvan\nupdate: {rollUpdate: yes}\n");
  AppConf got;
  ASSERT_EQ("", readConf(path, got).text());
  EXPECT_EQ((AppConf{"/opt/orvan", {true, false}, {}}), got);
}

// The example configurations that ship (examples/launcher.yaml) and that the demo runs decode
// as their comments say, the restart code among them.
TEST(ReadConf, TheExampleConfigurationsDecode) {
  struct Case {
    const char* rel;
    AppConf want;
  } cases[] = {
      {"examples/launcher.yaml",
       {"C:\\Program Files\\Example",
        {true, true, 3},
        {"C:\\Program Files\\Example\\jre\\bin\\javaw.exe",
         {"-Xmx1g", "-Djava.io.tmpdir=C:\\Temp\\Example"},
         "C:\\Program Files\\Example\\lib\\bootstrap.jar",
         "https://updates.example.com/platform",
         "https://updates.example.com/application",
         {"--profile", "default user"}}}},
      {"examples/demo/launcher.yaml",
       {"installation",
        {true, true, 3},
        {"java",
         {"-Xshare:auto", "-Ddemo.launcher=true"},
         "installation/app.jar",
         "https://updates.example.com/platform",
         "https://updates.example.com/application",
         {"--update-from", "download"}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rel);
    std::string path = std::string(ORVAN_SOURCE_DIR) + "/" + k.rel;
#ifdef _WIN32
    // The cross build names its sources by their Linux path, which Wine shows on drive Z:.
    if (path.front() == '/') path = "Z:" + path;
#endif
    AppConf got;
    ASSERT_EQ("", readConf(path, got).text());
    EXPECT_EQ(k.want, got);
  }
}

TEST(ReadConf, DecodeErrorNamesThePath) {
  struct Case {
    const char* name;
    const char* file;
    bool posixOnly;  // names Windows does not allow
  } cases[] = {
      {"plain", "conf.yaml", false},
      {"non-ASCII", "J\xc3\xb6rg \xe6\x97\xa5\xe6\x9c\xac.yaml", false},
      {"space", "my conf.yaml", false},
      {"system separators (backslashes on Windows)", "sub/conf.yaml", false},
      {"backslash in a name", "a\\b.yaml", true},
      {"double quote in a name", "say \"hi\".yaml", true},
  };
  test::TempDir dir;
  test::makeDirs(dir.sub("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (c.posixOnly) continue;  // '\' is a separator there and '"' cannot be in a name
#endif
    const std::string path = dir.sub(c.file);
    test::writeFile(path, "update:\n  rollUpdate: 1\n");
    AppConf got{"keep", {}, {}};
    Error err = readConf(path, got);
    EXPECT_EQ("in file " + quotedPath(path) +
                  ": yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `1` into bool",
              err.text());
    EXPECT_EQ("keep", got.BaseDir) << "the record is left alone on error";
  }
}

TEST(ReadConf, MissingFileIsTheOpenError) {
  test::TempDir dir;
  const std::string path = dir.sub("missing.yaml");
  AppConf got;
  Error err = readConf(path, got);
  EXPECT_EQ(ErrorKind::NotExist, err.kind());
  EXPECT_EQ(0u, err.text().rfind("open " + path + ": ", 0)) << err.text();
  EXPECT_GT(err.text().size(), ("open " + path + ": ").size()) << "a description follows";
}

// Files in /sys report a size (a page) larger than what reading them yields: the bytes read are
// the file, and nothing past them reaches the decoder.
TEST(ReadConf, FileThatYieldsFewerBytesThanItsSizeIsDecodedFromWhatWasRead) {
#ifdef _WIN32
  const std::string path = "Z:\\sys\\devices\\system\\cpu\\online";  // Wine's view of /sys
#else
  const std::string path = "/sys/devices/system/cpu/online";
#endif
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(test::fsPath(path), ec);
  std::ifstream in(test::fsPath(path), std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (ec || !in || content.empty() || size <= content.size()) {
    GTEST_SKIP() << path << " is not a file that reports more than it yields here";
  }
  platform::ByteBuffer bytes;
  ASSERT_EQ("", platform::readWholeFile(path, bytes).text());
  EXPECT_EQ(content, bytes.view());
  AppConf expected;
  const std::string decodeError = decodeConf(content, expected).text();
  ASSERT_NE("", decodeError) << "a CPU list is no configuration";
  AppConf got;
  EXPECT_EQ("in file " + quotedPath(path) + ": " + decodeError, readConf(path, got).text());
}

TEST(ReadConf, EmptyFileIsTheEmptyRecord) {
  test::TempDir dir;
  const std::string path = dir.sub("empty.yaml");
  test::writeFile(path, "");
  AppConf got{"stale", {true, true}, {}};
  ASSERT_EQ("", readConf(path, got).text());
  EXPECT_EQ(AppConf{}, got);
}

// A file system that reports size 0 for files that hold text (/proc, some FUSE and network file
// systems): the file is read to its end instead of as empty.
TEST(ReadWholeFile, FileReportingSizeZeroIsReadToItsEnd) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file systems report a file's size (only Wine's view of /proc does "
                  "not); the read to the end is the POSIX read's";
#else
  const std::string path = "/proc/self/status";
  ASSERT_EQ(0u, std::filesystem::file_size(test::fsPath(path)));
  platform::ByteBuffer content;
  ASSERT_EQ("", platform::readWholeFile(path, content).text());
  ASSERT_FALSE(content.view().empty());
  EXPECT_EQ(0u, content.view().rfind("Name:", 0)) << content.view().substr(0, 80);
  EXPECT_NE(std::string_view::npos, content.view().find("\nPid:"));
  EXPECT_EQ('\n', content.view().back());
#endif
}

// The same for a file far larger than one read (the kernel's symbol table, megabytes): the buffer
// grows as it fills and keeps what was read.
TEST(ReadWholeFile, LargeFileReportingSizeZeroIsReadWhole) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file systems report a file's size; the read to the end is the POSIX "
                  "read's";
#else
  const std::string path = "/proc/kallsyms";
  std::string expected;
  {
    std::ifstream in(test::fsPath(path), std::ios::binary);
    if (!in) GTEST_SKIP() << "this system has no " << path;
    expected.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (expected.size() <= 4 * platform::kReadChunk) {
    GTEST_SKIP() << path << " holds only " << expected.size() << " bytes here";
  }
  ASSERT_EQ(0u, std::filesystem::file_size(test::fsPath(path)));
  platform::ByteBuffer content;
  ASSERT_EQ("", platform::readWholeFile(path, content).text());
  EXPECT_EQ(expected.size(), content.view().size());
  EXPECT_TRUE(content.view() == expected);
#endif
}

// Growing keeps the content and gives the room asked for.
TEST(ByteBuffer, GrowKeepsTheContent) {
  platform::ByteBuffer buffer;
  ASSERT_TRUE(buffer.allocate(3));
  std::memcpy(buffer.data(), "abc", 3);
  ASSERT_TRUE(buffer.grow(100000));
  EXPECT_EQ(100000u, buffer.size());
  EXPECT_EQ("abc", buffer.view().substr(0, 3));
  buffer.data()[99999] = 'z';
  buffer.shrink(3);
  EXPECT_EQ("abc", buffer.view());
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer ends the process on a request this large instead of refusing it; the plain
  // and the Windows builds check the refusal.
  platform::ByteBuffer huge;
  ASSERT_TRUE(huge.allocate(1));
  huge.data()[0] = 'h';
  EXPECT_FALSE(huge.grow(SIZE_MAX / 2));  // more than any memory: refused, content kept
  EXPECT_EQ("h", huge.view());
#endif
}

}  // namespace
}  // namespace orvan
