#pragma once
// The update run's test fixture: an install folder with the installed program and its files, and
// a local HTTP server on 127.0.0.1 for the description and the files it lists.

#include "qt_printers.h"
#include "test_http_server.h"
#include "update_run.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace corvanta::updater {

// How a run ended, for the tests' tables: it finished ("Done.") or stopped at a failed step.
enum class Outcome { Finished, Stopped };
// Whether the installed file can be started as the old one could. POSIX keeps that in the file's
// execute permission, which an update must carry over; Windows goes by the name's .exe alone,
// which the install never changes, so there it is enough that the file is there.
inline bool RunsAsAProgram(const QString& path) {
#ifdef Q_OS_WIN
    return QFileInfo(path).isFile();
#else
    return QFileInfo(path).isExecutable();
#endif
}

inline Outcome OutcomeOf(const Status& run) { return run.ok() ? Outcome::Finished : Outcome::Stopped; }

using test::CannedResponse;
using test::Gzip;
using test::TestHttpServer;

inline const QString kHelpLine =
    QStringLiteral("Please make sure you have an internet connection and try again later.");

inline QByteArray Sha256Hex(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Bytes that do not compress to nothing, so that archives have a real body.
inline QByteArray Content(const char* seed, int size) {
    QByteArray data;
    data.reserve(size);
    uint32_t x = static_cast<uint32_t>(qHash(QByteArray(seed)));
    while (data.size() < size) {
        x = x * 1664525u + 1013904223u;
        data.append(static_cast<char>(x >> 24));
    }
    return data;
}

// An install folder with the installed program and its files, and the server the description
// points at.
class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_TRUE(server_.Start());
        install_ = root_.filePath(QStringLiteral("Corvanta install")) + u'/';
        Reset();
    }

    // A fresh install folder and download folder, for each case of a table.
    void Reset() {
        server_.ClearRequests();
        QDir(install_).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(install_));
        WriteInstalled(QStringLiteral("corvanta"), "old program");
        QFile::setPermissions(install_ + QStringLiteral("corvanta"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        WriteInstalled(QStringLiteral("change_log.txt"), "old change log");
        WriteInstalled(QStringLiteral("readme.txt"), "old readme");
    }

    void WriteInstalled(const QString& name, const QByteArray& content) {
        QFile file(install_ + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray Installed(const QString& name) const {
        QFile file(install_ + name);
        if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
        return file.readAll();
    }

    bool Exists(const QString& name) const { return QFileInfo::exists(install_ + name); }

    QStringList FilesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Temporary files of the updater left in the install folder.
    QStringList Leftovers() const { return FilesIn(install_).filter(QStringLiteral("dlUpdate")); }

    UpdateArguments Arguments(const QString& version = QStringLiteral("2.8.0.22")) const {
        return {QStringLiteral("Corvanta"), version, install_ + QStringLiteral("corvanta"),
                server_.Url(QStringLiteral("/update.txt"))};
    }

    UpdatePolicy Policy() const { return UpdatePolicy(); }

    // A description of version 2.8.1.0 with the given entry lines.
    void ServeDescription(const QString& entries) {
        server_.Serve(QStringLiteral("/update.txt"),
                      (QStringLiteral("Version: 2.8.1.0\nReleased: 12 March 2024\n") + entries).toUtf8());
    }

    QString ArchiveLine(const QString& path, const QString& name, const QByteArray& sha = {}) const {
        QString line = QStringLiteral("Archive: ") + server_.Url(path) + u'\t' + name;
        if (!sha.isEmpty()) line += u'\t' + QString::fromLatin1(sha);
        return line + u'\n';
    }

    QString RawLine(const QString& path, const QString& name, const QByteArray& sha = {}) const {
        QString line = QStringLiteral("Raw:  ") + server_.Url(path) + u'\t' + name;
        if (!sha.isEmpty()) line += u'\t' + QString::fromLatin1(sha);
        return line + u'\n';
    }

    // Serves a newer corvanta and change log as archives and a newer readme as a raw file.
    void ServeFullUpdate() {
        server_.Serve(QStringLiteral("/corvanta.gz"), Gzip(newProgram_));
        server_.Serve(QStringLiteral("/change_log.gz"), Gzip(newChangeLog_));
        server_.Serve(QStringLiteral("/readme.txt"), newReadme_);
        ServeDescription(ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta")) +
                         RawLine(QStringLiteral("/readme.txt"), QStringLiteral("readme.txt")) +
                         ArchiveLine(QStringLiteral("/change_log.gz"), QStringLiteral("change_log.txt")));
    }

    QStringList Head() const {
        return {QStringLiteral("Corvanta"), QStringLiteral("Current version: 2.8.0.22"),
                QStringLiteral("Checking update server for latest version information..."),
                QStringLiteral("Latest version: 2.8.1.0"), QStringLiteral("Released: 12 March 2024")};
    }

    QString Updating(const QString& name) const {
        return QStringLiteral("Updating [") + install_ + name + QStringLiteral("]...");
    }

    QTemporaryDir root_;
    TestHttpServer server_;
    QString install_;
    const QByteArray newProgram_ = Content("program", 150000);
    const QByteArray newChangeLog_ = "Version 2.8.1.0\n+ New things\n";
    const QByteArray newReadme_ = "new readme";
};

}  // namespace corvanta::updater
