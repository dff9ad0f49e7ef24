// Relaynor's window driven offscreen: the one-shot start, the button's captions, and Cancel
// during a download (the failure is logged first, then the abort, then the window closes).

#include "relaynor_form.h"
#include "qt_printers.h"
#include "test_http_server.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace corvanta::relaynor {
namespace {

using updater::test::CannedResponse;
using updater::test::Gzip;
using updater::test::TestHttpServer;

class RelaynorFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        install_ = dir_.filePath(QStringLiteral("install")) + u'/';
        ASSERT_TRUE(QDir().mkpath(install_));
        QFile program(install_ + QStringLiteral("corvanta"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("old");
    }

    updater::UpdateArguments Arguments() const {
        return {QStringLiteral("Corvanta"), QStringLiteral("2.8.0.22"), install_ + QStringLiteral("corvanta"),
                server_.Url(QStringLiteral("/update.txt"))};
    }

    void ServeUpdate(const CannedResponse& archive) {
        server_.Serve(QStringLiteral("/update.txt"),
                      (QStringLiteral("Version: 2.8.1.0\nReleased: today\nArchive: ") +
                       server_.Url(QStringLiteral("/corvanta.gz")) + QStringLiteral("\tcorvanta\n"))
                          .toUtf8());
        server_.Serve(QStringLiteral("/corvanta.gz"), archive);
    }

    static QStringList Lines(const TMainForm& form) { return form.RichEdit1->toPlainText().split(u'\n'); }

    QTemporaryDir dir_;
    TestHttpServer server_;
    QString install_;
};

TEST_F(RelaynorFormTest, RunsOnceAfterShowingAndOffersClose) {
    ServeUpdate(CannedResponse{200, Gzip("new program")});
    TMainForm form(Arguments(), {});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Mornith Internet Updater"));
    EXPECT_EQ(form.ButtonClose->text(), QStringLiteral("Cancel"));
    form.show();
    EXPECT_TRUE(form.TimerUpdateCheck->isActive());
    EXPECT_EQ(form.TimerUpdateCheck->interval(), 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ButtonClose->text() == QStringLiteral("Close"); }, 10000));
    EXPECT_FALSE(form.TimerUpdateCheck->isActive());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Checking for Corvanta updates..."));
    EXPECT_EQ(Lines(form).last(), QStringLiteral("Done."));
    EXPECT_EQ(form.ProgressBar1->value(), form.ProgressBar1->maximum());
    EXPECT_EQ(server_.requests().count(QStringLiteral("/update.txt")), 1);

    QTest::mouseClick(form.ButtonClose, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(RelaynorFormTest, StoppedRunKeepsCancelWhichClosesWithTheAbortLine) {
    TMainForm form({}, {});
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.RichEdit1->toPlainText().isEmpty(); }, 5000));
    EXPECT_EQ(Lines(form), QStringList{QStringLiteral("No parameters specified!")});
    EXPECT_EQ(form.ButtonClose->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(form.ButtonClose, Qt::LeftButton);
    EXPECT_EQ(Lines(form).last(), QStringLiteral("Connection aborted!"));
    EXPECT_FALSE(form.isVisible());
}

TEST_F(RelaynorFormTest, CancelDuringADownloadLogsTheFailureThenTheAbortAndCloses) {
    CannedResponse slow{200, Gzip(QByteArray(300000, 'p')) + QByteArray(100000, '\0')};
    slow.chunkBytes = 500;
    slow.chunkDelayMs = 50;
    ServeUpdate(slow);
    TMainForm form(Arguments(), {});
    form.show();
    // Once the archive is on its way and the bar moves, the user clicks. The run waits for its
    // request inside the event loop, so the click arrives as an event there.
    bool clicked = false;
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, &form, [&](int value) {
        if (clicked || value <= 0 || value >= form.ProgressBar1->maximum()) return;
        clicked = true;
        QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.ButtonClose, Qt::LeftButton); });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 15000));
    EXPECT_TRUE(clicked);
    const QStringList lines = Lines(form);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{QStringLiteral("Failed to download update!"),
                           QStringLiteral("Please make sure you have an internet connection and try again later."),
                           QStringLiteral("Connection aborted!")}));
    QFile program(install_ + QStringLiteral("corvanta"));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "old");
}

}  // namespace
}  // namespace corvanta::relaynor

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
