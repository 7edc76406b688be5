/*
 * Tests CountedHandle, whose reference count lives in a numbered slot of the process-wide
 * ReferenceCountPool rather than in the handle. The tests read that count through the slot while
 * copies, assignments and moves come and go, and check that the pointee dies exactly once. They
 * also check the order in which freed slots are handed out again, that an empty handle holds no
 * slot, and that copying the same handle on several threads keeps the count exact.
 */
#include "vexlor/countedhandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using vlx::CountedHandle;
using vlx::ReferenceCountPool;

// The virtual destructor lets a CountedHandle<Base> that holds a Tracked run ~Tracked, which is
// what increments the deaths counter.
struct Base {
    virtual ~Base() = default;
};

struct Tracked : Base {
    explicit Tracked(std::atomic<int>* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    std::atomic<int>* deaths;
};

TEST(CountedHandleTest, LastHandleDeletesThroughTheVirtualDestructor)
{
    std::atomic<int> deaths{0};
    // The first handle lives in a unique_ptr so that it can be destroyed at a chosen point, by the
    // reset further down.
    auto first = std::make_unique<CountedHandle<Base>>(new Tracked(&deaths));
    std::int32_t slot = first->slot();
    EXPECT_EQ(ReferenceCountPool::instance().count(slot), 1);
    {
        CountedHandle<Base> copy = *first;
        CountedHandle<Base> assigned;
        assigned = copy;
        EXPECT_EQ(ReferenceCountPool::instance().count(slot), 3);
        // A move hands over the existing reference and leaves the source empty, so the count stays
        // at 3 instead of rising to 4.
        CountedHandle<Base> moved = std::move(assigned);
        EXPECT_FALSE(assigned);
        EXPECT_EQ(ReferenceCountPool::instance().count(slot), 3);
    }
    // Leaving the block destroys copy and moved; assigned is already empty, so the count drops
    // from 3 to 1.
    EXPECT_EQ(ReferenceCountPool::instance().count(slot), 1);
    EXPECT_EQ(deaths, 0);
    first.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(CountedHandleTest, FreedSlotsAreReusedLastFreedFirst)
{
    std::atomic<int> deaths{0};
    CountedHandle<Base> a(new Tracked(&deaths));
    CountedHandle<Base> b(new Tracked(&deaths));
    std::int32_t slot_a = a.slot();
    std::int32_t slot_b = b.slot();
    a.reset();
    b.reset();
    CountedHandle<Base> c(new Tracked(&deaths));
    CountedHandle<Base> d(new Tracked(&deaths));
    // Freed slots come back in reverse order. b was freed last, so c takes slot_b, and then d
    // takes slot_a.
    EXPECT_EQ(c.slot(), slot_b);
    EXPECT_EQ(d.slot(), slot_a);
    EXPECT_EQ(deaths, 2);
}

TEST(CountedHandleTest, EmptyHandleTakesNoSlot)
{
    CountedHandle<Base> empty(nullptr);
    EXPECT_EQ(empty.slot(), -1);
    CountedHandle<Base> copy = empty;
    EXPECT_FALSE(copy);
}

TEST(CountedHandleTest, CopiesOnManyThreadsDeleteOnce)
{
    std::atomic<int> deaths{0};
    CountedHandle<Base> shared(new Tracked(&deaths));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread captures shared by value, so it holds one more reference for as long as it
        // runs. Every iteration adds two references and drops them again, so the count must be
        // back to 1 once all threads have joined.
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i) {
                CountedHandle<Base> copy = shared;
                CountedHandle<Base> other(copy);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(ReferenceCountPool::instance().count(shared.slot()), 1);
    shared.reset();
    EXPECT_EQ(deaths, 1);
}

}  // namespace
