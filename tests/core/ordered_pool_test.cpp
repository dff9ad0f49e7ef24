#include "ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// Everything the consumer is handed, until the pool says it has no more.
template <class Result>
std::vector<Result> DrainAll(OrderedPool<Result>& pool) {
    std::vector<Result> all;
    while (std::optional<Result> next = pool.Next()) all.push_back(*next);
    return all;
}

std::vector<std::size_t> Indices(std::size_t count) {
    std::vector<std::size_t> all(count);
    for (std::size_t i = 0; i < count; ++i) all[i] = i;
    return all;
}

struct Shape {
    const char* name;
    std::size_t items;
    int threads;
};

void PrintTo(const Shape& c, std::ostream* out) { *out << c.name; }

class OrderedPoolShape : public ::testing::TestWithParam<Shape> {};

// The early inputs take longest, so later ones finish first and must wait their turn.
TEST_P(OrderedPoolShape, DeliversEveryResultInInputOrderWhateverFinishesFirst) {
    const Shape shape = GetParam();
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    OrderedPool<std::size_t> pool(shape.items, shape.threads, [&](std::size_t i) {
        const int now = ++running;
        for (int seen = mostAtOnce.load(); now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {}
        std::this_thread::sleep_for(std::chrono::microseconds(200 * ((shape.items - i) % 7)));
        --running;
        return i;
    });
    EXPECT_EQ(DrainAll(pool), Indices(shape.items));
    EXPECT_FALSE(pool.Next().has_value());  // and stays finished
    EXPECT_LE(mostAtOnce.load(), std::max(shape.threads, 1));
    EXPECT_EQ(pool.Delivered(), shape.items);
}

INSTANTIATE_TEST_SUITE_P(Shapes, OrderedPoolShape,
                         ::testing::Values(Shape{"OneThread", 12, 1}, Shape{"FourThreads", 60, 4},
                                           Shape{"MoreThreadsThanItems", 3, 16}, Shape{"NoItems", 0, 4},
                                           Shape{"ZeroThreadsMeansOne", 5, 0}),
                         [](const ::testing::TestParamInfo<Shape>& shape) { return shape.param.name; });

TEST(OrderedPool, ThreadsStayWithinTheirLeadOverASlowConsumer) {
    constexpr std::size_t kAhead = 3;
    std::atomic<bool> overran{false};
    OrderedPool<std::size_t>* self = nullptr;
    std::promise<void> constructed;
    std::shared_future<void> ready = constructed.get_future().share();
    OrderedPool<std::size_t> pool(
        40, 6,
        [&](std::size_t i) {
            ready.wait();
            // Delivered() only grows, so a lead measured now is no larger than at the start.
            if (i >= self->Delivered() + kAhead) overran = true;
            return i;
        },
        kAhead);
    self = &pool;
    constructed.set_value();
    std::vector<std::size_t> got;
    while (std::optional<std::size_t> next = pool.Next()) {
        std::this_thread::sleep_for(300us);
        got.push_back(*next);
    }
    EXPECT_EQ(got, Indices(40));
    EXPECT_FALSE(overran.load());
}

TEST(OrderedPool, TryNextGivesOnlyWhatIsDone) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    OrderedPool<std::size_t> pool(3, 2, [&](std::size_t i) {
        if (i == 1) gate.wait();
        return i;
    });
    EXPECT_EQ(pool.Next(), std::optional<std::size_t>(0));
    EXPECT_FALSE(pool.TryNext().has_value());  // input 1 is held back; 2 may be done but waits its turn
    release.set_value();
    EXPECT_EQ(pool.Next(), std::optional<std::size_t>(1));
    EXPECT_EQ(pool.Next(), std::optional<std::size_t>(2));
    EXPECT_FALSE(pool.TryNext().has_value());
}

// After a cancel the consumer still gets every input that was begun, in order, and nothing else:
// what it saw is always a whole prefix of the inputs.
TEST(OrderedPool, CancelFinishesTheInputsUnderWayAndStartsNoOther) {
    constexpr std::size_t kItems = 200;
    std::atomic<std::size_t> started{0};
    OrderedPool<std::size_t>* self = nullptr;
    std::promise<void> constructed;
    std::shared_future<void> ready = constructed.get_future().share();
    OrderedPool<std::size_t> pool(kItems, 4, [&](std::size_t i) {
        ready.wait();
        ++started;
        if (i == 5) self->Cancel();  // from a worker: any thread may cancel
        std::this_thread::sleep_for(500us);
        return i;
    });
    self = &pool;
    constructed.set_value();
    const std::vector<std::size_t> got = DrainAll(pool);
    ASSERT_GE(got.size(), 6u);
    ASSERT_LT(got.size(), kItems);
    EXPECT_EQ(got, Indices(got.size()));
    // Every input begun was delivered: none began after the cancel, none was left out.
    EXPECT_EQ(started.load(), got.size());
}

TEST(OrderedPool, CancelBeforeTakingAnythingStillDeliversWhatHadBegun) {
    std::atomic<int> started{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    OrderedPool<int> pool(10, 2, [&](std::size_t i) {
        ++started;
        gate.wait();
        return static_cast<int>(i);
    });
    while (started.load() < 2) std::this_thread::sleep_for(100us);
    pool.Cancel();
    release.set_value();
    EXPECT_EQ(DrainAll(pool), (std::vector<int>{0, 1}));
    EXPECT_EQ(started.load(), 2);
}

class OrderedPoolThrowing : public ::testing::TestWithParam<int> {};

// A job that throws fails its own input only: the consumer meets the exception in its place.
TEST_P(OrderedPoolThrowing, ExceptionComesBackInItsPlaceAndTheOthersGoOn) {
    OrderedPool<std::size_t> pool(6, GetParam(), [](std::size_t i) -> std::size_t {
        if (i == 2) throw std::runtime_error("input 2 is unreadable");
        return i;
    });
    EXPECT_EQ(pool.Next(), std::optional<std::size_t>(0));
    EXPECT_EQ(pool.Next(), std::optional<std::size_t>(1));
    try {
        static_cast<void>(pool.Next());
        ADD_FAILURE() << "input 2 did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "input 2 is unreadable");
    }
    EXPECT_EQ(DrainAll(pool), (std::vector<std::size_t>{3, 4, 5}));
}

INSTANTIATE_TEST_SUITE_P(Threads, OrderedPoolThrowing, ::testing::Values(1, 4));

// Destroyed with inputs under way and others waiting: it waits for those under way (their
// captures stay valid until they end) and starts no other.
TEST(OrderedPool, DestructorWaitsForTheInputsUnderWayAndDropsTheRest) {
    constexpr int kThreads = 3;
    std::atomic<int> started{0};
    std::atomic<int> running{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::thread opener;
    {
        OrderedPool<int> pool(50, kThreads, [&](std::size_t i) {
            ++started;
            ++running;
            if (i >= 2) gate.wait();
            --running;
            return static_cast<int>(i);
        });
        EXPECT_EQ(pool.Next(), std::optional<int>(0));
        EXPECT_EQ(pool.Next(), std::optional<int>(1));
        while (started.load() < 2 + kThreads) std::this_thread::sleep_for(100us);
        opener = std::thread([&] {
            std::this_thread::sleep_for(20ms);
            release.set_value();
        });
    }
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(started.load(), 2 + kThreads);
    opener.join();
}

}  // namespace
}  // namespace corvanta
