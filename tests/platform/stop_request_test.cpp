// Ctrl+C, a polite kill and a hang-up, delivered as real signals to this process.

#include "platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace corvanta::platform {
namespace {

std::atomic<int> gCalls{0};
std::atomic<int> gLastRequest{-1};
std::atomic<int> gEarlierHandlerCalls{0};

bool TakeRequest(StopRequest request) {
    gLastRequest.store(int(request));
    gCalls.fetch_add(1);
    return true;
}

bool LeaveRequest(StopRequest) { return false; }

extern "C" void EarlierHandler(int) { gEarlierHandlerCalls.fetch_add(1); }

TEST(StopRequests, EachSignalReachesTheHandlerAsItsRequest) {
    struct Case {
        int signalNumber;
        StopRequest request;
    };
    const Case cases[] = {
        {SIGINT, StopRequest::kInterrupt},
        {SIGTERM, StopRequest::kTerminate},
        {SIGHUP, StopRequest::kHangUp},
    };
    StopHandlerScope scope(TakeRequest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        gCalls = 0;
        gLastRequest = -1;
        ASSERT_EQ(::kill(::getpid(), c.signalNumber), 0);  // delivered before kill returns
        EXPECT_EQ(gCalls.load(), 1);
        EXPECT_EQ(gLastRequest.load(), int(c.request));
    }
}

TEST(StopRequests, TheEarlierHandlingComesBackWhenTheScopeEnds) {
    struct sigaction earlier {};
    earlier.sa_handler = EarlierHandler;
    sigemptyset(&earlier.sa_mask);
    struct sigaction saved[3];
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::sigaction(signals[i], &earlier, &saved[i]), 0);
    {
        StopHandlerScope scope(TakeRequest);
        gEarlierHandlerCalls = 0;
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        EXPECT_EQ(gEarlierHandlerCalls.load(), 0);
    }
    for (const int s : signals) {
        gEarlierHandlerCalls = 0;
        ASSERT_EQ(::kill(::getpid(), s), 0);
        EXPECT_EQ(gEarlierHandlerCalls.load(), 1) << "signal " << s;
    }
    for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

TEST(StopRequestsDeathTest, ARequestTheHandlerLeavesEndsTheProcessByItsSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EXIT(
            {
                StopHandlerScope scope(LeaveRequest);
                ::kill(::getpid(), s);
                ::_exit(0);  // not reached when the default action ran
            },
            ::testing::KilledBySignal(s), "")
            << "signal " << s;
    }
}

TEST(StopRequestsDeathTest, AWaitTakesInterruptAndTerminateFromAnyThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int signalNumber;
        StopRequest request;
    };
    for (const Case c : {Case{SIGINT, StopRequest::kInterrupt}, Case{SIGTERM, StopRequest::kTerminate}}) {
        // In a child of its own: the signals stay held once a wait has begun.
        EXPECT_EXIT(
            {
                StopRequestWait wait;
                // A thread started after the wait holds the signals too, so the wait takes it.
                std::thread sender([&] { ::kill(::getpid(), c.signalNumber); });
                const StopRequest got = wait.Wait();
                sender.join();
                ::_exit(got == c.request ? 3 : 4);
            },
            ::testing::ExitedWithCode(3), "")
            << "signal " << c.signalNumber;
    }
}

}  // namespace
}  // namespace corvanta::platform
