#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conf_print.h"
#include "config.h"

// The expected records name only the members that a case sets; the rest stay empty.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orvan {
namespace {

using Strings = std::vector<std::string>;

// ASCII text as UTF-16 with a byte-order mark.
std::string utf16(std::string_view ascii, bool littleEndian) {
  std::string out = littleEndian ? "\xff\xfe" : "\xfe\xff";
  for (char c : ascii) {
    out += littleEndian ? c : '\0';
    out += littleEndian ? '\0' : c;
  }
  return out;
}

const char* const kFull = R"(# the launcher's configuration
baseDir: /opt/orvan
update:
  rollUpdate: true
  cleanAfterUpdate: false
zuvApplication:
  javaExecutable: C:\Program Files\Java\bin\javaw.exe
  jvmOpts:
    - -Xmx512m
    - "-Dfile.encoding=UTF-8"
  platformBootstrap: bootstrap.jar
  platformUpdateUrl: https://example.org/platform
  applicationUpdateUrl: 'https://example.org/app?x=1&y=2'
  applicationArguments: [--fast, "two words"]
)";

AppConf fullRecord() {
  return AppConf{.BaseDir = "/opt/orvan",
                 .Update = {.RollUpdate = true, .CleanAfterUpdate = false},
                 .ZuvApplication = {.JavaExecutable = R"(C:\Program Files\Java\bin\javaw.exe)",
                                    .JvmOpts = {"-Xmx512m", "-Dfile.encoding=UTF-8"},
                                    .PlatformBootstrap = "bootstrap.jar",
                                    .PlatformUpdateUrl = "https://example.org/platform",
                                    .ApplicationUpdateUrl = "https://example.org/app?x=1&y=2",
                                    .ApplicationArguments = {"--fast", "two words"}}};
}

AppConf withBase(std::string base) { return AppConf{.BaseDir = std::move(base)}; }
AppConf withJvmOpts(Strings opts) {
  return AppConf{.ZuvApplication = {.JvmOpts = std::move(opts)}};
}
AppConf withRoll(bool roll, bool clean = false) {
  return AppConf{.Update = {.RollUpdate = roll, .CleanAfterUpdate = clean}};
}

TEST(DecodeConf, Records) {
  struct Case {
    const char* name;
    std::string yaml;
    AppConf want;
  } cases[] = {
      {"empty file", "", {}},
      {"comments and blank lines only", "# nothing\n\n   # here\n", {}},
      {"explicit empty document", "---\n...\n", {}},
      {"null root", "~\n", {}},
      {"full configuration", kFull, fullRecord()},
      {"flow style", "{baseDir: b, update: {rollUpdate: yes}, zuvApplication: {jvmOpts: [x]}}",
       AppConf{
           .BaseDir = "b", .Update = {.RollUpdate = true}, .ZuvApplication = {.JvmOpts = {"x"}}}},
      {"version 1.1 directive", "%YAML 1.1\n---\nbaseDir: b\n", withBase("b")},
      {"UTF-8 byte-order mark skipped",
       "\xef\xbb\xbf"
       "baseDir: b\n",
       withBase("b")},
      {"UTF-16LE", utf16("baseDir: le\nupdate: {rollUpdate: on}\n", true),
       AppConf{.BaseDir = "le", .Update = {.RollUpdate = true}}},
      {"UTF-16BE", utf16("baseDir: be\n", false), withBase("be")},
      {"non-ASCII text", "baseDir: /home/J\xc3\xb6rg/\xe6\x97\xa5\n",
       withBase("/home/J\xc3\xb6rg/\xe6\x97\xa5")},
      {"CRLF line ends", "baseDir: b\r\nupdate:\r\n  rollUpdate: true\r\n",
       AppConf{.BaseDir = "b", .Update = {.RollUpdate = true}}},
      {"unknown keys at every level, values not decoded",
       "extra: !!int notanumber\nbaseDir: b\nupdate:\n  other: [1, {a: b}]\n  rollUpdate: true\n"
       "zuvApplication:\n  more: !!binary '***'\n  javaExecutable: j\n",
       AppConf{.BaseDir = "b",
               .Update = {.RollUpdate = true},
               .ZuvApplication = {.JavaExecutable = "j"}}},
      {"anchor deep inside an unknown key's value, used by a merge and an alias",
       "x: [1, {y: &a {baseDir: b, update: &u {rollUpdate: on}}}]\n<<: *a\nupdate: *u\n",
       AppConf{.BaseDir = "b", .Update = {.RollUpdate = true}}},
      {"keys differing in case are unknown",
       "BaseDir: b\nupdate:\n  RollUpdate: true\nZuvApplication: {javaExecutable: j}\n",
       {}},
      {"complex key ignored", "? [a, b]\n: c\nbaseDir: b\n", withBase("b")},
      {"quoted key matches", "\"baseDir\": b\n", withBase("b")},
      // Texts keep what was written.
      {"number stays as written", "baseDir: 1.50\n", withBase("1.50")},
      {"hex int as written", "baseDir: 0x1F\n", withBase("0x1F")},
      {"date as written", "baseDir: 2001-12-14\n", withBase("2001-12-14")},
      {"boolean word as text", "baseDir: TRUE\n", withBase("TRUE")},
      {"yes as text", "baseDir: yes\n", withBase("yes")},
      {"empty quoted text", "<<: {baseDir: x}\nbaseDir: \"\"\n", withBase("")},
      {"quoted null is a text", "baseDir: 'null'\n", withBase("null")},
      {"tagged str null is a text", "baseDir: !!str ~\n", withBase("~")},
      {"plain backslashes literal", R"(baseDir: C:\orvan\new)", withBase(R"(C:\orvan\new)")},
      {"single-quoted backslashes literal", R"(baseDir: 'C:\orvan\new')",
       withBase(R"(C:\orvan\new)")},
      {"double-quoted escapes", R"(baseDir: "C:\\orvan\\new\ttab\u00e9")",
       withBase("C:\\orvan\\new\ttab\xc3\xa9")},
      {"literal block", "baseDir: |\n  line one\n  line two\n", withBase("line one\nline two\n")},
      {"folded block", "baseDir: >-\n  line one\n  line two\n", withBase("line one line two")},
      {"multi-line plain folds", "baseDir: a\n  b\n", withBase("a b")},
      {"custom tag keeps text", "baseDir: !local 12\n", withBase("12")},
      {"explicit fitting tags", "baseDir: !!int 0o17\n", withBase("0o17")},
      {"binary decoded", "baseDir: !!binary aGVsbG8gd29ybGQ=\n", withBase("hello world")},
      {"binary over lines", "baseDir: !!binary |\n  aGVsbG8g\n  d29ybGQ=\n",
       withBase("hello world")},
      {"binary list item", "zuvApplication: {jvmOpts: [!!binary LVh4]}\n", withJvmOpts({"-Xx"})},
      // Nulls leave texts, booleans and groups, and empty lists.
      {"null leaves merged text", "<<: {baseDir: x}\nbaseDir:\n", withBase("x")},
      {"null spellings leave text", "<<: {baseDir: x}\nbaseDir: NULL\n", withBase("x")},
      {"null leaves boolean", "update:\n  <<: {rollUpdate: true}\n  rollUpdate: ~\n",
       withRoll(true)},
      {"null leaves group", "<<: {update: {rollUpdate: true}}\nupdate: null\n", withRoll(true)},
      {"null empties list", "zuvApplication:\n  <<: {jvmOpts: [a]}\n  jvmOpts: ~\n",
       withJvmOpts({})},
      // Lists.
      {"list replaced, not appended", "zuvApplication:\n  <<: {jvmOpts: [a, b]}\n  jvmOpts: [c]\n",
       withJvmOpts({"c"})},
      {"empty flow list", "zuvApplication:\n  <<: {jvmOpts: [a]}\n  jvmOpts: []\n",
       withJvmOpts({})},
      {"null items dropped",
       "zuvApplication:\n  jvmOpts:\n    - a\n    -\n    - ~\n    - Null\n    - 'null'\n    - 2\n",
       withJvmOpts({"a", "null", "2"})},
      {"items keep their text", "zuvApplication: {jvmOpts: [1.50, true, 2001-12-14, 'C:\\x']}\n",
       withJvmOpts({"1.50", "true", "2001-12-14", "C:\\x"})},
      // Merges.
      {"keys after a merge override it", "<<: {baseDir: merged}\nbaseDir: own\n", withBase("own")},
      {"a merge overrides keys before it", "baseDir: own\n<<: {baseDir: merged}\n",
       withBase("merged")},
      {"first mapping of a merge list wins", "<<: [{baseDir: first}, {baseDir: second}]\n",
       withBase("first")},
      {"merge list fills from all", "<<: [{baseDir: a}, {update: {rollUpdate: true}}]\n",
       AppConf{.BaseDir = "a", .Update = {.RollUpdate = true}}},
      {"merge of an anchored group",
       "defaults: &d\n  javaExecutable: java\n  jvmOpts: [-Xmx1g]\nzuvApplication:\n  <<: *d\n"
       "  javaExecutable: javaw\n",
       AppConf{.ZuvApplication = {.JavaExecutable = "javaw", .JvmOpts = {"-Xmx1g"}}}},
      {"merge of an alias to a list of mappings", "l: &l [{baseDir: a}, {baseDir: b}]\n<<: *l\n",
       withBase("a")},
      {"merge inside a merged mapping",
       "a: &a {baseDir: inner}\nb: &b {<<: *a, update: {rollUpdate: true}}\n<<: *b\n",
       AppConf{.BaseDir = "inner", .Update = {.RollUpdate = true}}},
      {"quoted << is an ordinary key", "\"<<\": {baseDir: x}\n", {}},
      // Anchors and aliases.
      {"alias to a scalar", "x: &x shared\nbaseDir: *x\nzuvApplication: {jvmOpts: [*x, *x]}\n",
       AppConf{.BaseDir = "shared", .ZuvApplication = {.JvmOpts = {"shared", "shared"}}}},
      {"redefined anchor", "a: &x one\na2: &x two\nbaseDir: *x\n", withBase("two")},
      {"alias as key", "k: &k baseDir\n*k : b\n", withBase("b")},
      {"aliases in a list follow their anchor's redefinitions",
       "zuvApplication:\n  jvmOpts:\n    - &o a\n    - *o\n    - &o b\n    - *o\n    - *o\n"
       "    - &n ~\n    - *n\n    - *o\n",
       withJvmOpts({"a", "a", "b", "b", "b", "b"})},
      {"alias to a group", "u: &u {rollUpdate: yes}\nupdate: *u\n", withRoll(true)},
      // Only the first document counts.
      {"later documents ignored", "baseDir: a\n---\nbaseDir: b\n", withBase("a")},
      {"broken later document ignored", "baseDir: a\n--- [\n\t: \"\n", withBase("a")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConf got;
    Error err = decodeConf(c.yaml, got);
    EXPECT_EQ("", err.text());
    EXPECT_EQ(c.want, got);
  }
}

TEST(DecodeConf, BooleanWords) {
  // The words of the first kind count only when plain; the others also when quoted.
  struct Case {
    const char* word;
    bool want;
    bool plainOnly;
  } cases[] = {
      {"true", true, true},   {"True", true, true},   {"TRUE", true, true}, {"false", false, true},
      {"False", false, true}, {"FALSE", false, true}, {"y", true, false},   {"Y", true, false},
      {"yes", true, false},   {"Yes", true, false},   {"YES", true, false}, {"on", true, false},
      {"On", true, false},    {"ON", true, false},    {"n", false, false},  {"N", false, false},
      {"no", false, false},   {"No", false, false},   {"NO", false, false}, {"off", false, false},
      {"Off", false, false},  {"OFF", false, false},
  };
  const std::string quoted[] = {"", "\"", "'"};
  for (const Case& c : cases) {
    for (const std::string& q : quoted) {
      const std::string value = q + c.word + q;
      SCOPED_TRACE(value);
      // The opposite value first, so that the word must set the member, not leave it.
      const std::string yaml =
          "update:\n  <<: {rollUpdate: " + std::string(c.want ? "false" : "true") +
          "}\n  rollUpdate: " + value + "\n";
      AppConf got;
      Error err = decodeConf(yaml, got);
      if (c.plainOnly && !q.empty()) {
        EXPECT_EQ("yaml: unmarshal errors:\n  line 3: cannot unmarshal !!str `" +
                      std::string(c.word) + "` into bool",
                  err.text());
      } else {
        EXPECT_EQ("", err.text());
        EXPECT_EQ(c.want, got.Update.RollUpdate);
      }
    }
  }
}

// The tag a plain scalar resolves to shows in the type error of a boolean member.
TEST(DecodeConf, PlainScalarTags) {
  struct Case {
    const char* value;
    const char* tag;
  } cases[] = {
      {"12", "!!int"},
      {"-12", "!!int"},
      {"+12", "!!int"},
      {"1_000", "!!int"},
      {"0x1F", "!!int"},
      {"-0xff_ff", "!!int"},
      {"0o17", "!!int"},
      {"0b101", "!!int"},
      {"0777", "!!int"},
      {"99999999999999999999", "!!int"},
      {"0789", "!!float"},
      {"_1", "!!str"},
      {"1_", "!!int"},
      {"10_", "!!int"},
      {"1__0", "!!int"},
      {"0_", "!!int"},
      {"0x_1F", "!!int"},
      {"0x1F_", "!!int"},
      {"0o_17", "!!int"},
      {"0b11_", "!!int"},
      {"+_1", "!!str"},
      {"0x", "!!str"},
      {"0x_", "!!str"},
      {"0b_", "!!str"},
      {"0o8", "!!str"},
      {"0o9", "!!str"},
      {"0o87", "!!str"},
      {"0b12", "!!str"},
      // YAML 1.1's base 60 is no number here: 1:30 is far likelier a time than 90.
      {"1:30", "!!str"},
      {"-1:30", "!!str"},
      {"1.5", "!!float"},
      {".5", "!!float"},
      {"1.", "!!float"},
      {"1_000.5", "!!float"},
      {"1_.5", "!!float"},
      {"1_e5", "!!float"},
      {"_1.5", "!!str"},
      {"1.0_0", "!!str"},
      {"-1.5E-3", "!!float"},
      {"1e5", "!!float"},
      {"1e", "!!str"},
      {".inf", "!!float"},
      {"-.Inf", "!!float"},
      {"+.INF", "!!float"},
      {".NaN", "!!float"},
      {".nAn", "!!str"},
      {"2001-12-14", "!!timestamp"},
      {"2001-12-14t21:59:43.10-05:00", "!!timestamp"},
      {"2001-12-14 21:59:43.10 -5", "!!timestamp"},
      {"2001-12-14T21:59:43Z", "!!timestamp"},
      {"2001-12-14 21:59:43", "!!timestamp"},
      {"2000-02-29", "!!timestamp"},
      {"2001-2-3", "!!str"},
      {"20240-01-01", "!!str"},
      {"202-01-01", "!!str"},
      {"2001-13-01", "!!str"},
      {"2001-02-29", "!!str"},
      {"2001-12-14 25:00:00", "!!str"},
      {"tRUE", "!!str"},
      {"nULL", "!!str"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string shown = c.value;
    if (shown.size() > 10) shown = shown.substr(0, 7) + "...";
    AppConf got;
    EXPECT_EQ("yaml: unmarshal errors:\n  line 1: cannot unmarshal " + std::string(c.tag) + " `" +
                  shown + "` into bool",
              decodeConf("update: {rollUpdate: " + std::string(c.value) + "}", got).text());
  }
}

TEST(DecodeConf, Errors) {
  struct Case {
    const char* name;
    std::string yaml;
    std::string want;
  } cases[] = {
      // Syntax, as hand-written files get it wrong.
      {"tab indentation", "update:\n\trollUpdate: true\n",
       "yaml: line 2: found character that cannot start any token"},
      {"unclosed quote", "baseDir: \"C:/orvan\n", "yaml: line 2: found unexpected end of stream"},
      {"unclosed quote without line break", "baseDir: \"C:/orvan",
       "yaml: found unexpected end of stream"},
      {"single backslash in double quotes", "a: 1\nbaseDir: \"C:\\data\\orvan\"\n",
       "yaml: line 2: found unknown escape character"},
      {"problem on the first line has no line", "baseDir: \"C:\\data\"\n",
       "yaml: found unknown escape character"},
      {"mapping value in plain scalar", "baseDir: a: b\n",
       "yaml: mapping values are not allowed in this context"},
      {"bad indentation", "update:\n  rollUpdate: true\n cleanAfterUpdate: true\n",
       "yaml: line 3: did not find expected key"},
      {"unclosed flow list", "zuvApplication:\n  jvmOpts: [a, b\nbaseDir: x\n",
       "yaml: line 3: did not find expected ',' or ']'"},
      // Encoding.
      {"invalid UTF-8", "a: 1\nbaseDir: \xff\n", "yaml: invalid leading UTF-8 octet"},
      {"truncated UTF-8", "baseDir: \xc3", "yaml: incomplete UTF-8 octet sequence"},
      {"bad continuation", "baseDir: a\xc3(\n", "yaml: invalid trailing UTF-8 octet"},
      {"encoded surrogate", "baseDir: \xed\xa0\x80\n", "yaml: invalid Unicode character"},
      {"control character",
       "baseDir: a\x01"
       "b\n",
       "yaml: control characters are not allowed"},
      {"DEL", "baseDir: a\x7f\n", "yaml: control characters are not allowed"},
      {"NUL", std::string("baseDir: a\0\n", 12), "yaml: control characters are not allowed"},
      {"UTF-16 without BOM", std::string("b\0:\0 \0x\0", 8),
       "yaml: control characters are not allowed"},
      {"odd UTF-16", utf16("baseDir: x", true) + "\n", "yaml: incomplete UTF-16 character"},
      {"unpaired UTF-16 surrogate", utf16("baseDir: ", true) + std::string("\x00\xd8x\x00", 4),
       "yaml: expected low surrogate area"},
      // Version directive.
      {"version 1.2", "%YAML 1.2\n---\nbaseDir: b\n", "yaml: found incompatible YAML document"},
      {"version 2.0", "%YAML 2.0\n---\nbaseDir: b\n", "yaml: found incompatible YAML document"},
      {"version after a comment line", "# c\n%YAML 1.2\n---\nbaseDir: b\n",
       "yaml: line 2: found incompatible YAML document"},
      // Errors that stop at once.
      {"unknown anchor", "baseDir: *nowhere\n", "yaml: unknown anchor 'nowhere' referenced"},
      {"anchor used before defined", "baseDir: *b\nx: &b 1\n",
       "yaml: unknown anchor 'b' referenced"},
      {"unknown anchor under unknown key", "x: *nowhere\n",
       "yaml: unknown anchor 'nowhere' referenced"},
      {"value contains itself", "update: &u\n  <<: *u\n", "yaml: anchor 'u' value contains itself"},
      {"root contains itself", "&r\nbaseDir: b\n<<: *r\n",
       "yaml: anchor 'r' value contains itself"},
      {"merge of a scalar", "<<: 1\n",
       "yaml: map merge requires map or sequence of maps as the value"},
      {"merge of null", "<<:\n", "yaml: map merge requires map or sequence of maps as the value"},
      {"merge list with a scalar", "<<: [{baseDir: a}, b]\n",
       "yaml: map merge requires map or sequence of maps as the value"},
      {"invalid base64", "baseDir: !!binary aGVsbG8\n",
       "yaml: !!binary value contains invalid base64 data"},
      {"base64 with a space", "baseDir: !!binary aGVs bG8=\n",
       "yaml: !!binary value contains invalid base64 data"},
      {"int tag on a word", "baseDir: !!int abc\n", "yaml: cannot decode !!str `abc` as a !!int"},
      {"bool tag on yes", "update: {rollUpdate: !!bool yes}\n",
       "yaml: cannot decode !!str `yes` as a !!bool"},
      {"float tag on a date", "baseDir: !!float 2001-12-14\n",
       "yaml: cannot decode !!timestamp `2001-12-14` as a !!float"},
      {"null tag on text", "baseDir: !!null x\n", "yaml: cannot decode !!str `x` as a !!null"},
      {"timestamp tag on a number", "baseDir: !!timestamp 12\n",
       "yaml: cannot decode !!int `12` as a !!timestamp"},
      {"stopping error wins over type errors", "update: {rollUpdate: 1}\nbaseDir: *nowhere\n",
       "yaml: unknown anchor 'nowhere' referenced"},
      {"stopping error in decoding wins", "update: {rollUpdate: 1}\nbaseDir: !!int x\n",
       "yaml: cannot decode !!str `x` as a !!int"},
      // Type errors, collected.
      {"number into bool", "update:\n  rollUpdate: 1\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `1` into bool"},
      {"float into bool", "update: {rollUpdate: 1.0}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!float `1.0` into bool"},
      {"date into bool", "update: {rollUpdate: 2001-12-14}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!timestamp `2001-12-14` into bool"},
      {"other capitalisation into bool", "update: {rollUpdate: tRUE}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `tRUE` into bool"},
      {"two type errors", "update:\n  rollUpdate: 1\n  cleanAfterUpdate: maybe\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `1` into bool\n"
       "  line 3: cannot unmarshal !!str `maybe` into bool"},
      {"list into text", "baseDir:\n  - a\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into string"},
      {"mapping into text", "baseDir: {a: b}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!map into string"},
      {"scalar into list", "zuvApplication:\n  jvmOpts: -Xmx1g\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `-Xmx1g` into []string"},
      {"mapping into list", "zuvApplication:\n  applicationArguments: {a: b}\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!map into []string"},
      {"nested items", "zuvApplication:\n  jvmOpts:\n    - a\n    - [b]\n    - {c: d}\n",
       "yaml: unmarshal errors:\n  line 4: cannot unmarshal !!seq into string\n"
       "  line 5: cannot unmarshal !!map into string"},
      {"scalar into group", "update: yes\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `yes` into UpdateConf"},
      {"list into group", "zuvApplication: [a]\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into ApplicationConf"},
      {"scalar root", "just text\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `just text` into AppConf"},
      {"list root", "- a\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into AppConf"},
      {"exactly ten bytes not cut", "update: {rollUpdate: abcdefghij}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abcdefghij` into bool"},
      {"eleven bytes cut", "update: {rollUpdate: abcdefghijk}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abcdefg...` into bool"},
      {"cut inside a character", "update: {rollUpdate: abcdef\xc3\xa4ghij}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abcdef\xc3...` into bool"},
      {"cut after a character", "update: {rollUpdate: abcde\xc3\xa4ghij}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str `abcde\xc3\xa4...` into bool"},
      {"ten bytes of multi-byte text not cut",
       "update: {rollUpdate: \xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!str "
       "`\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4` into bool"},
      {"type error names the anchored node's line", "l: &l\n  - a\nbaseDir: *l\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into string"},
      {"custom tag shown", "update: {rollUpdate: !local 1}\n",
       "yaml: unmarshal errors:\n  line 1: cannot unmarshal !local `1` into bool"},
      {"merge list errors in document order",
       "<<:\n  - update: {rollUpdate: 1}\n  - update: {rollUpdate: 2}\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `1` into bool\n"
       "  line 3: cannot unmarshal !!int `2` into bool"},
      // Duplicate keys.
      {"duplicate key", "baseDir: a\nbaseDir: b\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"baseDir\" already defined at line 1"},
      {"every pair reported", "x: 1\nx: 2\ny: 0\nx: 3\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"x\" already defined at line 1\n"
       "  line 4: mapping key \"x\" already defined at line 1\n"
       "  line 4: mapping key \"x\" already defined at line 2"},
      {"alias keys keep their own lines", "k: &k baseDir\nx: *k\n*k : a\n*k : b\n",
       "yaml: unmarshal errors:\n  line 4: mapping key \"baseDir\" already defined at line 3"},
      {"duplicate unknown keys", "other: 1\nother: 2\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"other\" already defined at line 1"},
      {"quoted and plain keys are equal", "'a': 1\na: 2\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"a\" already defined at line 1"},
      {"duplicate key quoted with escapes", "\"t\\tb\\\"\": 1\n\"t\\tb\\\"\": 2\n",
       "yaml: unmarshal errors:\n  line 2: mapping key \"t\\tb\\\"\" already defined at line 1"},
      {"mapping with duplicates not applied",
       "update:\n  rollUpdate: 1\n  x: a\n  x: b\nbaseDir: [z]\n",
       "yaml: unmarshal errors:\n  line 4: mapping key \"x\" already defined at line 3\n"
       "  line 5: cannot unmarshal !!seq into string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConf got;
    EXPECT_EQ(c.want, decodeConf(c.yaml, got).text());
  }
}

// Every way of writing update.restartExitCode: the values taken, and the exact item of each
// value refused.
TEST(DecodeConf, RestartExitCode) {
  struct Accepted {
    const char* value;
    int want;
  } accepted[] = {
      {"1", 1},      {"3", 3},      {"255", 255},         {"+5", 5},      {"0x1F", 31},
      {"0xfF", 255}, {"0o17", 15},  {"0b101", 5},         {"017", 15},    {"0377", 255},
      {"1_0", 10},   {"+0x10", 16}, {"0b1111_1111", 255}, {"!!int 9", 9}, {"!!int '12'", 12},
      {"10_", 10},   {"7_", 7},     {"0x_1F", 31},        {"0x1F_", 31},  {"0x_f", 15},
      {"0b11_", 3},  {"0o_17", 15}, {"!!int 10_", 10},
  };
  for (const Accepted& c : accepted) {
    SCOPED_TRACE(c.value);
    AppConf got;
    EXPECT_EQ("",
              decodeConf("update:\n  restartExitCode: " + std::string(c.value) + "\n", got).text());
    EXPECT_EQ(AppConf{.Update = {.RestartExitCode = c.want}}, got);
  }

  struct Absent {
    const char* name;
    std::string yaml;
    int want;
  } absent[] = {
      {"no key", "update:\n  rollUpdate: true\n", 0},
      {"no update group", "baseDir: b\n", 0},
      {"empty value", "update:\n  restartExitCode:\n", 0},
      {"~", "update:\n  restartExitCode: ~\n", 0},
      {"null", "update: {restartExitCode: null}\n", 0},
      {"null leaves a merged code", "update:\n  <<: {restartExitCode: 4}\n  restartExitCode: ~\n",
       4},
      {"a later code wins over a merged one",
       "update:\n  <<: {restartExitCode: 4}\n  restartExitCode: 6\n", 6},
      {"alias to a code", "c: &c 42\nupdate: {restartExitCode: *c}\n", 42},
      // A merge list makes the decoder walk the document twice, through the same alias.
      {"alias to a code, walked twice",
       "c: &c 42\n<<: [{baseDir: a}, {baseDir: b}]\nupdate: {restartExitCode: *c}\n", 42},
      {"key in another letter case is unknown", "update: {RestartExitCode: 3}\n", 0},
      {"key outside update is unknown",
       "restartExitCode: 3\nzuvApplication: {restartExitCode: 3}\n", 0},
  };
  for (const Absent& c : absent) {
    SCOPED_TRACE(c.name);
    AppConf got;
    EXPECT_EQ("", decodeConf(c.yaml, got).text());
    EXPECT_EQ(c.want, got.Update.RestartExitCode);
  }

  struct Refused {
    const char* value;
    std::string item;
  } refused[] = {
      // Out of range: 0 is success, and above 255 POSIX keeps only the low byte.
      {"0", "update.restartExitCode must be from 1 to 255, not `0`"},
      {"256", "update.restartExitCode must be from 1 to 255, not `256`"},
      {"300", "update.restartExitCode must be from 1 to 255, not `300`"},
      {"-1", "update.restartExitCode must be from 1 to 255, not `-1`"},
      {"-0x5", "update.restartExitCode must be from 1 to 255, not `-0x5`"},
      {"0x100", "update.restartExitCode must be from 1 to 255, not `0x100`"},
      {"0400", "update.restartExitCode must be from 1 to 255, not `0400`"},
      {"-0", "update.restartExitCode must be from 1 to 255, not `-0`"},
      {"1_000", "update.restartExitCode must be from 1 to 255, not `1_000`"},
      {"4294967299", "update.restartExitCode must be from 1 to 255, not `4294967299`"},
      {"99999999999999999999", "update.restartExitCode must be from 1 to 255, not `9999999...`"},
      // 2^64 + 3 and -(2^64 - 3), which a wrapping conversion would read as 3.
      {"18446744073709551619", "update.restartExitCode must be from 1 to 255, not `1844674...`"},
      {"-18446744073709551613", "update.restartExitCode must be from 1 to 255, not `-184467...`"},
      {"0x1_0000_0000_0000_0003", "update.restartExitCode must be from 1 to 255, not `0x1_000...`"},
      {"-99999999999999999999", "update.restartExitCode must be from 1 to 255, not `-999999...`"},
      {"!!int 0b0", "update.restartExitCode must be from 1 to 255, not `0b0`"},
      {"0_", "update.restartExitCode must be from 1 to 255, not `0_`"},
      // Not an int.
      {"'5'", "cannot unmarshal !!str `5` into int"},
      {"\"5\"", "cannot unmarshal !!str `5` into int"},
      {"! 5", "cannot unmarshal !!str `5` into int"},
      {"!!str 5", "cannot unmarshal !!str `5` into int"},
      {"!code 5", "cannot unmarshal !code `5` into int"},
      {"five", "cannot unmarshal !!str `five` into int"},
      {"0XfF", "cannot unmarshal !!str `0XfF` into int"},
      {"0x_", "cannot unmarshal !!str `0x_` into int"},
      {"0o8", "cannot unmarshal !!str `0o8` into int"},
      {"0o9", "cannot unmarshal !!str `0o9` into int"},
      {"1:30", "cannot unmarshal !!str `1:30` into int"},
      {"1_000.5", "cannot unmarshal !!float `1_000.5` into int"},
      {"\"!!int\"", "cannot unmarshal !!str `!!int` into int"},
      {"5.0", "cannot unmarshal !!float `5.0` into int"},
      {"1e1", "cannot unmarshal !!float `1e1` into int"},
      {"!!float 5", "cannot unmarshal !!float `5` into int"},
      {".inf", "cannot unmarshal !!float `.inf` into int"},
      {"true", "cannot unmarshal !!bool `true` into int"},
      {"yes", "cannot unmarshal !!str `yes` into int"},
      {"2001-12-14", "cannot unmarshal !!timestamp `2001-12-14` into int"},
      {"!!binary Mw==", "cannot unmarshal !!binary `Mw==` into int"},
      {"''", "cannot unmarshal !!str `` into int"},
      {"[3]", "cannot unmarshal !!seq into int"},
      {"{code: 3}", "cannot unmarshal !!map into int"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.value);
    AppConf got;
    EXPECT_EQ(
        "yaml: unmarshal errors:\n  line 3: " + c.item,
        decodeConf("baseDir: b\nupdate:\n  restartExitCode: " + std::string(c.value) + "\n", got)
            .text());
  }
}

// A code out of range is collected with the type errors, in document order, and the decoding
// goes on past it; an error that stops decoding wins over it as over them.
TEST(DecodeConf, RestartExitCodeAmongOtherErrors) {
  struct Case {
    const char* name;
    std::string yaml;
    std::string want;
  } cases[] = {
      {"with type errors before and after",
       "update:\n  rollUpdate: 1\n  restartExitCode: 256\nbaseDir: [x]\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!int `1` into bool\n"
       "  line 3: update.restartExitCode must be from 1 to 255, not `256`\n"
       "  line 4: cannot unmarshal !!seq into string"},
      {"the line of the value, not the key", "update:\n  restartExitCode:\n    0\n",
       "yaml: unmarshal errors:\n  line 3: update.restartExitCode must be from 1 to 255, not `0`"},
      {"through an alias, the anchored value's line", "c: &c 0\nupdate:\n  restartExitCode: *c\n",
       "yaml: unmarshal errors:\n  line 1: update.restartExitCode must be from 1 to 255, not `0`"},
      {"overridden merged value still reported",
       "update:\n  <<: {restartExitCode: 999}\n  restartExitCode: 3\n",
       "yaml: unmarshal errors:\n  line 2: update.restartExitCode must be from 1 to 255, not "
       "`999`"},
      {"stopping error wins", "update: {restartExitCode: 0}\nbaseDir: *nowhere\n",
       "yaml: unknown anchor 'nowhere' referenced"},
      {"int tag on a word stops", "update: {restartExitCode: !!int five}\n",
       "yaml: cannot decode !!str `five` as a !!int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConf got;
    EXPECT_EQ(c.want, decodeConf(c.yaml, got).text());
  }
}

}  // namespace
}  // namespace orvan
