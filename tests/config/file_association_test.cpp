// The icon a desktop entry names comes with it: a portable copy, which no package installs,
// registers the .cvd association and must leave the icon where the desktop looks for it.

#include "file_association.h"
#include "file_bytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace corvanta {
namespace {

using testing_files::ReadAll;

struct IconFixture {
    QTemporaryDir dir;
    SettingsLocation location;
    IconFixture() {
        location.programFile = dir.filePath(QStringLiteral("Corvanta/corvanta"));
        location.xdgDataHome = dir.filePath(QStringLiteral("xdg"));
    }
    // The icon file the entry's Icon= name resolves to in the user's hicolor theme.
    QString IconFile() const {
        const QString entry = QString::fromUtf8(ReadAll(location.xdgDataHome + "/applications/corvanta.desktop"));
        const QRegularExpressionMatch icon = QRegularExpression(QStringLiteral("(?m)^Icon=(.+)$")).match(entry);
        if (!icon.hasMatch()) return {};
        return location.xdgDataHome + "/icons/hicolor/scalable/apps/" + icon.captured(1) + ".svg";
    }
};

TEST(FileAssociationIcon, RegisteringInstallsTheIconTheEntryNamesAndUnregisteringRemovesIt) {
    IconFixture f;
    ASSERT_TRUE(RegisterFileAssociation(f.location, QStringLiteral(".cvd")).ok());
    const QString icon = f.IconFile();
    ASSERT_FALSE(icon.isEmpty()) << "the entry names no icon";
    EXPECT_EQ(ReadAll(icon), ReadAll(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/corvanta.svg")));
    EXPECT_FALSE(ReadAll(icon).isEmpty());

    // Registering again (every start) leaves it as it is.
    ASSERT_TRUE(RegisterFileAssociation(f.location, QStringLiteral(".cvd")).ok());
    EXPECT_EQ(ReadAll(icon), IconText());

    ASSERT_TRUE(UnregisterFileAssociation(f.location, QStringLiteral(".cvd")).ok());
    EXPECT_FALSE(QFileInfo::exists(icon));
}

TEST(FileAssociationIcon, AnIconThatCannotBeWrittenFailsTheRegistration) {
    IconFixture f;
    // A file where the icon folder belongs.
    ASSERT_TRUE(QDir().mkpath(f.location.xdgDataHome));
    QFile blocker(f.location.xdgDataHome + "/icons");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Status registered = RegisterFileAssociation(f.location, QStringLiteral(".cvd"));
    EXPECT_FALSE(registered.ok());
    // The failure names the file that could not be written.
    EXPECT_TRUE(registered.message().contains("corvanta.svg")) << registered.message().toStdString();
}

}  // namespace
}  // namespace corvanta
