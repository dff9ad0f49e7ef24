#include "request_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvanta {
namespace {

using namespace std::chrono_literals;

// What the requests did, in the order they did it, and on which thread.
struct Log {
    std::mutex mutex;
    std::vector<int> done;
    std::vector<std::thread::id> threads;

    void Add(int what) {
        std::lock_guard lock(mutex);
        done.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int> Done() {
        std::lock_guard lock(mutex);
        return done;
    }
};

TEST(RequestQueue, RunsTheRequestsInTheOrderMadeOnAThreadOfItsOwn) {
    Log log;
    {
        RequestQueue queue(QStringLiteral("test"), RequestQueue::AtStop::kRunQueued);
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(queue.Post([&log, i] {
                if (i % 17 == 0) std::this_thread::sleep_for(200us);  // uneven lengths change nothing
                log.Add(i);
            }));
        }
    }
    std::vector<int> expected(200);
    for (int i = 0; i < 200; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(log.done, expected);
    for (std::thread::id id : log.threads) {
        EXPECT_NE(id, std::this_thread::get_id());
        EXPECT_EQ(id, log.threads.front());
    }
}

struct StopCase {
    const char* name;
    RequestQueue::AtStop atStop;
    bool throughDestructor;  // or Wait()
    std::vector<int> ran;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class RequestQueueStop : public ::testing::TestWithParam<StopCase> {};

// Stopped while request 0 runs and 1..3 wait: request 0 always finishes, a request made after the
// stop is refused, and the waiting ones run or not as the queue was told; `atEnd` comes last.
TEST_P(RequestQueueStop, FinishesTheRequestUnderWayAndRefusesLaterOnes) {
    const StopCase& c = GetParam();
    Log log;
    std::promise<void> begun;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::thread opener;
    {
        RequestQueue queue(QStringLiteral("test"), c.atStop, [&log] { log.Add(-1); });
        ASSERT_TRUE(queue.Post([&] {
            begun.set_value();
            gate.wait();
            log.Add(0);
        }));
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(queue.Post([&log, i] { log.Add(i); }));
        begun.get_future().wait();
        EXPECT_EQ(queue.Queued(), 3u);
        queue.Stop();
        EXPECT_TRUE(queue.StopRequested());
        EXPECT_FALSE(queue.Post([&log] { log.Add(99); }));
        opener = std::thread([&] {
            std::this_thread::sleep_for(10ms);
            release.set_value();
        });
        if (!c.throughDestructor) {
            queue.Wait();
            EXPECT_EQ(log.Done(), c.ran);  // everything the thread did is done when Wait returns
        }
    }
    opener.join();
    EXPECT_EQ(log.done, c.ran);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RequestQueueStop,
    ::testing::Values(StopCase{"RunQueuedWait", RequestQueue::AtStop::kRunQueued, false, {0, 1, 2, 3, -1}},
                      StopCase{"RunQueuedDestructor", RequestQueue::AtStop::kRunQueued, true, {0, 1, 2, 3, -1}},
                      StopCase{"DropQueuedWait", RequestQueue::AtStop::kDropQueued, false, {0, -1}},
                      StopCase{"DropQueuedDestructor", RequestQueue::AtStop::kDropQueued, true, {0, -1}}),
    [](const ::testing::TestParamInfo<StopCase>& stopCase) { return stopCase.param.name; });

TEST(RequestQueue, DroppedRequestsNeverRunAndLaterOnesDo) {
    Log log;
    std::promise<void> begun;
    std::promise<void> release;
    RequestQueue queue(QStringLiteral("test"), RequestQueue::AtStop::kRunQueued);
    ASSERT_TRUE(queue.Post([&] {
        begun.set_value();
        release.get_future().wait();
        log.Add(0);
    }));
    ASSERT_TRUE(queue.Post([&log] { log.Add(1); }));
    ASSERT_TRUE(queue.Post([&log] { log.Add(2); }));
    begun.get_future().wait();
    EXPECT_EQ(queue.DropQueued(), 2u);
    EXPECT_EQ(queue.Queued(), 0u);
    ASSERT_TRUE(queue.Post([&log] { log.Add(3); }));
    release.set_value();
    queue.Wait();
    EXPECT_EQ(log.done, (std::vector<int>{0, 3}));
}

// A long request sees the stop and ends early; the queue does not wait for it to run its course.
TEST(RequestQueue, ARequestUnderWaySeesTheStop) {
    std::atomic<bool> begun{false};
    std::atomic<bool> sawStop{false};
    {
        RequestQueue queue(QStringLiteral("test"));
        RequestQueue* self = &queue;
        ASSERT_TRUE(queue.Post([&begun, &sawStop, self] {
            begun = true;
            while (!self->StopRequested()) std::this_thread::sleep_for(100us);
            sawStop = true;
        }));
        while (!begun) std::this_thread::sleep_for(100us);
    }
    EXPECT_TRUE(sawStop.load());
}

// A request that throws ends only itself: the handler hears of it on the queue's thread and the
// next request runs.
TEST(RequestQueue, ARequestThatThrowsIsReportedAndTheNextOneRuns) {
    Log log;
    std::vector<std::string> failures;  // on the queue's thread, read after Wait
    std::thread::id failureThread;
    RequestQueue queue(QStringLiteral("test"), RequestQueue::AtStop::kRunQueued, {}, [&](std::exception_ptr failure) {
        failureThread = std::this_thread::get_id();
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            failures.emplace_back(e.what());
        }
    });
    ASSERT_TRUE(queue.Post([&log] { log.Add(1); }));
    ASSERT_TRUE(queue.Post([] { throw std::runtime_error("the database went away"); }));
    ASSERT_TRUE(queue.Post([&log] { log.Add(3); }));
    queue.Wait();
    EXPECT_EQ(log.done, (std::vector<int>{1, 3}));
    EXPECT_EQ(failures, std::vector<std::string>{"the database went away"});
    EXPECT_EQ(failureThread, log.threads.front());
}

}  // namespace
}  // namespace corvanta
