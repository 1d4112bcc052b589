// STAND-INS, TO BE REPLACED: the heap record of the argument library's module-level heaps and its
// two drains, until the store provides VARNO$DRAIN..HEAP..PATH.LIST and VARNO$DRAIN..HEAP..STRING.
// Only arguments.cpp includes this.
#pragma once

#include <cstdint>

namespace varno::stand_in {

// Stands in for the heap record: a count and the first of the ring of link blocks.
struct Heap {
  std::uint32_t count;
  std::uint32_t first;
};

// Stand in for VARNO$DRAIN..HEAP..PATH.LIST and VARNO$DRAIN..HEAP..STRING. The library's heaps
// are never filled, so a heap with a count of 0 is the only case; anything else is left alone.
inline void drain_heap_path_list(Heap*) {}
inline void drain_heap_string(Heap*) {}

}  // namespace varno::stand_in
