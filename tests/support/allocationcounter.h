#pragma once
// Counts every heap allocation of the program it is linked into: the source
// beside this header replaces the global operator new and delete. Link it
// only into benchmarks and tests that prove a steady frame allocates nothing
// or that a teardown frees everything its construction and use took.

namespace test {

// Allocations through any form of operator new since the program started.
long heap_allocations();
// Blocks allocated through operator new and not yet deleted.
long live_heap_blocks();

}  // namespace test
