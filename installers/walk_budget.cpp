#include "walk_budget.h"

namespace orvan {

int heldWalkLevels(std::uint64_t limit) {
  if (limit == 0) return kMaxHeldLevels;
  const std::uint64_t free = limit > kWalkDescriptorReserve ? limit - kWalkDescriptorReserve : 0;
  const std::uint64_t perSide = free / 2;
  if (perSide <= 1) return 1;
  if (perSide - 1 >= static_cast<std::uint64_t>(kMaxHeldLevels)) return kMaxHeldLevels;
  return static_cast<int>(perSide - 1);
}

}  // namespace orvan
