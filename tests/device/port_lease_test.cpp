// The link's port moves between threads only through leases: the outermost lease of a thread
// takes the port and gives it up, leases inside it and the link's own operations within it touch
// nothing, and a real port opened on one thread serves another thread and is closed on a third
// without Qt complaining.

#include "fake_serial_port.h"
#include "pty_unit.h"
#include "serial_link.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace corvanta {
namespace {

// A fake port that counts the hand-overs.
class HandOverPort : public FakeSerialPort {
public:
    void AdoptThread() override { ++adopted; }
    void ReleaseThread() override { ++released; }
    int adopted = 0;
    int released = 0;
};

TEST(PortLease, OnlyTheOutermostLeaseHandsThePortOver) {
    struct Case {
        const char* what;
        int outerLeases;  // leases the test holds around the operations
        int operations;   // Purge calls made meanwhile
        int handOvers;    // adopt/release pairs expected
    };
    const Case cases[] = {
        {"an operation alone leases for itself", 0, 1, 1},
        {"operations alone lease one by one", 0, 3, 3},
        {"a lease keeps the port over many operations", 1, 3, 1},
        {"a lease inside a lease costs nothing", 2, 2, 1},
        {"a lease without operations still hands over once", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* port = new HandOverPort;
        SerialLink link(std::unique_ptr<SerialPortIo>(port), DeviceClock::system());
        {
            std::unique_ptr<PortLease> outer, inner;
            if (c.outerLeases >= 1) outer = std::make_unique<PortLease>(link);
            if (c.outerLeases >= 2) inner = std::make_unique<PortLease>(link);
            for (int i = 0; i < c.operations; ++i) static_cast<void>(link.Purge());  // no port open: fails, but leases
            EXPECT_EQ(port->released, c.outerLeases > 0 ? 0 : c.operations);         // held while leased
        }
        EXPECT_EQ(port->adopted, c.handOvers);
        EXPECT_EQ(port->released, c.handOvers);
    }
}

// Collects Qt's warnings (a QSerialPort used from a thread it does not belong to says so).
QMutex warningsMutex;
QStringList warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    QMutexLocker lock(&warningsMutex);
    warnings.append(message);
}

// Runs `work` on a thread of its own and returns when it is done. The end is also said under a
// mutex of ours: QThread::wait orders the two threads inside Qt, where the thread checker cannot
// see it.
void RunOnThread(const std::function<void()>& work) {
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        doneChanged.notify_all();
    }));
    thread->start();
    {
        std::unique_lock lock(doneMutex);
        doneChanged.wait(lock, [&] { return done; });
    }
    thread->wait();
}

TEST(PortLease, RealPortServesEachThreadInTurn) {
    sim::PtyUnit unit(sim::UnitOptions{});
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    SerialLink link;
    {
        QMutexLocker lock(&warningsMutex);
        warnings.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);

    // This thread keeps its event dispatcher throughout: a port it still held would make Qt
    // complain when another thread used it.
    const OpenLinkResult openedHere = link.OpenLink(unit.PortName());
    ProbeResult probedThere = ProbeResult::kNoReply;
    RunOnThread([&] {  // as the communication thread does
        const PortLease lease(link);
        probedThere = link.Probe();
    });
    const ProbeResult probedHere = link.Probe();
    OpenLinkResult openedThere = OpenLinkResult::kOpenFailed;
    RunOnThread([&] { openedThere = link.OpenLink(unit.PortName()); });  // as the scan does
    const ProbeResult probedHereAgain = link.Probe();
    link.CloseLink();

    qInstallMessageHandler(previous);
    unit.Stop();
    EXPECT_EQ(openedHere, OpenLinkResult::kOk);
    EXPECT_EQ(probedThere, ProbeResult::kAck);
    EXPECT_EQ(probedHere, ProbeResult::kAck);
    EXPECT_EQ(openedThere, OpenLinkResult::kOk);
    EXPECT_EQ(probedHereAgain, ProbeResult::kAck);
    EXPECT_FALSE(link.IsOpen());
    QMutexLocker lock(&warningsMutex);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace corvanta
