#pragma once
// Fixtures of the data summary window tests: unit data and raw images made by the virtual unit
// from tally scripts, study data files written from them, and what a script says each study
// holds (counted from the script's own events, not by the decoder).

#include "decoder.h"
#include "message_presenter.h"
#include "settings.h"
#include "study_data.h"
#include "study_document.h"
#include "study_file.h"
#include "tally_script.h"
#include "virtual_unit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace corvanta::testing {

// Records every message shown and answers questions from a queue (No when it is empty).
struct MessageRecorder {
    std::vector<StudyMessage> shown;
    std::deque<QMessageBox::StandardButton> answers;
    std::function<void()> whileShowing;

    MessageFunction Function() {
        return [this](QWidget*, const StudyMessage& message) {
            shown.push_back(message);
            if (whileShowing) whileShowing();
            if (message.buttons == MessageButtons::Ok) return QMessageBox::Ok;
            if (answers.empty()) return QMessageBox::No;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
    int Count(const QString& title) const {
        int n = 0;
        for (const StudyMessage& m : shown) n += m.title == title ? 1 : 0;
        return n;
    }
};

// The built-in default layout: Right, Thru, Left on Southbound, Westbound, Northbound, Eastbound,
// "Peds" and "Bicycle" on 13 and 14, "Peds" of each approach on 15 to 18.
inline ButtonTable DefaultTable() { return BuiltInButtonTable(); }

// A download as the program holds it: the unit as its status reads, headers prepared from the
// default layout, and the unit's recorded bytes.
struct Download {
    UnitData unit;
    std::vector<uint8_t> raw;
};

// The unit information of a virtual unit.
inline UnitInfo UnitInfoOf(const sim::VirtualUnit& unit, const char* serial = "QL24-01873") {
    const sim::UnitStatus status = unit.CurrentStatus();
    UnitInfo info;
    std::snprintf(info.model, sizeof info.model, "%-16s", status.model.c_str());
    std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%s", status.firmwareVersion.c_str());
    std::snprintf(info.serialNumber, sizeof info.serialNumber, "%s", serial);
    std::snprintf(info.unitId, sizeof info.unitId, "%s", "Main St & 5th Ave");
    info.startSecond = static_cast<uint8_t>(status.startTime.time().second());
    info.startMinute = static_cast<uint8_t>(status.startTime.time().minute());
    info.startHour = static_cast<uint8_t>(status.startTime.time().hour());
    info.startDay = static_cast<uint8_t>(status.startTime.date().day());
    info.startMonth = static_cast<uint8_t>(status.startTime.date().month());
    info.startYear = static_cast<uint8_t>(status.startTime.date().year() % 100);
    info.fullPages = static_cast<uint16_t>(status.fullPages);
    info.lastPageBytes = static_cast<uint16_t>(status.lastPageBytes);
    info.memorySizeCode = static_cast<uint8_t>(status.memorySizeCode);
    info.buttonCount = static_cast<uint8_t>(status.buttonCount);
    return info;
}

// The download of a unit that recorded `script` (the sample studies when empty).
inline Download MakeDownload(const QString& script = {}, sim::UnitOptions options = {}) {
    sim::VirtualUnit unit(options);
    if (script.isEmpty()) {
        unit.LoadSampleStudies();
    } else {
        const Status loaded = unit.LoadScript(script);
        if (!loaded.ok()) ADD_FAILURE() << loaded.message().toStdString();
    }
    Download d;
    d.unit.unitInfo = UnitInfoOf(unit);
    PrepareDownloadHeaders(d.unit, DefaultTable(), 15, EncodeDateTime(2026, 10, 13, 12, 0));
    const QByteArray bytes = unit.ExpectedRawImage();
    d.raw.assign(bytes.begin(), bytes.end());
    return d;
}

// Writes a download as a study data file, with the locations given to its studies (per-study
// headers when there are two or more locations). Returns the file's path.
inline QString WriteDownload(const QString& path, Download d, const QStringList& locations = {}) {
    if (locations.size() >= 2) {
        for (const QString& location : locations) {
            StudyHeader header;
            CopyHeaderForStudy(d.unit.mainHeader, header);
            SetHeaderLocation(header, location);
            d.unit.studyHeaders.push_back(std::move(header));
        }
        d.unit.mainHeader.headerCount = static_cast<int32_t>(locations.size());
    } else if (locations.size() == 1) {
        SetHeaderLocation(d.unit.mainHeader, locations.first());
    }
    const Status written = WriteDownloadFile(path, d.unit, d.raw, locations.size() >= 2);
    if (!written.ok()) ADD_FAILURE() << written.message().toStdString();
    return path;
}

// What a script says about each study: the presses per button and the times of its first and
// last records (Run/first press and Stop), as wall-clock times.
struct ExpectedStudy {
    std::array<int, 18> counts = {};
    QDateTime start;
    QDateTime stop;
};
inline std::vector<ExpectedStudy> ExpectedStudies(const QString& script) {
    const StatusOr<sim::TallyScript> read = sim::ParseTallyScript(script);
    if (!read.ok()) ADD_FAILURE() << read.message().toStdString();
    const sim::TallyScript parsed = read.ok() ? *read : sim::TallyScript{};
    std::vector<ExpectedStudy> studies;
    bool open = false;
    for (const sim::ScriptEvent& e : parsed.events) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(e.msecs, Qt::UTC);
        switch (e.kind) {
            case sim::RecordKind::Run:
                studies.push_back({});
                studies.back().start = at;
                open = true;
                break;
            case sim::RecordKind::Stop:
                if (open) studies.back().stop = at;
                open = false;
                break;
            case sim::RecordKind::Press:
                if (!open) {
                    studies.push_back({});
                    studies.back().start = at;
                    open = true;
                }
                ++studies.back().counts[static_cast<std::size_t>(e.button - 1)];
                studies.back().stop = at;
                break;
            default:
                break;
        }
    }
    return studies;
}

// Two studies on one day (start 06:41:00, so that every stamp falls on a whole second of the
// clock), buttons 1, 2, 13 and 18 in the first, 4 and 14 in the second.
inline QString TwoStudyScript() {
    return QStringLiteral(
        "start 2026-10-13 06:41:00\n"
        "firmware V3.08\n"
        "buttons 18\n"
        "run 07:00:00\n"
        "press 07:00:05 1 x3\n"
        "press 07:01:00 2 x5\n"
        "press 07:02:00 13 x2\n"
        "press 07:03:00 18 x4\n"
        "stop 08:59:30\n"
        "run 16:00:00\n"
        "press 16:00:10 4 x7 every 3s\n"
        "press 16:10:00 14 x1\n"
        "stop 17:45:00\n");
}

// Three studies of one to three buttons each.
inline QString ThreeStudyScript() {
    return QStringLiteral(
        "start 2026-10-13 06:00:00\n"
        "firmware V3.08\n"
        "buttons 18\n"
        "run 07:00:00\n"
        "press 07:00:05 1 x3\n"
        "stop 07:30:00\n"
        "run 08:00:00\n"
        "press 08:00:05 2 x4\n"
        "press 08:05:00 5 x2\n"
        "stop 08:30:00\n"
        "run 09:00:00\n"
        "press 09:00:05 7 x5\n"
        "stop 09:30:00\n");
}

// Settings whose folders lie in `dir`.
inline Settings TempSettings(const QTemporaryDir& dir) {
    Settings settings;
    settings.DataDir = dir.filePath(QStringLiteral("data"));
    settings.RawDataDir = dir.filePath(QStringLiteral("data/raw_data"));
    QDir().mkpath(settings.DataDir);
    QDir().mkpath(settings.RawDataDir);
    return settings;
}

}  // namespace corvanta::testing
