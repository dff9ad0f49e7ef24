// Saves one kind of file over and over, for the crash-safety run (scripts/crash-safety), which
// kills it with SIGKILL at random moments and then checks the file.
//
//   save_loop KIND PATH           writes version A once, prints "ready", then writes B, A, B, ...
//                                 to PATH until killed
//   save_loop KIND PATH --check   exits 0 when PATH holds exactly version A or version B
//   save_loop KIND PATH --write A|B   writes that version once; exits 0 when the save succeeded
//
// KIND is one of: cvd (a large download file), cvb (a layout file), csv (an export), settings (the
// settings file). Each version goes through the program's own save path; A and B differ, so a
// file that is a mix of both, cut short or empty is caught.

#include "binning.h"
#include "button_table.h"
#include "decoder.h"
#include "export.h"
#include "file_bytes.h"
#include "settings.h"
#include "study_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace corvanta;

namespace {

using corvanta::testing_files::ReadAll;

// A day of sample studies from the virtual unit; its raw image is repeated to make a large file.
struct Sample {
    UnitData unit;
    std::vector<uint8_t> raw;
    ProcessedData decoded;
};

bool loadSample(Sample& sample) {
    StudyFileContext context;
    const ReadResult read = ReadStudyFile(QStringLiteral(CORVANTA_SAMPLE_CVD), context, sample.unit);
    if (read.status.code() != StatusCode::kOk) return false;
    sample.raw = read.rawImage;
    std::vector<uint8_t> raw = sample.raw;
    DecodeRawImage(raw, sample.unit, false, sample.decoded);
    return !sample.decoded.studies.empty();
}

using Writer = std::function<bool(const QString& path, int version)>;

Writer writerFor(const QString& kind, Sample& sample) {
    if (kind == QLatin1String("cvd")) {
        return [&sample](const QString& path, int version) {
            // About 24 MB: the sample's image many times over, and a version byte at the end.
            std::vector<uint8_t> raw;
            raw.reserve(sample.raw.size() * 1000 + 1);
            for (int i = 0; i < 1000; ++i) raw.insert(raw.end(), sample.raw.begin(), sample.raw.end());
            raw.push_back(static_cast<uint8_t>(version));
            return WriteDownloadFile(path, sample.unit, raw, true).ok();
        };
    }
    if (kind == QLatin1String("cvb")) {
        return [](const QString& path, int version) {
            ButtonTable table;
            BuildFallbackTable(table, DefaultLegacyButtons(true));
            SetButtonName(table.buttons[0][0],
                          version == 0 ? QStringLiteral("Version A") : QStringLiteral("Version B"));
            return SaveButtonTable(table, path).ok();
        };
    }
    if (kind == QLatin1String("csv")) {
        return [&sample](const QString& path, int version) {
            const STUDY_DATA* longest = &sample.decoded.studies[0];
            for (const STUDY_DATA& study : sample.decoded.studies)
                if (study.rawLength > longest->rawLength) longest = &study;
            const StudySource source{sample.unit, sample.decoded.events, *longest};
            ExportRequest request = ProposeExportRequest(source, ExportOptions{}, 0);
            request.fileName = path;
            request.splitShifted = false;
            request.intervalMinutes = version == 0 ? 1 : 5;
            return ExportStudy(source, request).status.ok();
        };
    }
    if (kind == QLatin1String("settings")) {
        return [](const QString& path, int version) {
            SettingsLocation location;
            location.iniPath = path;
            location.manageFileTypes = false;
            SettingsStore store(location);
            Settings settings;
            settings.DataDir = version == 0 ? QStringLiteral("/data/version-a") : QStringLiteral("/data/version-b");
            settings.CompanyName = QString(4000, version == 0 ? QLatin1Char('a') : QLatin1Char('b'));
            // One store call is one write of the file; its result is not reported by the store.
            store.SaveGeneral(settings);
            return true;
        };
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: save_loop cvd|cvb|csv|settings PATH [--check | --write A|B]\n");
        return 2;
    }
    Sample sample;
    if (!loadSample(sample)) {
        std::fprintf(stderr, "cannot read the sample study file\n");
        return 2;
    }
    const Writer write = writerFor(args[1], sample);
    if (!write) {
        std::fprintf(stderr, "unknown kind %s\n", qPrintable(args[1]));
        return 2;
    }
    const QString path = args[2];

    if (args.size() > 3 && args[3] == QLatin1String("--check")) {
        const QByteArray found = ReadAll(path);
        QTemporaryDir scratch;
        for (int version : {0, 1}) {
            const QString reference =
                scratch.filePath(QStringLiteral("reference%1").arg(version) + QFileInfo(path).fileName());
            if (!write(reference, version)) return 2;
            if (found == ReadAll(reference)) {
                std::printf("%s holds version %c\n", qPrintable(path), version == 0 ? 'A' : 'B');
                return 0;
            }
        }
        std::printf("%s is damaged (%lld bytes, neither version)\n", qPrintable(path),
                    static_cast<long long>(found.size()));
        return 1;
    }

    if (args.size() > 4 && args[3] == QLatin1String("--write")) {
        const bool ok = write(path, args[4] == QLatin1String("B") ? 1 : 0);
        std::printf("%s\n", ok ? "saved" : "save failed");
        return ok ? 0 : 1;
    }

    if (!write(path, 0)) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int round = 1;; ++round)
        if (!write(path, round % 2)) return 1;
}
