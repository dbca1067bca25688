// The command-line quoting checked against the system's own splitter, CommandLineToArgvW.

#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <random>

#include "cmdline.h"

namespace orvan {
namespace {

std::vector<std::wstring> systemSplit(const std::wstring& line) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
  std::vector<std::wstring> out;
  if (argv == nullptr) return out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}

// Words built from the pieces that matter to the convention, in random runs.
std::wstring randomWord(std::mt19937& rng) {
  static const wchar_t* const pieces[] = {L" ", L"\t", L"\"", L"\\",     L"\\\\",   L"a",
                                          L"Z", L"-",  L"=",  L"\u00e9", L"\u65e5", L"\U0001F600",
                                          L"'", L"^",  L"%",  L"\"\"",   L"\\\"",   L"."};
  std::uniform_int_distribution<int> length(0, 8);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::wstring word;
  for (int n = length(rng); n > 0; --n) word += pieces[pick(rng)];
  return word;
}

TEST(WindowsCommandLineSystem, QuotingRoundTripsThroughCommandLineToArgvW) {
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> count(0, 6);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::wstring> words = {L"C:\\Program Files\\jdk\\bin\\java.exe"};
    for (int n = count(rng); n > 0; --n) words.push_back(randomWord(rng));
    const std::wstring line = joinWindowsCommandLine(words);
    SCOPED_TRACE(testing::PrintToString(line));
    ASSERT_EQ(words, systemSplit(line));
    ASSERT_EQ(words, splitWindowsCommandLine(line));
  }
}

TEST(WindowsCommandLineSystem, SplitterAgreesWithCommandLineToArgvW) {
  // Lines as any caller may write them, not only as the quoting produces them.
  static const wchar_t* const fixed[] = {
      L"prog",
      L"prog a b",
      L"prog  a\tb ",
      L"\"C:\\Program Files\\x.exe\" a",
      L"\"C:\\dir\\\" a",
      L"C:\\dir\\x.exe \"\"",
      L"p a\\\\b",
      L"p a\\\"b",
      L"p a\\\\\"b c\"",
      L"p \"a\"\"b\"",
      L"p a\"\"\"b",
      L"p a\"\"\"\"b",
      L"p \"a\"\"\"b\" c",
      L"p \"unclosed arg",
      L"p \"C:\\my base\\\\\"",
      L"\"unclosed program",
      L"p\"q r",
      L"p \"\"\"\"\"\" x",
  };
  for (const wchar_t* line : fixed) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(line)));
    EXPECT_EQ(systemSplit(line), splitWindowsCommandLine(line));
  }
  static const wchar_t alphabet[] = {L'a', L' ', L'\t', L'"', L'\\', L'\u00e9'};
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> length(1, 14);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  for (int round = 0; round < 3000; ++round) {
    std::wstring line = L"p ";
    for (int n = length(rng); n > 0; --n) line.push_back(alphabet[pick(rng)]);
    SCOPED_TRACE(testing::PrintToString(line));
    ASSERT_EQ(systemSplit(line), splitWindowsCommandLine(line));
  }
}

}  // namespace
}  // namespace orvan
