#pragma once
// corvanta-cli end to end on real downloads: two studies on 2026-10-13 (07:00 to 08:59 and 16:00
// to 17:45) downloaded once per test suite from the virtual unit by `corvanta-cli download`, and
// for each test a configuration folder of its own, so that the programs it starts read the test's
// settings, never the user's. Needs the virtual unit (corvanta_sim) and tests/ui's fixtures.

#include "cli_config_home.h"
#include "cli_runner.h"
#include "pty_unit.h"
#include "study_window_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace corvanta::testing_cli {

class DownloadedStudyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DownloadStudies(false); }
    static void TearDownTestSuite() {
        delete downloads_;
        downloads_ = nullptr;
    }

    // count.cvd; with `alsoSplit` also split.cvd, downloaded with --split into the folder parts.
    static void DownloadStudies(bool alsoSplit) {
        sim::PtyUnit unit{sim::UnitOptions{}};
        const Status loaded = unit.LoadScript(testing::TwoStudyScript());
        ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
        const Status started = unit.Start();
        ASSERT_TRUE(started.ok()) << started.message().toStdString();
        downloads_ = new QTemporaryDir;
        CliResult r = RunCli({"download", "--port", unit.PortName(), "-o", File()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        if (alsoSplit) {
            ASSERT_TRUE(QDir().mkpath(Downloaded("parts")));
            r = RunCli({"download", "--port", unit.PortName(), "-o", SplitFile(), "--split", Downloaded("parts")});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        unit.Stop();
    }

    static QString Downloaded(const QString& name) { return downloads_->filePath(name); }
    static QString File() { return Downloaded("count.cvd"); }
    static QString SplitFile() { return Downloaded("split.cvd"); }

    // Where the programs the test starts find their settings (Corvanta/Corvanta.ini).
    QString ConfigFolder() const { return configDir_.path(); }

private:
    QTemporaryDir configDir_;
    ScopedConfigHome configHome_{configDir_.path()};
    inline static QTemporaryDir* downloads_ = nullptr;
};

}  // namespace corvanta::testing_cli
