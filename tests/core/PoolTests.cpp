// The memory DC pool: reuse, first-in first-out order, the limit of four idle DCs, the guard, and
// many threads at once.
#include "core/MemoryDCPool.h"
#include "support/LiveObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using DibNS::CMemoryDCPool;
using DibNS::CPooledDC;

namespace {

bool IsMemoryDC(HDC hdc) { return GetObjectType(hdc) == OBJ_MEMDC; }

void DeleteIdle(CMemoryDCPool& pool) {
    for (HDC hdc : pool.Idle()) DeleteDC(hdc);
}

}  // namespace

TEST(MemoryDCPool, FirstAcquireCreatesAMemoryDC) {
    CMemoryDCPool pool;
    HDC hdc = pool.Acquire();
    ASSERT_NE(hdc, nullptr);
    EXPECT_TRUE(IsMemoryDC(hdc));
    EXPECT_TRUE(pool.Idle().empty());
    pool.Release(hdc);
    DeleteIdle(pool);
}

TEST(MemoryDCPool, ReleasedDCIsReused) {
    CMemoryDCPool pool;
    HDC first = pool.Acquire();
    pool.Release(first);
    EXPECT_EQ(pool.Acquire(), first);
    pool.Release(first);
    DeleteIdle(pool);
}

TEST(MemoryDCPool, OutstandingDCIsNeverHandedOutAgain) {
    CMemoryDCPool pool;
    HDC a = pool.Acquire();
    HDC b = pool.Acquire();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    pool.Release(a);
    HDC c = pool.Acquire();  // the idle one, not b
    EXPECT_EQ(c, a);
    pool.Release(b);
    pool.Release(c);
    DeleteIdle(pool);
}

TEST(MemoryDCPool, IdleDCsAreHandedOutFirstInFirstOut) {
    CMemoryDCPool pool;
    HDC a = pool.Acquire();
    HDC b = pool.Acquire();
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.Acquire(), a);
    EXPECT_EQ(pool.Acquire(), b);
    pool.Release(a);
    pool.Release(b);
    DeleteIdle(pool);
}

TEST(MemoryDCPool, KeepsFourIdleAndDeletesTheFifth) {
    CMemoryDCPool pool;
    std::vector<HDC> out;
    for (int i = 0; i < 5; ++i) out.push_back(pool.Acquire());
    EXPECT_EQ(std::set<HDC>(out.begin(), out.end()).size(), 5u);
    for (HDC hdc : out) pool.Release(hdc);
    EXPECT_EQ(pool.Idle(), std::deque<HDC>(out.begin(), out.begin() + 4));
    EXPECT_FALSE(IsMemoryDC(out[4]));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(IsMemoryDC(out[i]));
    DeleteIdle(pool);
}

TEST(MemoryDCPool, AttributesTravelWithTheDC) {
    CMemoryDCPool pool;
    HDC hdc = pool.Acquire();
    ASSERT_EQ(GetBkMode(hdc), OPAQUE);  // a new memory DC's default
    SetBkMode(hdc, TRANSPARENT);
    SetStretchBltMode(hdc, COLORONCOLOR);
    pool.Release(hdc);
    HDC again = pool.Acquire();
    ASSERT_EQ(again, hdc);
    EXPECT_EQ(GetBkMode(again), TRANSPARENT);
    EXPECT_EQ(GetStretchBltMode(again), COLORONCOLOR);
    pool.Release(again);
    DeleteIdle(pool);
}

TEST(MemoryDCPool, DestroyingThePoolDeletesNoIdleDC) {
    std::deque<HDC> idle;
    {
        CMemoryDCPool pool;
        HDC a = pool.Acquire();
        HDC b = pool.Acquire();
        pool.Release(a);
        pool.Release(b);
        idle = pool.Idle();
    }
    ASSERT_EQ(idle.size(), 2u);
    for (HDC hdc : idle) {
        EXPECT_TRUE(IsMemoryDC(hdc));
        DeleteDC(hdc);
    }
}

TEST(PooledDC, GivesTheDCBackOnceAndNeverANullOne) {
    CMemoryDCPool pool;
    HDC hdc = pool.Acquire();
    {
        CPooledDC guard(hdc, pool);
        EXPECT_EQ(guard.Get(), hdc);
    }
    EXPECT_EQ(pool.Idle(), std::deque<HDC>{hdc});

    EXPECT_EQ(pool.Acquire(), hdc);
    {
        CPooledDC guard(hdc, pool);
        EXPECT_EQ(guard.Disarm(), hdc);
        pool.Release(hdc);  // the caller gives it back itself
    }
    EXPECT_EQ(pool.Idle(), std::deque<HDC>{hdc});

    { CPooledDC none(nullptr, pool); }
    EXPECT_EQ(pool.Idle().size(), 1u);

    EXPECT_EQ(pool.Acquire(), hdc);
    try {
        CPooledDC guard(hdc, pool);
        throw std::runtime_error("leaving by exception");
    } catch (const std::runtime_error&) {}
    EXPECT_EQ(pool.Idle(), std::deque<HDC>{hdc});
    DeleteIdle(pool);
}

TEST(MemoryDCPool, ManyThreadsNeverShareADC) {
    const int liveBefore = dibtest::LiveObjects(OBJ_MEMDC);
    CMemoryDCPool pool;
    constexpr int kThreads = 8;
    constexpr int kRounds = 10000;
    std::mutex lock;
    std::set<HDC> out;
    std::atomic<int> failures{0};

    auto worker = [&] {
        for (int i = 0; i < kRounds; ++i) {
            HDC hdc = pool.Acquire();
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!hdc || !out.insert(hdc).second) ++failures;
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                out.erase(hdc);
            }
            pool.Release(hdc);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker);
    for (auto& t : threads) t.join();

    EXPECT_EQ(failures.load(), 0);
    const std::deque<HDC> idle = pool.Idle();
    EXPECT_LE(idle.size(), 4u);
    EXPECT_FALSE(idle.empty());
    // Every idle DC is alive and listed once, and every other DC handed out was deleted.
    EXPECT_EQ(std::set<HDC>(idle.begin(), idle.end()).size(), idle.size());
    for (HDC hdc : idle) EXPECT_TRUE(IsMemoryDC(hdc));
    if (liveBefore >= 0) {
        EXPECT_EQ(dibtest::LiveObjects(OBJ_MEMDC), liveBefore + static_cast<int>(idle.size()));
    }
    DeleteIdle(pool);
    if (liveBefore >= 0) {
        EXPECT_EQ(dibtest::LiveObjects(OBJ_MEMDC), liveBefore);
    }
}

// The idle DCs sit in a ring whose turns keep counting: over many laps, with the pool now empty, now
// full, now in between, it hands out and keeps exactly what a first-in first-out queue of four would.
TEST(MemoryDCPool, MatchesAFirstInFirstOutQueueOfFourOverManyLaps) {
    CMemoryDCPool pool;
    std::deque<HDC> model;  // the idle DCs as a queue of four holds them
    std::vector<HDC> out;
    const int pattern[] = {1, 3, 5, 2, 6, 4, 1, 7};  // DCs taken, then all given back, each round
    for (int round = 0; round < 40; ++round) {
        const int take = pattern[round % 8];
        for (int i = 0; i < take; ++i) {
            HDC hdc = pool.Acquire();
            ASSERT_NE(hdc, nullptr);
            if (!model.empty()) {
                EXPECT_EQ(hdc, model.front()) << "round " << round;
                model.pop_front();
            }
            out.push_back(hdc);
        }
        // Given back in an order that varies from round to round.
        if (round % 2) std::reverse(out.begin(), out.end());
        for (HDC hdc : out) {
            pool.Release(hdc);
            if (model.size() < 4) model.push_back(hdc);
            else EXPECT_FALSE(IsMemoryDC(hdc)) << "round " << round;
        }
        out.clear();
        ASSERT_EQ(pool.Idle(), model) << "round " << round;
    }
    DeleteIdle(pool);
}

// A DC's record travels with it: the next Acquire of the DC gets what Release was given; a new DC, and a
// DC given back without one, come with an unknown record.
TEST(MemoryDCPool, TheRecordTravelsWithTheDC) {
    using DibNS::PooledDCState;
    CMemoryDCPool pool;
    PooledDCState state{OPAQUE, RGB(1, 2, 3)};
    HDC a = pool.Acquire(&state);
    EXPECT_EQ(state.bkMode, 0);
    EXPECT_EQ(state.textColor, CLR_INVALID);
    HDC b = pool.Acquire();
    pool.Release(a, PooledDCState{TRANSPARENT, RGB(20, 30, 40)});
    pool.Release(b);
    PooledDCState first, second{OPAQUE, RGB(5, 5, 5)};
    EXPECT_EQ(pool.Acquire(&first), a);
    EXPECT_EQ(first.bkMode, TRANSPARENT);
    EXPECT_EQ(first.textColor, RGB(20, 30, 40));
    EXPECT_EQ(pool.Acquire(&second), b);
    EXPECT_EQ(second.bkMode, 0);
    EXPECT_EQ(second.textColor, CLR_INVALID);
    pool.Release(b, PooledDCState{OPAQUE, RGB(9, 9, 9)});
    { CPooledDC guard(a, pool); }  // a DC the caller took: given back with an unknown record
    {
        CPooledDC taken(pool);  // the guard that takes the DC gets its record and gives back the one it holds
        EXPECT_EQ(taken.Get(), b);
        EXPECT_EQ(taken.State().bkMode, OPAQUE);
        EXPECT_EQ(taken.State().textColor, RGB(9, 9, 9));
        taken.State() = PooledDCState{TRANSPARENT, RGB(7, 7, 7)};
    }
    PooledDCState third, fourth;
    EXPECT_EQ(pool.Acquire(&third), a);
    EXPECT_EQ(third.bkMode, 0);
    EXPECT_EQ(third.textColor, CLR_INVALID);
    EXPECT_EQ(pool.Acquire(&fourth), b);
    EXPECT_EQ(fourth.bkMode, TRANSPARENT);
    EXPECT_EQ(fourth.textColor, RGB(7, 7, 7));
    pool.Release(a);
    pool.Release(b);
    DeleteIdle(pool);
}
