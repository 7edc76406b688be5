#pragma once
// Counts every heap allocation of the program it is linked into: the source
// beside this header replaces the global operator new and delete. Link it
// only into benchmarks and tests that prove a steady frame allocates nothing.

namespace test {

// Allocations through any form of operator new since the program started.
long heap_allocations();

}  // namespace test
