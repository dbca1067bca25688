#include <gtest/gtest.h>

#include <cstdint>

#include "yaml_resolve.h"

namespace orvan::yaml {
namespace {

// Every int form that resolvePlain takes, with its value; values past 64 bits are held at the
// bounds.
TEST(IntValue, EveryIntForm) {
  struct Case {
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"-0", 0},
      {"1_000", 1000},
      {"017", 15},
      {"-017", -15},
      {"07", 7},
      {"0x1F", 31},
      {"0xfF", 255},
      {"-0x1f", -31},
      {"+0x1_0", 16},
      {"0o17", 15},
      {"-0o17", -15},
      {"0b101", 5},
      {"-0b1_1", -3},
      // YAML 1.1 puts underscores anywhere after the first digit or the base prefix.
      {"10_", 10},
      {"7_", 7},
      {"1__0", 10},
      {"0_", 0},
      {"07_", 7},
      {"0x_1F", 31},
      {"0x1F_", 31},
      {"-0x_1_f", -31},
      {"0o_17", 15},
      {"0b11_", 3},
      {"0b_1", 1},
      // Exact below the bounds, also where one more digit step would pass them.
      {"4611686018427387905", 4611686018427387905},
      {"9223372036854775800", 9223372036854775800},
      {"-9223372036854775800", -9223372036854775800},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", INT64_MIN},
      {"18446744073709551619", INT64_MAX},
      {"0x10000000000000003", INT64_MAX},
      {"-0x10000000000000003", INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(ScalarTag::Int, resolvePlain(c.text));
    EXPECT_EQ(c.want, intValue(c.text));
  }
}

}  // namespace
}  // namespace orvan::yaml
