// corvanta-cli download --port NAME --raw FILE
// corvanta-cli download --port NAME -o FILE.cvd [--split DIR] [--layout FILE.cvb] [--video-interval MIN]
//     [--location TEXT] [--comments TEXT]
// Both with [--give-up-after SECONDS] [--overwrite].

#include "cli_common.h"
#include "cli_study.h"

#include "button_table.h"
#include "download.h"
#include "download_flow.h"
#include "label_flow.h"
#include "preferences.h"
#include "save_target.h"
#include "settings.h"
#include "study_document.h"
#include "unit_panel_text.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace corvanta::cli {

namespace {

// A unit switched off for good would be retried for ever; a script wants an end.
constexpr double kDefaultGiveUpSeconds = 60;

// The --give-up-after value: seconds, 0 for never. False for anything else.
bool ParseGiveUp(const QString& text, GiveUpLimit& limit) {
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    if (!ok || !(seconds >= 0) || seconds > 24 * 3600.0) return false;
    limit.afterMs = static_cast<int64_t>(seconds * 1000.0);
    if (seconds > 0 && limit.afterMs == 0) limit.afterMs = 1;
    return true;
}

// Whether the studies can be written into the folder `path`: not when it is missing, not a
// folder, or not writable (kCannotOpen).
Status CheckSplitFolder(const QString& path) {
    const QFileInfo folder(path);
    const QString shown = QDir::toNativeSeparators(path);
    const auto refuse = [](const QString& why) { return Status(StatusCode::kCannotOpen, why); };
    if (!folder.exists()) return refuse(QStringLiteral("the folder %1 does not exist").arg(shown));
    if (!folder.isDir()) return refuse(QStringLiteral("%1 is not a folder").arg(shown));
    if (!folder.isWritable()) return refuse(QStringLiteral("the folder %1 is not writable").arg(shown));
    return Status::Ok();
}

// What the default layout's refusal says: the studies are not given another layout unsaid.
QString DefaultLayoutWarning(const DownloadPreferences& preferences) {
    const QString& path = preferences.defaultLayoutPath;
    const Status& read = preferences.defaultLayoutRead;
    QString why = QStringLiteral("cannot be read: ") + read.message();
    if (!QFileInfo::exists(path))
        why = QStringLiteral("is not there");
    else if (read.code() == StatusCode::kCannotOpen)
        why = QStringLiteral("cannot be opened");
    return QStringLiteral(
               "corvanta-cli: the default layout %1 named in the preferences %2; the studies take the "
               "built-in layout (--layout FILE.cvb names another)")
        .arg(QDir::toNativeSeparators(path), why);
}

// The preferences the studies' headers start from, as the window's downloads take them, with the
// --layout file and the --video-interval in their place: all checked before the unit is touched.
Status ReadDownloadOptions(const Options& options, bool studyFile, DownloadPreferences& preferences) {
    const bool layoutGiven = options.Has(QStringLiteral("--layout"));
    const bool intervalGiven = options.Has(QStringLiteral("--video-interval"));
    if (!studyFile) {
        if (layoutGiven) return UsageFailure(QStringLiteral("--layout FILE.cvb goes with -o FILE.cvd"));
        if (intervalGiven) return UsageFailure(QStringLiteral("--video-interval MIN goes with -o FILE.cvd"));
        return Status::Ok();
    }
    preferences = ReadDownloadPreferences(SettingsStore(SettingsLocation::System()));
    if (intervalGiven) {
        const QString typed = options.Value(QStringLiteral("--video-interval"));
        const std::optional<uint8_t> minutes = VideoIntervalFromText(typed);
        if (!minutes)
            return BadInput(
                QStringLiteral("--video-interval needs whole minutes from 0 to 255, not \"%1\"").arg(typed));
        preferences.videoInterval = *minutes;
    }
    if (!layoutGiven) {
        // Said when a chosen layout is missing, or any layout file there cannot be read; a first
        // run without a layout saved takes the built-in one as the window does, unsaid.
        const bool surprising = preferences.defaultLayoutChosen || QFileInfo::exists(preferences.defaultLayoutPath);
        if (!preferences.defaultLayoutRead.ok() && surprising) Err(DefaultLayoutWarning(preferences));
        return Status::Ok();
    }
    const QString layoutPath = options.Value(QStringLiteral("--layout"));
    const Status loaded = TakeLayoutFile(layoutPath, preferences);
    // A file that cannot be opened is named in the reason; a file that is no layout is not.
    if (loaded.code() == StatusCode::kCannotOpen) return BadInput(loaded.message(), StatusCode::kCannotOpen);
    if (!loaded.ok())
        return BadInput(
            QStringLiteral("%1 is no layout file this program can read: %2").arg(layoutPath, loaded.message()));
    return Status::Ok();
}

// The --location and --comments of the studies, checked before the unit is touched: a text the
// file cannot hold is refused, never cut short.
Status ReadLabelOptions(const Options& options, bool studyFile, StudyLabels& labels) {
    for (const QString& name : {QStringLiteral("--location"), QStringLiteral("--comments")}) {
        if (!options.Has(name)) continue;
        if (!studyFile) return UsageFailure(QStringLiteral("%1 TEXT goes with -o FILE.cvd").arg(name));
        (name == QLatin1String("--location") ? labels.location : labels.comments) = options.Value(name);
    }
    if (const Status checked = CheckLabels(labels); !checked.ok())
        return BadInput(checked.message() + QStringLiteral("; nothing was downloaded or written"));
    return Status::Ok();
}

// Why a download did not bring the whole memory (about the unit), or ok.
Status DownloadFailure(DownloadResult r, const QString& port, const UnitInfo& unitInfo, const UnitInfo& answering,
                       const RawImage& image, const GiveUpLimit& giveUp, bool portGone) {
    if (r == DownloadResult::kOtherUnit) {
        const QString was = SerialNumberText(unitInfo).trimmed();
        const QString now = SerialNumberText(answering).trimmed();
        if (was != now)
            return UnitFailure(QStringLiteral("unit %1 was replaced by unit %2 on %3 during the download; "
                                              "the download was stopped and nothing was written")
                                   .arg(was, now, port));
        return UnitFailure(QStringLiteral("unit %1 on %2 came back with other data (its memory size or start "
                                          "time changed) during the download; the download was stopped and "
                                          "nothing was written")
                               .arg(was, port));
    }
    if (r == DownloadResult::kNoMemory)
        return UnitFailure(QStringLiteral("not enough memory for the unit's data; nothing was written"),
                           StatusCode::kFailed);
    if (r == DownloadResult::kGaveUp && portGone)
        return UnitFailure(QStringLiteral("the port %1 or its adapter is gone and has not come back for %2 s; "
                                          "download given up after %3 of %4 bytes; nothing was written")
                               .arg(port)
                               .arg(static_cast<double>(giveUp.afterMs) / 1000.0)
                               .arg(image.rawImageReceived)
                               .arg(image.rawImageExpected));
    if (r == DownloadResult::kGaveUp)
        return UnitFailure(QStringLiteral("the unit on %1 has not answered for %2 s; download given up after %3 "
                                          "of %4 bytes; nothing was written")
                               .arg(port)
                               .arg(static_cast<double>(giveUp.afterMs) / 1000.0)
                               .arg(image.rawImageReceived)
                               .arg(image.rawImageExpected));
    if (r == DownloadResult::kOk && !image.Complete())
        return UnitFailure(QStringLiteral("download aborted after %1 of %2 bytes; nothing was written")
                               .arg(image.rawImageReceived)
                               .arg(image.rawImageExpected));
    return Status::Ok();
}

// The files of the download that are there already (none with --overwrite), for a refusal
// before the unit is asked for anything: another day's count is never replaced unasked.
QStringList ExistingOutputs(const QString& path, const QString& splitDirectory, bool overwrite) {
    if (overwrite) return {};
    QStringList existing;
    if (FileIsThere(path)) existing << path;
    if (!splitDirectory.isEmpty()) existing += ExistingSplitParts(path, splitDirectory);
    return existing;
}

// The raw memory image into `path`, written whole or not at all; without `overwrite` not over a
// file that has come during the download.
Status WriteRawOutput(const QString& path, const RawImage& image, bool overwrite) {
    if (!overwrite && FileIsThere(path))
        return BadInput(QStringLiteral("%1 already exists; nothing was written, the unit still holds its "
                                       "data (--overwrite replaces it)")
                            .arg(path));
    const qint64 size = static_cast<qint64>(image.rawImageReceived);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return BadInput(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()), StatusCode::kCannotOpen);
    const QByteArray bytes(reinterpret_cast<const char*>(image.rawImage.data()), size);
    if (const Status written = WriteAndCommit(file, bytes); !written.ok())
        return BadInput(QStringLiteral("cannot write %1: %2").arg(path, written.message()), StatusCode::kIo);
    Err(QStringLiteral("Wrote %1 bytes to %2.").arg(size).arg(path));
    return Status::Ok();
}

}  // namespace

Status RunDownload(const QStringList& rawArgs) {
    const QStringList& args = rawArgs;
    const QStringList valued = {
        QStringLiteral("--port"),           QStringLiteral("--raw"),           QStringLiteral("--output"),
        QStringLiteral("--split"),          QStringLiteral("--give-up-after"), QStringLiteral("--layout"),
        QStringLiteral("--video-interval"), QStringLiteral("--location"),      QStringLiteral("--comments")};
    const StatusOr<Options> parsed = ParseOptions(args, valued, {QStringLiteral("--overwrite")});
    if (!parsed.ok()) return parsed.status();
    const Options& options = *parsed;
    if (!options.positional.isEmpty())
        return UsageFailure(QStringLiteral("unexpected argument \"%1\"").arg(options.positional.first()));
    if (!options.Has(QStringLiteral("--port"))) return UsageFailure(QStringLiteral("download needs --port NAME"));
    const bool studyFile = options.Has(QStringLiteral("--output"));
    if (options.Has(QStringLiteral("--raw")) == studyFile)
        return UsageFailure(QStringLiteral("download needs --raw FILE or -o FILE.cvd"));
    const QString splitDirectory = options.Value(QStringLiteral("--split"));
    if (options.Has(QStringLiteral("--split")) && (!studyFile || splitDirectory.isEmpty()))
        return UsageFailure(QStringLiteral("--split DIR goes with -o FILE.cvd"));
    GiveUpLimit giveUp{static_cast<int64_t>(kDefaultGiveUpSeconds * 1000)};
    if (options.Has(QStringLiteral("--give-up-after")) &&
        !ParseGiveUp(options.Value(QStringLiteral("--give-up-after")), giveUp))
        return BadInput(QStringLiteral("--give-up-after needs a number of seconds (0 for never), not \"%1\"")
                            .arg(options.Value(QStringLiteral("--give-up-after"))));
    const QString port = options.Value(QStringLiteral("--port"));
    const QString path = options.Value(studyFile ? QStringLiteral("--output") : QStringLiteral("--raw"));
    if (path.isEmpty()) return UsageFailure(QStringLiteral("%1 needs a file name").arg(studyFile ? "-o" : "--raw"));

    // Whatever can be known about the place of the file is checked before the unit is touched, so
    // that a download is never lost to an unwritable place. The file itself is opened only once the
    // data is complete: an interrupted download leaves nothing behind, even where the file system
    // has no unnamed temporary files.
    if (const Status problem = SaveTargetProblemUpFront(path); !problem.ok())
        return BadInput(QStringLiteral("cannot write %1: %2").arg(path, problem.message()));
    // The folder of the parts is taken as the folder of -o is: it must be there already, so that
    // a mistyped name is caught here instead of scattering the studies into a new folder.
    if (!splitDirectory.isEmpty())
        if (const Status usable = CheckSplitFolder(splitDirectory); !usable.ok())
            return BadInput(
                QStringLiteral("cannot write the studies into %1: %2").arg(splitDirectory, usable.message()));
    const bool overwrite = options.Has(QStringLiteral("--overwrite"));
    if (const QStringList existing = ExistingOutputs(path, splitDirectory, overwrite); !existing.isEmpty())
        return BadInput(QStringLiteral("%1 already exist%2; nothing was downloaded or written "
                                       "(--overwrite replaces %3)")
                            .arg(existing.join(QStringLiteral(", ")),
                                 existing.size() == 1 ? QStringLiteral("s") : QString(),
                                 existing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));

    // The layout gives the studies their button meanings (shift buttons, names, approaches), as the
    // window's default layout does; a layout that cannot be read is refused before the unit is touched.
    DownloadPreferences preferences;
    if (Status s = ReadDownloadOptions(options, studyFile, preferences); !s.ok()) return s;
    StudyLabels labels;
    if (Status s = ReadLabelOptions(options, studyFile, labels); !s.ok()) return s;

    RawImage image;
    std::atomic<bool> abortRequested{false};
    InterruptGuard guard(&abortRequested);

    SerialLink link;
    // This thread alone uses the port: one lease for the whole command, not a hand-over per exchange.
    const PortLease lease(link);
    ConnectedUnit unit;
    if (Status s = Connect(link, port, unit); !s.ok()) return s;
    if (Interrupted().load())
        return UnitFailure(QStringLiteral("interrupted; nothing was written"), StatusCode::kDeclined);

    StderrReports reports;
    UnitInfo answering;
    const DownloadResult r = DownloadData(link, unit.info, nullptr, image, abortRequested, reports,
                                          DeviceClock::system(), giveUp, &answering);
    const bool portGone = link.PortLost();
    link.CloseLink();
    if (Status failed = DownloadFailure(r, port, unit.info, answering, image, giveUp, portGone); !failed.ok())
        return failed;
    if (studyFile)
        return WriteStudyOutput(path, unit.info, std::move(image.rawImage), splitDirectory, preferences, labels,
                                overwrite);

    return WriteRawOutput(path, image, overwrite);
}

}  // namespace corvanta::cli
