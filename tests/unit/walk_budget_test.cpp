#include "walk_budget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvan {
namespace {

// Both sides' held levels and roots stay within what the limit leaves after the reserve.
TEST(HeldWalkLevels, Table) {
  struct Case {
    std::uint64_t limit;
    int levels;
  } cases[] = {
      {0, 96},           // no limit
      {UINT64_MAX, 96},  // RLIM_INFINITY
      {1048576, 96},
      {1024, 96},
      {16 + 2 * 97, 96},  // just enough for 96 on each side
      {16 + 2 * 97 - 1, 95},
      {256, 96},
      {64, 23},
      {32, 7},  // ulimit -n 32
      {21, 1},
      {19, 1},
      {18, 1},  // one descriptor a side: the root's, and still one level
      {20, 1},
      {16, 1},
      {3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(c.levels, heldWalkLevels(c.limit));
    if (c.limit > 20 && c.levels < kMaxHeldLevels) {
      EXPECT_LE(kWalkDescriptorReserve + 2 * (c.levels + 1), c.limit);
    }
  }
}

}  // namespace
}  // namespace orvan
