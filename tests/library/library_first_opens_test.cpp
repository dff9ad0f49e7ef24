// A program whose first library opens all happen at once, on several threads, still ends: Qt's
// SQL module sets itself up on the first connection, and threads that did so together could
// leave its clean-up at the end of the application running forever. The program
// first_opens_together repeats that first use, one application after another, in a process of
// its own.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace corvanta {
namespace {

TEST(LibraryFirstOpens, ProgramWhoseFirstOpensAreTogetherEnds) {
    // Each round of four threads hung the program's end about once in 150 before connections
    // were made one thread at a time, so 600 rounds all but always did; a run that ends takes a
    // few seconds.
    constexpr int kThreads = 4;
    constexpr int kRounds = 600;
    constexpr int kWaitMs = 120000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(CORVANTA_FIRST_OPENS_TOGETHER),
                  {dir.path(), QString::number(kThreads), QString::number(kRounds)});
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    const bool ended = program.waitForFinished(kWaitMs);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    ASSERT_TRUE(ended) << "the program did not end within " << kWaitMs / 1000 << " s";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << "an open failed (its reason is on standard error)";
}

}  // namespace
}  // namespace corvanta
