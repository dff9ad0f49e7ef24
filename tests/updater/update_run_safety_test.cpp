// What an update may fetch and how much of it: only web addresses, and never more than a limit,
// whatever the settings say.

#include "update_run_fixture.h"
#include "updater_settings.h"

#include <QSettings>

#include <zlib.h>

namespace corvanta::updater {
namespace {

// A gzip archive of `size` zero bytes, built in pieces: a few hundred kilobytes that unpack to
// far more.
QByteArray GzipOfZeros(qint64 size) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 piece = std::min<qint64>(left, zeros.size());
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - static_cast<qsizetype>(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

TEST_F(UpdateRunTest, EntriesThatAreNotWebAddressesInstallNothing) {
    // A local file with content of its own, which must never reach the install folder.
    const QString secret = root_.filePath(QStringLiteral("secret.txt"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("local secret");
    }
    struct Case {
        QString address;
        QString reason;
    };
    const QString notWeb = QStringLiteral("is not an http or https address");
    const std::vector<Case> cases = {
        {QStringLiteral("file:///etc/passwd"), notWeb},
        {QStringLiteral("file://") + secret, notWeb},
        {QStringLiteral("file:///no/such/file"), notWeb},  // once installed as an empty file
        {QStringLiteral("ftp://127.0.0.1/readme.txt"), notWeb},
        {QStringLiteral("data:text/plain,replaced"), notWeb},
        {QStringLiteral("qrc:/readme.txt"), notWeb},
        {secret, notWeb},                              // a bare path
        {QStringLiteral("files/readme.txt"), notWeb},  // relative: the format has none
        {QStringLiteral("http:readme.txt"), QStringLiteral("names no server")},
        {QString(), QStringLiteral("is not a valid address")},
    };
    for (const Case& c : cases) {
        for (const bool asRaw : {true, false}) {
            SCOPED_TRACE((c.address + (asRaw ? QStringLiteral(" (raw)") : QStringLiteral(" (archive)"))).toStdString());
            Reset();
            ServeFullUpdate();
            // The good entries come first: they are not installed either.
            const QString badLine = (asRaw ? QStringLiteral("Raw:  ") : QStringLiteral("Archive: ")) + c.address +
                                    QStringLiteral("\treadme.txt\n");
            ServeDescription(ArchiveLine(QStringLiteral("/corvanta.gz"), QStringLiteral("corvanta")) +
                             ArchiveLine(QStringLiteral("/change_log.gz"), QStringLiteral("change_log.txt")) + badLine);
            const QStringList before = FilesIn(install_);
            UpdateRun run(Arguments(), Policy());
            const Status refused = run.CheckForUpdates();
            EXPECT_EQ(refused.code(), StatusCode::kInvalid);
            EXPECT_EQ(refused.message(), QStringLiteral("Refused update file [readme.txt]: its address [") + c.address +
                                             QStringLiteral("] ") + c.reason + u'!');
            ASSERT_GE(run.log().size(), 2);
            EXPECT_EQ(run.log().mid(run.log().size() - 2),
                      (QStringList{QStringLiteral("Refused update file [readme.txt]: its address [") + c.address +
                                       QStringLiteral("] ") + c.reason + u'!',
                                   QStringLiteral("Update aborted.")}));
            EXPECT_EQ(server_.requests(), QStringList{QStringLiteral("/update.txt")});
            EXPECT_EQ(FilesIn(install_), before);
            EXPECT_EQ(Installed(QStringLiteral("readme.txt")), "old readme");
            EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
        }
    }
}

TEST_F(UpdateRunTest, WebAddressesInAnyCaseAreFetched) {
    ServeFullUpdate();
    QString address = server_.Url(QStringLiteral("/readme.txt"));
    address.replace(0, 4, QStringLiteral("HTTP"));
    ServeDescription(QStringLiteral("Raw:  ") + address + QStringLiteral("\treadme.txt\n"));
    UpdateRun run(Arguments(), Policy());
    EXPECT_TRUE(run.CheckForUpdates().ok()) << run.log().join(u'\n').toStdString();
    EXPECT_EQ(Installed(QStringLiteral("readme.txt")), newReadme_);
}

TEST_F(UpdateRunTest, ZeroOrNegativeLimitIsTheDefaultLimit) {
    const QString defaultLimit =
        QStringLiteral("Each file may be at most 268435456 bytes, downloaded and unpacked (the default limit).");
    for (const qint64 limit : {qint64{0}, qint64{-1}}) {
        SCOPED_TRACE(limit);
        Reset();
        ServeFullUpdate();
        UpdatePolicy policy = Policy();
        policy.maxDownloadBytes = limit;
        UpdateRun run(Arguments(), policy);
        EXPECT_TRUE(run.CheckForUpdates().ok());
        EXPECT_TRUE(run.log().contains(defaultLimit)) << run.log().join(u'\n').toStdString();
        EXPECT_EQ(Installed(QStringLiteral("corvanta")), newProgram_);
    }

    // An archive of a few hundred kilobytes that unpacks to one byte more than the default limit
    // ends at the limit, instead of filling the disk.
    Reset();
    server_.Serve(QStringLiteral("/bomb.gz"), GzipOfZeros(kDefaultMaxDownloadBytes + 1));
    ServeDescription(ArchiveLine(QStringLiteral("/bomb.gz"), QStringLiteral("corvanta")));
    UpdatePolicy policy = Policy();
    policy.maxDownloadBytes = 0;
    UpdateRun run(Arguments(), policy);
    EXPECT_FALSE(run.CheckForUpdates().ok());
    EXPECT_EQ(run.log().mid(run.log().size() - 2),
              (QStringList{QStringLiteral("Failed to unpack update! (The unpacked file is larger than the limit of "
                                          "268435456 bytes)"),
                           QStringLiteral("Update aborted.")}));
    EXPECT_EQ(Installed(QStringLiteral("corvanta")), "old program");
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(u' ').toStdString();
}

TEST(UpdaterSettingsTest, MaxDownloadSizeOfZeroOrLessKeepsTheDefault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Corvanta.ini"));
    const std::vector<std::pair<const char*, qint64>> cases = {
        {"0", kDefaultMaxDownloadBytes},
        {"-1", kDefaultMaxDownloadBytes},
        {"-268435456", kDefaultMaxDownloadBytes},
        {"", kDefaultMaxDownloadBytes},
        {"5000", 5000},
        {"1", 1},
    };
    for (const auto& [written, expected] : cases) {
        SCOPED_TRACE(written);
        {
            QSettings raw(path, QSettings::IniFormat);
            raw.setValue(QStringLiteral("Updater/MaxDownloadSize"), QString::fromLatin1(written));
        }
        EXPECT_EQ(LoadUpdaterSettings(path).maxDownloadBytes, expected);
    }
}

}  // namespace
}  // namespace corvanta::updater
