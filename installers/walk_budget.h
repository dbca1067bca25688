#pragma once

// How many directories a tree walk may hold open, from the process's limit on open files.

#include <cstdint>

namespace orvan {

// The most directory levels a walk holds open on each side below its root: deeper ones are
// closed and opened again when the walk climbs back to them.
inline constexpr int kMaxHeldLevels = 96;

// Descriptors kept free of the walk: the standard channels, the roll lock, a listing, the source
// and destination of a file being copied, a directory being opened again, and the C library's
// own.
inline constexpr std::uint64_t kWalkDescriptorReserve = 16;

// The levels a walk holds open on each of its two sides (the copy's source and destination)
// under an open-file limit of limit descriptors (0: no limit): what the limit leaves after
// kWalkDescriptorReserve, halved, less each side's root; at least 1 and at most kMaxHeldLevels.
// A tree of any depth is walked either way; fewer levels held only cost reopenings.
int heldWalkLevels(std::uint64_t limit);

}  // namespace orvan
