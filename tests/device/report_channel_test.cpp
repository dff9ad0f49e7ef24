// The channel from a worker to the GUI thread: posted tasks run in order on the owner's thread,
// a call waits for its task, and closing releases a waiting worker without running its task.

#include "report_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvanta {
namespace {

void ServeUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ReportChannel, PostsAndCallsRunInOrderOnTheOwnersThread) {
    ReportChannel channel;
    std::vector<int> order;
    std::atomic<bool> workerDone{false};
    bool callReturned = false;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            channel.Post([&, i] {
                EXPECT_EQ(QThread::currentThread(), channel.thread());
                order.push_back(i);
            });
        callReturned = channel.Call([&] { order.push_back(99); });
        // The call's task has run before Call returned.
        EXPECT_EQ(order.size(), 4u);
        workerDone = true;
    });
    ServeUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_TRUE(callReturned);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
}

TEST(ReportChannel, CallOnTheOwnersThreadRunsDirectly) {
    ReportChannel channel;
    bool ran = false;
    EXPECT_TRUE(channel.Call([&] { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(ReportChannel, ClosingReleasesAWaitingWorkerWithoutRunningItsTask) {
    ReportChannel channel;
    std::atomic<bool> calling{false};
    bool ran = false;
    bool result = true;
    std::thread worker([&] {
        calling = true;
        result = channel.Call([&] { ran = true; });
    });
    // No event is served here, so the call cannot run; close it whether or not it is queued yet.
    while (!calling.load()) std::this_thread::yield();
    QThread::msleep(20);
    channel.Close();
    worker.join();  // returns: the closed channel does not keep the worker waiting
    QCoreApplication::processEvents();
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    // Once closed, posts are dropped and calls refused.
    bool late = false;
    channel.Post([&] { late = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
    EXPECT_FALSE(channel.Call([&] { late = true; }));
    EXPECT_FALSE(late);
}

TEST(ReportChannel, ClosedWhileItsTaskRunsTheCallStillCompletes) {
    ReportChannel channel;
    bool result = false;
    std::thread worker([&] { result = channel.Call([&] { channel.Close(); }); });
    ServeUntil([&] { return channel.Closed(); });
    worker.join();
    EXPECT_TRUE(result) << "the task ran to its end before the worker went on";
}

}  // namespace
}  // namespace corvanta
