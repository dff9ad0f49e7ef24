// The Library window about the database itself: a damaged library is said to be damaged instead
// of listing part of it; a library that is not there is made only once the user agrees; closing
// the window leaves every added study in the library file itself.

#include "count_library.h"
#include "library_fixtures.h"
#include "library_form.h"
#include "library_url.h"
#include "study_window_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace corvanta {
namespace {

using testing::WaitUntil;

class LibraryFormIntegrityTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("library.sqlite"));
        form = std::make_unique<TLibraryForm>();
        form->SetLibrary(QStringLiteral("sqlite:") + path, dir.path());
        form->SetMessageFunction(messages.Function());
    }

    void Settle() {
        ASSERT_TRUE(WaitUntil(
            [&] {
                const auto* timer = form->findChild<QTimer*>(QStringLiteral("TimerSearch"));
                return form->Idle() && timer && !timer->isActive();
            },
            60000));
    }

    QTemporaryDir dir;
    QString path;
    testing::MessageRecorder messages;
    std::unique_ptr<TLibraryForm> form;
};

TEST_F(LibraryFormIntegrityTest, ADamagedLibraryIsSaidToBeDamagedAndNothingOfItIsListed) {
    const QString made = testing_library::FillLibrary(QStringLiteral("sqlite:") + path, 200);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    ASSERT_EQ(testing_library::DamagePages(path, QStringLiteral("study"), QStringLiteral("leaf"), 2), 2);
    form->show();
    Settle();
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("the library file is damaged: ")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->ShownRows().empty());
}

TEST_F(LibraryFormIntegrityTest, ALibraryThatIsNotThereIsMadeOnlyWhenTheUserAgrees) {
    form->SetLibrary(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("typo/library.sqlite")), dir.path());
    form->show();
    Settle();
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("There is no library at ") +
                                              dir.filePath(QStringLiteral("typo/library.sqlite"))))
        << form->StatusText().toStdString();
    const QString file = testing_library::WriteCountFile(dir.filePath(QStringLiteral("a.cvd")), {});

    // No: nothing is made, and the status line says so.
    messages.answers.push_back(QMessageBox::No);
    form->AddFiles({file});
    Settle();
    ASSERT_EQ(messages.Count(QStringLiteral("New Library")), 1);
    EXPECT_TRUE(messages.shown.back().text.contains(dir.filePath(QStringLiteral("typo/library.sqlite"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("typo"))));
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Nothing was added: there is no library at ")))
        << form->StatusText().toStdString();

    // Yes: the library is made and the files go in.
    messages.answers.push_back(QMessageBox::Yes);
    form->AddFiles({file});
    Settle();
    EXPECT_EQ(messages.Count(QStringLiteral("New Library")), 2);
    EXPECT_EQ(form->LastAddSummary().added, 2) << form->StatusText().toStdString();
    EXPECT_EQ(form->ShownRows().size(), 2u);
    // Once it is there, adding asks nothing.
    form->AddFiles({testing_library::WriteCountFile(dir.filePath(QStringLiteral("b.cvd")), {QStringLiteral("QL-B")})});
    Settle();
    EXPECT_EQ(messages.Count(QStringLiteral("New Library")), 2);
    EXPECT_EQ(form->LastAddSummary().added, 2);
}

// Another program holds the library open, so SQLite's own checkpoint at the last close never
// comes: closing the window must write the log into the file.
TEST_F(LibraryFormIntegrityTest, AfterTheWindowClosesTheFileAloneHoldsTheAddedStudies) {
    ASSERT_TRUE(testing_library::FillLibrary(QStringLiteral("sqlite:") + path, 1).isEmpty());
    LibraryUrl url;
    ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + path, url).ok());
    CountLibrary other;
    ASSERT_TRUE(other.Open(url, LibraryOpenMode::kExisting).ok());
    form->show();
    Settle();
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << testing_library::WriteCountFile(dir.filePath(QStringLiteral("u%1.cvd").arg(i)),
                                                 {QStringLiteral("QL-W%1").arg(i)});
    form->AddFiles(files);
    Settle();
    ASSERT_EQ(form->LastAddSummary().added, 6) << form->StatusText().toStdString();
    form->done(QDialog::Accepted);
    Settle();

    const QString alone = dir.filePath(QStringLiteral("alone/library.sqlite"));
    QDir().mkpath(QFileInfo(alone).absolutePath());
    ASSERT_TRUE(QFile::copy(path, alone));
    LibraryUrl aloneUrl;
    ASSERT_TRUE(ParseLibraryUrl(QStringLiteral("sqlite:") + alone, aloneUrl).ok());
    CountLibrary copy;
    const Status opened = copy.Open(aloneUrl, LibraryOpenMode::kExisting);
    ASSERT_TRUE(opened.ok()) << opened.message().toStdString();
    EXPECT_EQ(copy.StudyCount(), 8);
}

}  // namespace
}  // namespace corvanta
