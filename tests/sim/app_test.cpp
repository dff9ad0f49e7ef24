// The quadrelite-sim program as a user runs it.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

const QString kProgram = QStringLiteral(QUADRELITE_SIM_PATH);

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome RunToEnd(const QStringList& args) {
    QProcess p;
    p.start(kProgram, args);
    EXPECT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
    return Outcome{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                   QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(QuadreliteSimApp, BadOptionsExitWithTwo) {
    QTemporaryDir dir;
    const QString badScript = dir.filePath(QStringLiteral("bad.txt"));
    QFile f(badScript);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("start 2026-10-13 07:00:00\nrun 07:00\npress 07:01 19\n");
    f.close();
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--memory"}, "option '--memory' needs a value"},
        {{"--memory", "2"}, "--memory must be 1, 4, 8 or 16"},
        {{"--buttons", "16"}, "--buttons must be 14 or 18"},
        {{"--firmware", "3.08"}, "--firmware must look like V3.08"},
        {{"--serial", "ABCDEFGHIJK"}, "--serial takes at most 10 characters"},
        {{"--clock", "2026-10-13"}, "--clock must be \"YYYY-MM-DD HH:MM:SS\""},
        {{"--start", "yesterday"}, "--start must be"},
        {{"--timeout", "300"}, "--timeout must be 0 to 255 minutes"},
        {{"--drop", "101"}, "--drop must be a percentage 0 to 100"},
        {{"--off-after-pages", "-2"}, "--off-after-pages must be -1 or more"},
        {{"--seed", "x"}, "--seed must be"},
        {{"--script", dir.filePath(QStringLiteral("missing.txt"))}, "missing.txt: "},
        {{"--script", badScript}, "bad.txt: line 3: bad button \"19\""},
    };
    for (const Case& c : cases) {
        const Outcome r = RunToEnd(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    const Outcome help = RunToEnd({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QLatin1String("Usage: quadrelite-sim")));
}

#ifndef Q_OS_WIN  // the virtual unit serves a pseudo-terminal, which Windows lacks
TEST(QuadreliteSimApp, PrintsThePortFirstAndServesUntilTerminated) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("s.txt"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("start 2026-10-13 07:00:00\nfirmware V3.03\nrun 07:00\npress 07:01 17\nstop 07:02\n");
    f.close();
    QProcess p;
    p.start(kProgram, {QStringLiteral("--script"), script, QStringLiteral("--firmware"), QStringLiteral("V3.04"),
                       QStringLiteral("--buttons"), QStringLiteral("14"), QStringLiteral("--unit-id"),
                       QStringLiteral("Main & 5th")});
    ASSERT_TRUE(p.waitForStarted());
    // --buttons 14 overrides the script's unit, which then has no button 17.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("line 4: button 17 is not on a 14-button unit"));

    p.start(kProgram, {QStringLiteral("--script"), script, QStringLiteral("--firmware"), QStringLiteral("V3.04"),
                       QStringLiteral("--unit-id"), QStringLiteral("Main & 5th")});
    ASSERT_TRUE(p.waitForReadyRead(10000));
    const QString port = QString::fromLocal8Bit(p.readLine()).trimmed();
    ASSERT_TRUE(port.startsWith(QLatin1String("/dev/pts/"))) << port.toStdString();

    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    auto exchange = [&](const QByteArray& request, int size) {
        ::tcflush(fd, TCIOFLUSH);
        EXPECT_EQ(::write(fd, request.constData(), size_t(request.size())), request.size());
        QByteArray out;
        while (out.size() < size) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 1000) <= 0) break;
            char b[256];
            const ssize_t n = ::read(fd, b, size_t(std::min<qsizetype>(sizeof b, size - out.size())));
            if (n <= 0) break;
            out.append(b, int(n));
        }
        return out;
    };
    const QByteArray status = exchange(">S", 85);
    ASSERT_EQ(status.size(), 85);
    EXPECT_EQ(status.mid(16, 5), QByteArray("V3.04"));
    EXPECT_EQ(status[23], 18);
    EXPECT_EQ(status.mid(78, 4), QByteArray("\0\0\x0B\0", 4)) << "records of 5, 3 and 3 bytes in the first page";
    QByteArray page = exchange(QByteArray(">R\xFF\xFF", 4), 530);
    ASSERT_EQ(page.size(), 530);
    // Run (4 time bytes), then button 17 (code 21 from firmware 3.04), then Stop.
    EXPECT_EQ(uint8_t(page[0]), 0x6F);
    EXPECT_EQ(uint8_t(page[5]) & 0x1F, 21);
    QByteArray id;
    for (int a = 10; a < 20; ++a) id += exchange(QByteArray(">G") + char(a) + '\0', 1);
    EXPECT_EQ(id, QByteArray("Main & 5th"));
    ::close(fd);

    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}
#endif

}  // namespace
