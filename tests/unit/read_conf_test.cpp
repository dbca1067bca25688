#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace
}  // namespace orvan
