#include "header_editing.h"

#include "decoder.h"

#include <algorithm>

namespace corvanta {

ButtonTable TableFromHeader(const StudyHeader& header) {
    ButtonTable table;
    ResetButtonTable(table);
    const int n = std::min<int>(header.buttonCount, kMaxButtons);
    table.buttonCount = n;
    for (int s = 0; s <= n && s < static_cast<int>(header.sets.size()); ++s) {
        const auto& set = header.sets[static_cast<std::size_t>(s)];
        for (int b = 0; b < n && b < static_cast<int>(set.size()); ++b)
            table.buttons[s][b] = set[static_cast<std::size_t>(b)];
    }
    for (int a = 0; a < kApproachCount && a < static_cast<int>(header.approaches.size()); ++a)
        table.approaches[a] = header.approaches[static_cast<std::size_t>(a)];
    return table;
}

uint8_t ClampedVideoInterval(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) return 0;
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

void TidyHeaderSets(StudyHeader& header) {
    if (header.sets.empty()) return;
    auto& base = header.sets[0];
    for (ButtonRecord& record : base) {
        if (record.type == kButtonUndo) SetButtonName(record, QStringLiteral("Undo"));
        if (record.type == kButtonVideoInterval) SetButtonName(record, QStringLiteral("Video Interval"));
    }
    for (std::size_t s = 1; s < header.sets.size(); ++s) {
        const bool shiftInUse = s - 1 < base.size() && base[s - 1].enabled &&
                                (base[s - 1].type == kButtonShift || base[s - 1].type == kButtonShiftLock);
        auto& set = header.sets[s];
        for (std::size_t r = 0; r < set.size(); ++r)
            if (!shiftInUse || r == s - 1) set[r].enabled = 0;
    }
}

bool ApplyHeaderEdit(StudyHeader& header, const HeaderEditResult& edit, bool headerMode) {
    if (!HasCompleteSets(header) && !AllocateSets(header)) return false;
    if (header.approaches.size() != kApproachCount) AllocateApproaches(header);
    const int n = header.buttonCount;
    for (int s = 0; s <= n; ++s)
        for (int b = 0; b < n; ++b)
            header.sets[static_cast<std::size_t>(s)][static_cast<std::size_t>(b)] = edit.table.buttons[s][b];
    for (int a = 0; a < kApproachCount; ++a) header.approaches[static_cast<std::size_t>(a)] = edit.table.approaches[a];
    TidyHeaderSets(header);
    header.videoInterval = ClampedVideoInterval(edit.videoIntervalText);
    header.videoStart = edit.videoStart;
    header.videoMode = edit.videoPanelShown ? 1 : 0;
    if (headerMode) {
        SetHeaderLocation(header, edit.location);
        SetHeaderComments(header, edit.comments);
    }
    return true;
}

void ApplyHeaderToAllStudies(StudyList& studies, const StudyHeader& mainHeader) {
    for (STUDY_DATA& study : studies) TakeHeaderFields(study.header, mainHeader);
}

void ApplyHeaderList(UnitData& unit, StudyList& studies, const std::vector<HeaderListRow>& rows) {
    const std::size_t count = std::min(rows.size(), studies.size());
    for (std::size_t i = 0; i < count; ++i) {
        SetHeaderLocation(studies[i].header, rows[i].location);
        SetHeaderComments(studies[i].header, rows[i].comments);
    }
    if (count == 1) {
        TakeHeaderFields(unit.mainHeader, studies.front().header);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= unit.studyHeaders.size()) {
            StudyHeader added;
            CopyHeaderForStudy(studies[i].header, added);
            unit.studyHeaders.push_back(std::move(added));
        } else {
            TakeHeaderFields(unit.studyHeaders[i], studies[i].header);
        }
    }
    if (unit.studyHeaders.size() >= 2) unit.mainHeader.headerCount = static_cast<int32_t>(unit.studyHeaders.size());
}

std::vector<uint8_t> MergeMarksFromTicks(const std::vector<bool>& ticked) {
    std::vector<uint8_t> marks(ticked.size(), 0);
    for (std::size_t r = 0; r + 1 < ticked.size(); ++r)
        if (ticked[r] && ticked[r + 1]) marks[r] = 1;
    return marks;
}

MergePassResult MergePass(std::span<uint8_t> raw, UnitData& unit, const std::vector<uint8_t>& marks,
                          bool dataPointerOverrideActive) {
    MergePassResult result;
    result.clearSaved = !unit.fromFile;
    if (CompareFirmwareVersion(unit.unitInfo, 2, 0, 0) < 0) {
        result.oldUnit = true;
        result.messages.push_back(OldUnitMessage());
        return result;
    }
    const bool firmware304 = CompareFirmwareVersion(unit.unitInfo, 3, 0, 4) >= 0;
    const std::array<KeyMeaning, 32> table = KeyCodeTable(firmware304, unit.mainHeader.buttonCount);
    const uint8_t neutral = NeutralCode(firmware304);

    // Study k (counted from 1) is marked when marks[k - 1] is set.
    auto marked = [&](int k) {
        return k > 0 && static_cast<std::size_t>(k) <= marks.size() && marks[static_cast<std::size_t>(k) - 1];
    };
    auto neutralise = [&](uint8_t& headerByte) {
        NeutraliseRecord(headerByte, neutral);
        ++result.neutralised;
    };

    int k = 0;
    bool idle = true;
    int presses = 0;
    std::size_t offset = 0;
    while (offset + 2 <= raw.size()) {
        uint8_t& headerByte = raw[offset];
        const int length = RecordLength(headerByte);
        const KeyMeaning meaning = table[headerByte & 0x1F];
        bool stop = false;
        switch (meaning.action) {
            case KeyAction::Invalid:
                result.invalid = true;
                stop = true;
                break;
            case KeyAction::Run:
                if (marked(k)) neutralise(headerByte);
                ++k;
                idle = false;
                presses = 0;
                break;
            case KeyAction::Stop:
            case KeyAction::TimedOut:
            case KeyAction::SerialActivated:
                if (!idle) {
                    idle = true;
                    if (presses == 0)
                        --k;  // an empty study is no study
                    else if (marked(k))
                        neutralise(headerByte);
                }
                break;
            case KeyAction::KeyPress:
                if (idle) {
                    ++k;
                    idle = false;
                    presses = 0;
                }
                if (meaning.button == 0) {
                    result.invalid = true;
                    stop = true;
                }
                ++presses;
                break;
            case KeyAction::Ignored:
                break;
        }
        if (stop) break;
        offset += static_cast<std::size_t>(length);
    }

    if (result.invalid) {
        if (dataPointerOverrideActive) {
            const std::size_t pageSize = static_cast<std::size_t>(PageSize(unit.unitInfo.memorySizeCode));
            const std::size_t pages = std::min<std::size_t>(raw.size() / pageSize, 0xFFFF);
            unit.unitInfo.fullPages = static_cast<uint16_t>(pages);
            unit.unitInfo.lastPageBytes =
                static_cast<uint16_t>(std::min<std::size_t>(raw.size() - pages * pageSize, 0xFFFF));
            result.dataPointerMoved = true;
        } else {
            result.messages.push_back(InvalidDataMessage());
        }
    }
    return result;
}

}  // namespace corvanta
