// Port discovery: scan order, the lists of candidate ports and the scan against fake hooks.

#include "port_discovery.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <thread>

namespace corvanta {
namespace {

struct ScanOrderCase {
    const char* what;
    QStringList ports;
    QString remembered;
    QStringList extra;
    QStringList expected;
};

TEST(PortScanOrder, StartsWithTheRememberedPortAndWraps) {
    const ScanOrderCase cases[] = {
        {"remembered in the middle", {"COM3", "COM5", "COM7"}, "COM5", {}, {"COM5", "COM7", "COM3"}},
        {"remembered last", {"COM3", "COM5", "COM7"}, "COM7", {}, {"COM7", "COM3", "COM5"}},
        {"remembered absent", {"COM3", "COM5", "COM7"}, "COM9", {}, {"COM3", "COM5", "COM7"}},
        {"nothing remembered", {"COM3", "COM5", "COM7"}, "", {}, {"COM3", "COM5", "COM7"}},
        {"device paths",
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0"},
         "/dev/ttyACM0",
         {},
         {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1"}},
        {"empty list", {}, "COM5", {}, {}},
        {"extra ports first", {"COM3", "COM5"}, "COM5", {"/dev/pts/4"}, {"/dev/pts/4", "COM5", "COM3"}},
        {"extra port also listed is tried once",
         {"COM3", "COM5", "COM7"},
         "COM5",
         {"COM7", "COM2"},
         {"COM7", "COM2", "COM5", "COM3"}},
        {"extra ports with an empty list", {}, "", {"/dev/pts/9"}, {"/dev/pts/9"}},
    };
    for (const ScanOrderCase& c : cases) EXPECT_EQ(ScanOrder(c.ports, c.remembered, c.extra), c.expected) << c.what;
}

TEST(PortNames, ComNumbersAndRememberedPort) {
    EXPECT_EQ(ComPortName(4), "COM4");
    EXPECT_EQ(ComPortNumber("COM4"), 4);
    EXPECT_EQ(ComPortNumber("com12"), 12);
    EXPECT_EQ(ComPortNumber("COM0"), 0);
    EXPECT_EQ(ComPortNumber("LPT1"), 0);
    EXPECT_EQ(ComPortNumber("/dev/ttyUSB0"), 0);
    EXPECT_EQ(ComPortNumber("COM"), 0);

    EXPECT_EQ(RememberedPort("/dev/ttyUSB1", 5), "/dev/ttyUSB1");
    EXPECT_EQ(RememberedPort("  COM7 ", 5), "COM7");
#ifdef Q_OS_WIN
    EXPECT_EQ(RememberedPort("", 5), "COM5");
#else
    EXPECT_EQ(RememberedPort("", 5), "");
#endif
    EXPECT_EQ(RememberedPort("", 0), "");
    EXPECT_EQ(RememberedPort("", -3), "");
}

TEST(PortNames, ExtraPortsFromCommandLineAndEnvironment) {
    EXPECT_EQ(SplitPortList("/dev/pts/3:/dev/pts/4"), (QStringList{"/dev/pts/3", "/dev/pts/4"}));
    EXPECT_EQ(SplitPortList("COM3;COM9"), (QStringList{"COM3", "COM9"}));
    EXPECT_EQ(SplitPortList(" a ;; b: :"), (QStringList{"a", "b"}));
    EXPECT_TRUE(SplitPortList("").isEmpty());

    EXPECT_EQ(ExtraPorts({"/dev/pts/7"}, "/dev/pts/8;/dev/pts/7"), (QStringList{"/dev/pts/7", "/dev/pts/8"}));
    EXPECT_EQ(ExtraPorts({}, ""), QStringList{});
}

TEST(PortNames, AlternateScanCoversEveryName) {
    const QStringList ports = AlternatePortList();
    const QSet<QString> unique(ports.begin(), ports.end());
    EXPECT_EQ(unique.size(), ports.size());
#ifdef Q_OS_WIN
    ASSERT_EQ(ports.size(), 256);
    EXPECT_EQ(ports.first(), "COM1");
    EXPECT_EQ(ports.last(), "COM256");
#else
    ASSERT_EQ(ports.size(), 32 + 256 + 256);
    EXPECT_EQ(ports.first(), "/dev/ttyS0");
    EXPECT_TRUE(ports.contains("/dev/ttyS31"));
    EXPECT_FALSE(ports.contains("/dev/ttyS32"));
    EXPECT_EQ(ports.at(32), "/dev/ttyUSB0");
    EXPECT_TRUE(ports.contains("/dev/ttyUSB255"));
    EXPECT_EQ(ports.last(), "/dev/ttyACM255");
#endif
}

TEST(PortNames, EnumerationGivesUniqueSystemNames) {
    const QStringList ports = EnumeratePorts();
    const QSet<QString> unique(ports.begin(), ports.end());
    EXPECT_EQ(unique.size(), ports.size());
    EXPECT_LE(ports.size(), kMaxPortListSize);
    for (const QString& name : ports) {
#ifdef Q_OS_WIN
        EXPECT_TRUE(name.startsWith("COM", Qt::CaseInsensitive)) << name.toStdString();
#else
        EXPECT_TRUE(name.startsWith('/')) << name.toStdString();
#endif
    }
}

// A scan against fake hooks: which ports answer, whether the thread starts, what is shown. The
// ports are tried on a thread of their own, as the window does.
class PortScannerTest : public ::testing::Test {
protected:
    PortScannerTest()
        : scanner({
              [this](const QString& name) { return OpenLink(name); },
              [this] {
                  ++threadsStarted;
                  return threadStarts;
              },
              [this](const QString& text) { portText = text; },
              [this](const QString& text) { statusText = text; },
              [this](const QString& name) { remembered.append(name); },
          }) {}

    OpenLinkResult OpenLink(const QString& name) {
        opened.append(name);
        return answering.contains(name) ? OpenLinkResult::kOk : OpenLinkResult::kNoProbeAck;
    }

    // BeginScan, FindUnit on another thread, FinishScan: kDeclined when a scan was already running.
    StatusCode Scan(const QStringList& portList, const QString& rememberedPort, std::function<bool()> stop = {}) {
        if (!scanner.BeginScan()) return StatusCode::kDeclined;
        const QStringList order = scanner.Order(portList, rememberedPort);
        QString found;
        std::thread finder([&] {
            found = PortScanner::FindUnit(
                order, [this](const QString& name) { return OpenLink(name); }, stop);
        });
        finder.join();
        return scanner.FinishScan(found).code();
    }

    PortScanner scanner;
    QSet<QString> answering;
    bool threadStarts = true;

    QStringList opened;
    QStringList remembered;
    int threadsStarted = 0;
    QString portText = "untouched";
    QString statusText = "untouched";
};

TEST_F(PortScannerTest, FirstAnsweringPortStartsTheThreadAndIsRemembered) {
    answering = {"COM7", "COM3"};
    EXPECT_EQ(Scan({"COM3", "COM5", "COM7"}, "COM5"), StatusCode::kOk);
    EXPECT_EQ(opened, (QStringList{"COM5", "COM7"}));
    EXPECT_EQ(threadsStarted, 1);
    EXPECT_EQ(portText, "COM7 Opened.");
    EXPECT_EQ(statusText, "untouched");  // the thread reports the link state itself
    EXPECT_EQ(remembered, QStringList{"COM7"});
    EXPECT_FALSE(scanner.Scanning());
}

TEST_F(PortScannerTest, NoAnswerShowsTheMessageAndClearsThePort) {
    portText = "COM4 Opened.";
    EXPECT_EQ(Scan({"COM3", "COM5", "COM7"}, "COM9"), StatusCode::kNotFound);
    EXPECT_EQ(opened, (QStringList{"COM3", "COM5", "COM7"}));
    EXPECT_EQ(portText, "");
    EXPECT_EQ(statusText, "Com ports scanned... No unit connected.");
    EXPECT_EQ(threadsStarted, 0);
    EXPECT_TRUE(remembered.isEmpty());
}

TEST_F(PortScannerTest, EmptyListShowsTheMessageAtOnce) {
    EXPECT_EQ(Scan({}, "COM1"), StatusCode::kNotFound);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(statusText, "Com ports scanned... No unit connected.");
}

TEST_F(PortScannerTest, ExtraPortsAreTriedFirst) {
    answering = {"/dev/pts/5", "/dev/ttyUSB0"};
    scanner.SetExtraPorts({"/dev/pts/5"});
    EXPECT_EQ(Scan({"/dev/ttyUSB0"}, "/dev/ttyUSB0"), StatusCode::kOk);
    EXPECT_EQ(opened, QStringList{"/dev/pts/5"});
    EXPECT_EQ(portText, "/dev/pts/5 Opened.");
    EXPECT_EQ(remembered, QStringList{"/dev/pts/5"});
}

TEST_F(PortScannerTest, ThreadThatCannotStartFailsAtOnce) {
    answering = {"COM3", "COM5"};
    threadStarts = false;
    EXPECT_EQ(Scan({"COM3", "COM5"}, ""), StatusCode::kFailed);  // not "no unit": one answered
    EXPECT_EQ(opened, QStringList{"COM3"});                      // the scan ends with the port that answered
    EXPECT_EQ(threadsStarted, 1);
    EXPECT_EQ(portText, "COM3 Opened.");
    EXPECT_EQ(statusText, "Problem initializing comm thread.  Please try again.");
    EXPECT_TRUE(remembered.isEmpty());
    EXPECT_FALSE(scanner.Scanning());
}

TEST_F(PortScannerTest, ASecondScanIsRefusedUntilTheFirstFinishes) {
    answering = {"COM3"};
    ASSERT_TRUE(scanner.BeginScan());
    EXPECT_EQ(Scan({"COM3"}, ""), StatusCode::kDeclined);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(scanner.Scanning());
    EXPECT_EQ(scanner.FinishScan(QString()).code(), StatusCode::kNotFound);
    EXPECT_EQ(Scan({"COM3"}, ""), StatusCode::kOk);  // the guard is released afterwards
    EXPECT_EQ(opened, QStringList{"COM3"});
}

TEST_F(PortScannerTest, StopEndsTheScanBeforeTheNextPort) {
    answering = {"COM7"};
    EXPECT_EQ(Scan({"COM3", "COM5", "COM7"}, "", [this] { return opened.size() >= 2; }), StatusCode::kNotFound);
    EXPECT_EQ(opened, (QStringList{"COM3", "COM5"}));
    EXPECT_EQ(threadsStarted, 0);
    EXPECT_EQ(statusText, "Com ports scanned... No unit connected.");
}

}  // namespace
}  // namespace corvanta
