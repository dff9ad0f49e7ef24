// Which files an add takes from the paths a user names.

#include "library_add_flow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvanta {
namespace {

void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(StudyFilesToAdd, FoldersAreSearchedThroughAndFilesTakenAsNamed) {
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char* name : {"b.cvd", "a.CVD", "notes.txt", "2024/june/c.cvd", "2024/d.cvd", "other/e.cvd"})
        Touch(root + u'/' + QLatin1String(name));

    const QStringList found = StudyFilesToAdd({root + QStringLiteral("/2024"), root + QStringLiteral("/notes.txt"),
                                               root + QStringLiteral("/b.cvd"), root + QStringLiteral("/2024/d.cvd")});
    // The folder's .cvd files at every depth, in order; a file named as it is, even one that is no
    // study data file (the add says so); a file named twice taken once.
    EXPECT_EQ(found, QStringList({root + QStringLiteral("/2024/d.cvd"), root + QStringLiteral("/2024/june/c.cvd"),
                                  root + QStringLiteral("/notes.txt"), root + QStringLiteral("/b.cvd")}));
    // A path that is not there is passed on, so that the add names it as missing.
    const QString missing = root + QStringLiteral("/not-there");
    EXPECT_EQ(StudyFilesToAdd({missing}), QStringList{missing});
    EXPECT_EQ(StudyFilesToAdd({root}).size(), 5);
}

}  // namespace
}  // namespace corvanta
