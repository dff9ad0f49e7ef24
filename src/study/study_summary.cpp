#include "study_summary.h"

#include "windows1252.h"

namespace corvanta {

namespace {

QString number(int value, int width) { return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0')); }

}  // namespace

QString ButtonLabel(const StudyHeader& header, int recordIndex) {
    const ButtonRecord* record = BaseRecord(header, recordIndex + 1);
    if (!record) return {};
    QString name = ButtonName(*record);
    if (record->type == kButtonUndo || record->type == kButtonVideoInterval) return name;
    if (record->approach == 0 || record->approach > header.approaches.size()) return name;
    const QString approach = ApproachName(header.approaches[record->approach - 1u]);
    if (approach.isEmpty()) return name;
    return approach + u' ' + name;
}

SummaryGrid MakeSummaryGrid(const STUDY_DATA& study, int mainButtonCount) {
    SummaryGrid grid;
    for (int r = 0; r < kSummaryRows; ++r) {
        grid[r][0] = ButtonLabel(study.header, r);
        grid[r][1] = QString::asprintf("%i", study.buttonCounts[static_cast<std::size_t>(r)]);
        if (r < 5 || mainButtonCount == 18) {
            grid[r][2] = ButtonLabel(study.header, r + 9);
            grid[r][3] = QString::asprintf("%i", study.buttonCounts[static_cast<std::size_t>(r) + 9]);
        }
    }
    return grid;
}

QString SummaryModelText(const UnitInfo& unit, int mainButtonCount) {
    const QString model = FromWindows1252Field(unit.model, sizeof unit.model).trimmed();
    return mainButtonCount == 18 ? model + QStringLiteral("-18") : model;
}

QString SummaryTimeText(double dateTime) {
    const CalendarTime c = DecodeDateTime(dateTime);
    return number(c.hour, 2) + u':' + number(c.minute, 2) + u':' + number(c.second, 2);
}

QString SummaryDateText(double dateTime, int measure) {
    const CalendarTime c = DecodeDateTime(dateTime);
    if (measure != 0) return number(c.day, 2) + u'/' + number(c.month, 2) + u'/' + number(c.year, 4);
    return number(c.month, 2) + u'/' + number(c.day, 2) + u'/' + number(c.year, 4);
}

QString IsoDateTimeText(double dateTime) {
    const CalendarTime c = DecodeDateTime(dateTime);
    return number(c.year, 4) + u'-' + number(c.month, 2) + u'-' + number(c.day, 2) + u' ' + number(c.hour, 2) + u':' +
           number(c.minute, 2) + u':' + number(c.second, 2);
}

bool HasEnabledBaseRecord(const StudyHeader& header) {
    if (header.sets.empty()) return false;
    for (const ButtonRecord& record : header.sets[0])
        if (record.enabled != 0) return true;
    return false;
}

QString SummaryCopyText(const SummaryGrid& grid, const std::vector<std::pair<int, int>>& cells) {
    std::array<std::array<bool, kSummaryColumns / 2>, kSummaryRows> chosen{};
    for (const auto& [row, column] : cells)
        if (row >= 0 && row < kSummaryRows && column >= 0 && column < kSummaryColumns) chosen[row][column / 2] = true;
    const bool all = cells.empty();
    QString text;
    for (std::size_t pair = 0; pair < kSummaryColumns / 2; ++pair)
        for (int row = 0; row < kSummaryRows; ++row) {
            const QString& label = grid[row][pair * 2];
            const QString& count = grid[row][pair * 2 + 1];
            if (!(all || chosen[row][pair]) || (label.isEmpty() && count.isEmpty())) continue;
            text += label + QLatin1Char('\t') + count + QLatin1Char('\n');
        }
    return text;
}

}  // namespace corvanta
