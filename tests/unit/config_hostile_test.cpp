// Hostile configuration files: each ends in a clear result within a time bound, on the main
// thread (1 MiB of stack on Windows), with no stack overflow.

#include <gtest/gtest.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "conf_print.h"
#include "config.h"

// The expected records name only the members that a case sets; the rest stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvan {
namespace {

// Far above what these inputs take when decoding is linear, far below what an exponential or
// quadratic walk would take.
constexpr std::chrono::seconds kBound{10};

struct Timed {
  Error err;
  AppConf conf;
  std::chrono::steady_clock::duration took;
};

Timed decodeTimed(const std::string& yaml) {
  Timed t;
  const auto start = std::chrono::steady_clock::now();
  t.err = decodeConf(yaml, t.conf);
  t.took = std::chrono::steady_clock::now() - start;
  return t;
}

// The quickest of three runs of libyaml's bare event parse of yaml: the least that any reader of
// it must spend. Decoding is compared with it, so that a bound holds on fast and slow builds alike.
std::chrono::steady_clock::duration bareParseTime(const std::string& yaml) {
  std::chrono::steady_clock::duration best = std::chrono::hours(1);
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    yaml_parser_t parser;
    EXPECT_TRUE(yaml_parser_initialize(&parser));
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(yaml.data()),
                                 yaml.size());
    for (bool end = false; !end;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser, &event)) break;
      end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    best = std::min(best, std::chrono::steady_clock::now() - start);
  }
  return best;
}

// The quickest of three decodes, with the result of the last.
Timed decodeQuickest(const std::string& yaml) {
  Timed t = decodeTimed(yaml);
  for (int run = 1; run < 3; ++run) {
    const auto took = t.took;
    t = decodeTimed(yaml);
    t.took = std::min(t.took, took);
  }
  return t;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string joined(std::string_view s, std::size_t n) {
  std::string out = repeat(std::string(s) + ", ", n);
  out.resize(out.size() - 2);
  return out;
}

// Nine levels of nine aliases each: 9^9 leaves when expanded.
std::string listLaughs(std::string_view useAt) {
  std::string y = "a: &a [lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  const std::string names = "abcdefghi";
  for (std::size_t i = 1; i < names.size(); ++i) {
    y += std::string(1, names[i]) + ": &" + names[i] + " [" +
         joined("*" + std::string(1, names[i - 1]), 9) + "]\n";
  }
  return y + std::string(useAt) + "\n";
}

// Ten levels of mappings, each merging ten aliases of the one before: 10^9 merges when expanded.
std::string mergeLaughs() {
  std::string y = "a0: &a0 {baseDir: lol, update: {rollUpdate: true}}\n";
  for (int i = 1; i < 10; ++i) {
    y += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " {<<: [" +
         joined("*a" + std::to_string(i - 1), 10) + "]}\n";
  }
  return y + "zuvApplication: *a9\n<<: *a9\n";
}

TEST(DecodeConfHostile, MergeLaughsUnderKnownKeyFailFast) {
  Timed t = decodeTimed(mergeLaughs());
  EXPECT_EQ("yaml: document contains excessive aliasing", t.err.text());
  EXPECT_LT(t.took, kBound);
}

TEST(DecodeConfHostile, MergeLaughsPaddedWithCommentsFailAsFast) {
  // Comments hold no nodes and buy the aliases no work: the bomb fails as soon as unpadded, so
  // the decode costs little more than parsing the comments.
  const std::string comment = "# " + std::string(61, '-') + "\n";
  const std::string y = repeat(comment, (4u << 20) / comment.size()) + mergeLaughs();
  Timed t = decodeQuickest(y);
  EXPECT_EQ("yaml: document contains excessive aliasing", t.err.text());
  EXPECT_LT(t.took, 8 * bareParseTime(y));
}

TEST(DecodeConfHostile, LaughsUnderUnknownKeyNeverExpanded) {
  Timed t = decodeTimed(listLaughs("lol: *i\nbaseDir: b"));
  EXPECT_EQ("", t.err.text());
  EXPECT_EQ(AppConf{.BaseDir = "b"}, t.conf);
  EXPECT_LT(t.took, kBound);
}

TEST(DecodeConfHostile, LaughsInListAreNineTypeErrors) {
  // Items that are lists are type errors and not walked into.
  Timed t = decodeTimed(listLaughs("zuvApplication: {jvmOpts: *i}"));
  EXPECT_EQ("yaml: unmarshal errors:" + repeat("\n  line 8: cannot unmarshal !!seq into string", 9),
            t.err.text());
  EXPECT_LT(t.took, kBound);
}

TEST(DecodeConfHostile, LongTextThroughManyAliases) {
  const std::string y = "s: &s " + std::string(1 << 20, 'y') + "\nm: &m {baseDir: *s}\n<<: [" +
                        joined("*m", 100000) + "]\n";
  Timed t = decodeTimed(y);
  EXPECT_EQ("yaml: document contains excessive aliasing", t.err.text());
  EXPECT_LT(t.took, kBound);
}

// The work that aliases may do is 10000 plus 16 times the document's nodes and bytes of text.
// "s: &s TEXT" and jvmOpts holding k aliases of it make 7 + k nodes and 22 + L bytes of text
// (L = TEXT's length), and the aliases take k * L bytes.
TEST(DecodeConfHostile, AliasWorkUpToItsBudgetDecodes) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t aliases;
    bool decodes;
  } cases[] = {
      {"a long text used once", 20000, 1, true},
      // 686 * 32 = 21952 = 10000 + 16 * ((7 + 686) + (22 + 32))
      {"exactly the budget", 32, 686, true},
      // 687 * 32 = 21984 > 10000 + 16 * ((7 + 687) + (22 + 32)) = 21968
      {"one alias past it", 32, 687, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text(c.length, 'x');
    const std::string y =
        "s: &s " + text + "\nzuvApplication:\n  jvmOpts: [" + joined("*s", c.aliases) + "]\n";
    Timed t = decodeTimed(y);
    if (c.decodes) {
      EXPECT_EQ("", t.err.text());
      EXPECT_EQ(AppConf{.ZuvApplication = {.JvmOpts = std::vector<std::string>(c.aliases, text)}},
                t.conf);
    } else {
      EXPECT_EQ("yaml: document contains excessive aliasing", t.err.text());
    }
  }
}

TEST(DecodeConfHostile, MillionAliasesInAList) {
  // Each item is an alias of one scalar: the list is as quick to decode as its text is to parse.
  const std::size_t n = 1000000;
  struct Case {
    const char* name;
    std::string yaml;
  } cases[] = {
      {"flow", "s: &s -Dvalue\nzuvApplication:\n  jvmOpts: [" + joined("*s", n) + "]\n"},
      {"block", "s: &s -Dvalue\nzuvApplication:\n  jvmOpts:\n" + repeat("    - *s\n", n)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timed t = decodeQuickest(c.yaml);
    EXPECT_EQ("", t.err.text());
    EXPECT_EQ(AppConf{.ZuvApplication = {.JvmOpts = std::vector<std::string>(n, "-Dvalue")}},
              t.conf);
    EXPECT_LT(t.took, 8 * bareParseTime(c.yaml));
  }
}

TEST(DecodeConfHostile, ListContainingItself) {
  Timed t = decodeTimed("zuvApplication: {jvmOpts: &x [a, *x]}\n");
  EXPECT_EQ("yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string", t.err.text());
}

TEST(DecodeConfHostile, DeepNesting) {
  const std::size_t deep = 50000;
  struct Case {
    const char* name;
    std::string yaml;
    std::string want;
  } cases[] = {
      {"flow under a known key", "baseDir: " + repeat("[", deep) + repeat("]", deep),
       "yaml: exceeded max depth of 100"},
      {"flow under an unknown key", "x: " + repeat("{a: ", deep) + repeat("}", deep),
       "yaml: exceeded max depth of 100"},
      {"block", "baseDir:\n" + repeat("- ", deep) + "x\n",
       "yaml: line 2: exceeded max depth of 100"},
      {"unclosed", "x: " + repeat("[", deep), "yaml: exceeded max depth of 100"},
      // The root mapping and 99 lists make 100 levels, the most there may be.
      {"at the limit", "x: " + repeat("[", 99) + repeat("]", 99) + "\nbaseDir: b\n", ""},
      {"one past the limit", "x: " + repeat("[", 100) + repeat("]", 100) + "\nbaseDir: b\n",
       "yaml: exceeded max depth of 100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Timed t = decodeTimed(c.yaml);
    EXPECT_EQ(c.want, t.err.text());
    EXPECT_LT(t.took, kBound);
  }
}

TEST(DecodeConfHostile, LongMergeChain) {
  // Each mapping merges the one before: the walk goes 100000 merges deep.
  std::string y = "a0: &a0 {baseDir: end}\n";
  const int n = 100000;
  for (int i = 1; i <= n; ++i) {
    y += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " {<<: *a" + std::to_string(i - 1) +
         "}\n";
  }
  Timed t = decodeTimed(y + "<<: *a" + std::to_string(n) + "\n");
  EXPECT_EQ("", t.err.text());
  EXPECT_EQ(AppConf{.BaseDir = "end"}, t.conf);
  EXPECT_LT(t.took, kBound);
}

TEST(DecodeConfHostile, ManyEqualKeysListedUpToALimit) {
  Timed t = decodeTimed(repeat("a: 1\n", 300000));
  const std::string& text = t.err.text();
  ASSERT_EQ(0u, text.rfind("yaml: unmarshal errors:\n  line 2: mapping key \"a\" already defined "
                           "at line 1\n  line 3: mapping key \"a\" already defined at line 1\n",
                           0))
      << text.substr(0, 200);
  std::size_t items = 0;
  for (std::size_t at = text.find("\n  "); at != std::string::npos;
       at = text.find("\n  ", at + 1)) {
    ++items;
  }
  EXPECT_EQ(1000u, items);
  EXPECT_LT(t.took, kBound);
}

TEST(DecodeConfHostile, MillionDistinctUnknownKeys) {
  // Checked for equal keys in one pass over a table of their hashes.
  std::string y;
  for (std::size_t i = 0; i < 1000000; ++i) {
    std::string key = "k";
    for (std::size_t v = i;; v /= 26) {
      key += static_cast<char>('a' + v % 26);
      if (v < 26) break;
    }
    y += key + ": 1\n";
  }
  y += "baseDir: b\n";
  Timed t = decodeQuickest(y);
  EXPECT_EQ("", t.err.text());
  EXPECT_EQ(AppConf{.BaseDir = "b"}, t.conf);
  EXPECT_LT(t.took, 8 * bareParseTime(y));
}

TEST(DecodeConfHostile, EqualKeyInMillionKeysFound) {
  // The table finds the one pair among a million keys, and names both lines.
  std::string y;
  for (int i = 0; i < 1000000; ++i) y += "key" + std::to_string(i) + ": 1\n";
  y += "key123456: 2\n";
  Timed t = decodeTimed(y);
  EXPECT_EQ(
      "yaml: unmarshal errors:\n  line 1000001: mapping key \"key123456\" already defined at line "
      "123457",
      t.err.text());
  EXPECT_LT(t.took, kBound);
}

TEST(DecodeConfHostile, LargeFilesDecodeInTime) {
  std::string list = "zuvApplication:\n  jvmOpts:\n";
  std::string keys;
  for (int i = 0; i < 300000; ++i) {
    list += "    - -Dopt" + std::to_string(i) + "=value\n";
    keys += "key" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
  }
  const std::string longText(8 << 20, 'x');
  {
    SCOPED_TRACE("long list");
    Timed t = decodeTimed(list);
    EXPECT_EQ("", t.err.text());
    ASSERT_EQ(300000u, t.conf.ZuvApplication.JvmOpts.size());
    EXPECT_EQ("-Dopt299999=value", t.conf.ZuvApplication.JvmOpts.back());
    EXPECT_LT(t.took, kBound);
  }
  {
    SCOPED_TRACE("many unknown keys");
    Timed t = decodeTimed(keys + "baseDir: b\n");
    EXPECT_EQ("", t.err.text());
    EXPECT_EQ("b", t.conf.BaseDir);
    EXPECT_LT(t.took, kBound);
  }
  {
    SCOPED_TRACE("long text");
    Timed t = decodeTimed("baseDir: " + longText + "\n");
    EXPECT_EQ("", t.err.text());
    EXPECT_EQ(longText, t.conf.BaseDir);
    EXPECT_LT(t.took, kBound);
  }
}

}  // namespace
}  // namespace orvan
