// Opening a study data file of a full unit memory (memory size code 16: 8192 pages of 1056 bytes,
// about three million key presses in peak-period studies) in the data summary window, as "Open
// Data File" does: the file is read, the window shown, and the time until its first study is on
// display is measured. The goal is under one second. Then the same memory saved with a header per
// study (as a download of several studies is saved) is opened the way the user does it, named on
// the main window's command line with a port on which no unit answers, up to the data summary
// being shown; the goal there is half a second. Prints
// figures; asserts nothing.
//
//   bench_open_file [runs]        (QT_QPA_PLATFORM=offscreen when no display)
//   bench_open_file --write FILE  (only writes the memory-filling study's file, for opening by hand)

#include "header_list_form.h"
#include "main_form.h"
#include "process_data_form.h"
#include "silent_port.h"
#include "study_file.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace corvanta;

namespace {

constexpr int kPages = 8192;
constexpr int kPageSize = 1056;
constexpr std::size_t kImageSize = static_cast<std::size_t>(kPages) * kPageSize;

// Records as the unit writes them: only the low-order time bytes that changed.
class ImageWriter {
public:
    explicit ImageWriter(std::vector<uint8_t>& out) : out_(out) {}
    bool Record(uint8_t code, uint32_t ticks) {
        int k = 1;
        if (first_ || (ticks >> 24) != (previous_ >> 24))
            k = 4;
        else if (((ticks >> 16) & 0xFF) != ((previous_ >> 16) & 0xFF))
            k = 3;
        else if (((ticks >> 8) & 0xFF) != ((previous_ >> 8) & 0xFF))
            k = 2;
        if (out_.size() + 1 + static_cast<std::size_t>(k) > kImageSize) return false;
        out_.push_back(static_cast<uint8_t>(0x80 | ((k - 1) << 5) | code));
        for (int i = 0; i < k; ++i) out_.push_back(static_cast<uint8_t>(ticks >> (8 * i)));
        previous_ = ticks;
        first_ = false;
        return true;
    }
    // Fills the rest of the memory with neutral records that keep the time where it is.
    void Pad() {
        while (out_.size() + 2 <= kImageSize) {
            out_.push_back(static_cast<uint8_t>(0x80 | 25));
            out_.push_back(static_cast<uint8_t>(previous_));
        }
        out_.resize(kImageSize, 0xFF);
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t previous_ = 0;
    bool first_ = true;
};

uint8_t CodeOf(int button) { return static_cast<uint8_t>(button <= 14 ? button : button + 4); }

// Studies of `shortest` to `longest` presses, 0.1 to 4 seconds apart, until memory is full; the
// rest of the memory is filled with neutral records.
std::vector<uint8_t> FullImage(int& studies, long long& presses, int shortest = 3000, int longest = 15000) {
    std::vector<uint8_t> image;
    image.reserve(kImageSize);
    ImageWriter writer(image);
    std::mt19937 random(20261013);
    std::uniform_int_distribution<int> gap(13, 512);
    std::uniform_int_distribution<int> length(shortest, longest);
    std::uniform_int_distribution<int> button(1, 18);
    uint32_t ticks = 128 * 60;
    studies = 0;
    presses = 0;
    for (bool full = false; !full;) {
        if (!writer.Record(15, ticks)) break;
        ++studies;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            ticks += static_cast<uint32_t>(gap(random));
            if (!writer.Record(CodeOf(button(random)), ticks)) {
                full = true;
                break;
            }
            ++presses;
        }
        if (full || !writer.Record(16, ticks + 128)) break;
        ticks += 128 * 3600 * 3;
    }
    writer.Pad();
    return image;
}

// Runs the event loop until `done` holds or 30 s have passed.
template <typename Done>
void SpinUntil(const QElapsedTimer& total, Done done) {
    while (!done() && total.elapsed() < 30000) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool writeOnly = argc > 2 && std::strcmp(argv[1], "--write") == 0;
    const int runs = argc > 1 && !writeOnly ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;

    UnitData unit;
    std::strcpy(unit.unitInfo.model, "Quadrelite      ");
    std::strcpy(unit.unitInfo.firmwareVersion, "V3.08");
    std::strcpy(unit.unitInfo.serialNumber, "QL24-01873");
    unit.unitInfo.memorySizeCode = 16;
    unit.unitInfo.fullPages = kPages;
    unit.unitInfo.lastPageBytes = 0;
    unit.unitInfo.startDay = 13;
    unit.unitInfo.startMonth = 10;
    unit.unitInfo.startYear = 26;
    unit.mainHeader.buttonCount = 18;
    AllocateSets(unit.mainHeader);
    AllocateApproaches(unit.mainHeader);
    for (int b = 0; b < 18; ++b) {
        unit.mainHeader.sets[0][static_cast<std::size_t>(b)].enabled = 1;
        SetButtonName(unit.mainHeader.sets[0][static_cast<std::size_t>(b)], QStringLiteral("Button %1").arg(b + 1));
    }
    // One study that fills the memory (a week counted without a stop), then peak-period studies,
    // which the later measurements use.
    const struct {
        const char* name;
        int shortest, longest;
    } shapes[] = {{"one study filling the memory", 100000000, 100000000}, {"peak-period studies", 3000, 15000}};
    std::vector<uint8_t> raw;
    int studies = 0;
    long long presses = 0;
    Settings settings;
    settings.DataDir = dir.path();
    for (const auto& shape : shapes) {
        raw = FullImage(studies, presses, shape.shortest, shape.longest);
        std::printf("\n%s:\n", shape.name);
        const QString path = writeOnly ? QString::fromLocal8Bit(argv[2]) : dir.filePath("full.cvd");
        const Status written = WriteDownloadFile(path, unit, raw, false);
        if (!written.ok()) {
            std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(written.message()));
            return 1;
        }
        if (writeOnly) return 0;
        std::printf("file: %zu bytes of records (%d pages of %d), %d studies, %lld key presses\n", raw.size(), kPages,
                    kPageSize, studies, presses);

        for (int run = 1; run <= runs; ++run) {
            StudyDocument held;
            TProcessDataForm window(held, settings);
            const auto* status = window.findChild<QLabel*>(QStringLiteral("StaticTextStatus2"));
            int messages = 0;
            window.SetMessageFunction([&](QWidget*, const StudyMessage&) {
                ++messages;
                return QMessageBox::Ok;
            });
            QElapsedTimer total;
            total.start();
            ReadResult read = held.ReadFile(path, StudyFileContext{});
            const double readMs = Milliseconds(total);
            if (!read.status.ok()) {
                std::fprintf(stderr, "the file did not load\n");
                return 1;
            }
            window.SetFileImage(std::move(read.rawImage));
            window.FormShow();
            window.show();
            while (status->text() != QStringLiteral("Done.") && total.elapsed() < 30000) {
                QEventLoop loop;
                QTimer::singleShot(1, &loop, &QEventLoop::quit);
                loop.exec();
            }
            const double shownMs = Milliseconds(total);
            std::printf(
                "run %d: file read %.1f ms, first study shown after %.1f ms (%d studies, %zu events, %d messages)%s\n",
                run, readMs, shownMs, window.Data().studyCount(), window.Data().events.size(), messages,
                shownMs < 1000 ? "" : "  -- over the 1 s goal");
            window.done(QDialog::Rejected);
        }
    }

    // The same memory with a header per study, named on the command line of the program: from
    // the main window's start to the data summary showing its first study.
    std::vector<StudyHeader> headers(static_cast<std::size_t>(studies));
    for (std::size_t i = 0; i < headers.size(); ++i) {
        CopyHeaderForStudy(unit.mainHeader, headers[i]);
        SetHeaderLocation(headers[i], QStringLiteral("Location %1").arg(i + 1));
    }
    unit.studyHeaders = headers;
    const QString withHeaders = dir.filePath("full-headers.cvd");
    if (const Status w = WriteDownloadFile(withHeaders, unit, raw, true); !w.ok()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(withHeaders), qPrintable(w.message()));
        return 1;
    }
    for (int run = 1; run <= runs; ++run) {
        QTemporaryDir home;
        TMainForm::Options options;
        options.fileToOpen = withHeaders;
        options.location.iniPath = home.filePath("config/Corvanta/Corvanta.ini");
        options.location.programFile = home.filePath("bin/corvanta");
        options.location.commonAppDataDir = home.filePath("common");
        options.location.documentsDir = home.filePath("documents");
        options.location.xdgDataHome = home.filePath("share");
        options.location.manageFileTypes = false;
        options.enumeratePorts = [] { return QStringList{}; };
        // A port on which no unit answers, as most machines have: trying it costs the scan seconds.
        const testing::SilentPort silent;
        options.extraPorts = {silent.Name()};
        QElapsedTimer total;
        total.start();
        TMainForm main(std::move(options));
        main.SetAskFunction(
            [](QWidget*, const QString&, const QString&, QMessageBox::Icon) { return QMessageBox::No; });
        main.ProcessDataForm()->SetMessageFunction([](QWidget*, const StudyMessage&) { return QMessageBox::Ok; });
        const auto* status = main.ProcessDataForm()->findChild<QLabel*>(QStringLiteral("StaticTextStatus2"));
        double shownMs = -1;
        int shownStudies = 0;
        // The data summary runs modally: it is looked at, and closed, from inside its loop.
        auto* watch = new QTimer(&main);
        QObject::connect(watch, &QTimer::timeout, &main, [&] {
            TProcessDataForm* form = main.ProcessDataForm();
            if (shownMs < 0 && form->isVisible() && status->text() == QStringLiteral("Done.")) {
                shownMs = Milliseconds(total);
                shownStudies = form->Data().studyCount();
                form->done(QDialog::Rejected);
            }
        });
        watch->start(1);
        main.show();
        SpinUntil(total, [&] { return shownMs >= 0; });
        watch->stop();
        std::printf("through the main window, run %d: first study shown after %.1f ms (%d studies)%s\n", run, shownMs,
                    shownStudies, shownMs >= 0 && shownMs < 500 ? "" : "  -- over the 0.5 s goal");
    }

    // The same memory as a download: the decoding, then the header list of its studies, then,
    // once the list is confirmed, the data summary shown again with the headers.
    for (int run = 1; run <= runs; ++run) {
        StudyDocument held;
        held.Unit().unitInfo = unit.unitInfo;
        held.Unit().unitInfo.buttonCount = 18;
        PrepareDownloadHeaders(held.Unit(), BuiltInButtonTable(), 15, EncodeDateTime(2026, 10, 13, 12, 0));
        TProcessDataForm window(held, settings);
        window.SetMessageFunction([](QWidget*, const StudyMessage&) { return QMessageBox::Ok; });
        const auto* status = window.findChild<QLabel*>(QStringLiteral("StaticTextStatus2"));
        QElapsedTimer total;
        total.start();
        double listMs = -1;
        double confirmedMs = -1;
        auto* watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, &window, [&] {
            auto* list = qobject_cast<TMultiHeaderForm*>(QApplication::activeModalWidget());
            if (listMs < 0 && !list && QApplication::activeModalWidget() &&
                QApplication::activeModalWidget() != &window) {
                std::fprintf(stderr, "unexpected %s with %d studies\n",
                             QApplication::activeModalWidget()->metaObject()->className(), window.Data().studyCount());
                qobject_cast<QDialog*>(QApplication::activeModalWidget())->reject();
            }
            if (listMs < 0 && list && list->isVisible()) {
                listMs = Milliseconds(total);
                confirmedMs = listMs;
                list->findChild<QPushButton*>(QStringLiteral("ButtonContinue"))->click();
            }
        });
        watch->start(1);
        window.PrepareDownload();
        window.SetFileImage(std::vector<uint8_t>(raw));
        window.FormShow();
        window.show();
        SpinUntil(total, [&] { return listMs >= 0 && !window.isVisible(); });
        const double closedMs = Milliseconds(total);
        QElapsedTimer again;
        again.start();
        window.FormShow();
        window.show();
        SpinUntil(total, [&] { return status->text() == QStringLiteral("Done."); });
        watch->stop();
        const double shownMs = Milliseconds(total);
        std::printf(
            "as a download, run %d: header list shown after %.1f ms, closed %.1f ms after, data summary again after "
            "%.1f ms more; total %.1f ms (%d studies)%s\n",
            run, listMs, closedMs - confirmedMs, Milliseconds(again), shownMs, window.Data().studyCount(),
            shownMs < 500 ? "" : "  -- over the 0.5 s goal");
        window.done(QDialog::Rejected);
    }
    return 0;
}
