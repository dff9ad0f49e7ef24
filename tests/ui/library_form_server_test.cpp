// The Library window on a PostgreSQL server that is shut down while files are added: the add stops
// at once and the status line gives the one message that says what was added and why it stopped
// (no file named for it, no message box per file).

#include "library_fixtures.h"
#include "library_form.h"
#include "pg_server.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace corvanta {
namespace {

using testing::WaitUntil;

TEST(LibraryFormLostServer, TheAddStopsWithTheOneMessage) {
    QTemporaryDir dir;
    testing_library::PgServer server;
    QString error;
    ASSERT_TRUE(server.Start(false, &error)) << error.toStdString();
    const QString url = server.CreateDatabase(QStringLiteral("counts"), &error);
    ASSERT_FALSE(url.isEmpty()) << error.toStdString();
    QStringList paths;
    for (int i = 0; i < 300; ++i) {
        testing_library::CountFileSpec recorded;
        recorded.serial = QStringLiteral("QL-%1").arg(i);
        paths << testing_library::WriteCountFile(dir.filePath(QStringLiteral("f%1.cvd").arg(i)), recorded);
    }
    testing::MessageRecorder messages;
    TLibraryForm form;
    form.SetLibrary(url, dir.path());
    form.SetMessageFunction(messages.Function());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return form.Idle(); }, 30000));
    messages.answers.push_back(QMessageBox::Yes);  // make the library in the empty database
    form.AddFiles(paths);
    ASSERT_TRUE(WaitUntil([&] { return form.StatusText().startsWith(QStringLiteral("Adding file")); }, 30000))
        << form.StatusText().toStdString();
    ASSERT_TRUE(server.Halt(QStringLiteral("fast"), &error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return form.Idle(); }, 60000));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Added \\d+ stud(y|ies) from \\d+ files?; \\d+ files? not added: the database "
                                   "server was shut down"))
                    .match(form.StatusText())
                    .hasMatch())
        << form.StatusText().toStdString();
    // Only the question that made the library: no message box for the lost server or per file.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].title, QStringLiteral("New Library"));
    form.done(0);
}

}  // namespace
}  // namespace corvanta
