#include "data_selection.h"

#include "number_format.h"
#include "utdf_lanes_export.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <limits>

namespace corvanta {

namespace {

// A study that seems to run for decades (a broken clock) still gets a list the dialog can hold.
constexpr qint64 kMaxDateListDays = 10000;

// A whole number typed into an edit; `emptyValue` for blank text, none for anything else.
std::optional<int> WholeNumber(const QString& text, std::optional<int> emptyValue = std::nullopt) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return emptyValue;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString ShortDateText(const QDate& date, bool dayFirst) {
    return date.toString(dayFirst ? QStringLiteral("dd/MM/yy") : QStringLiteral("MM/dd/yy"));
}

bool UsesInterval(const DataSelectionChoices& c) {
    return c.mode == SelectionMode::Print || c.type == ExportType::Pdf || c.type == ExportType::CsvStandard ||
           c.type == ExportType::CsvVariation1 || c.type == ExportType::PeakPeriods;
}
bool UsesStartStop(const DataSelectionChoices& c) {
    return c.mode == SelectionMode::Print || c.type != ExportType::CsvTimestamps;
}

QString MinuteText(const QDateTime& at) { return at.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

}  // namespace

int MaxIntervalMinutes(SelectionMode mode, ExportType type) {
    return mode == SelectionMode::Print || type == ExportType::Pdf || type == ExportType::PeakPeriods
               ? kMaxReportIntervalMinutes
               : kMaxExportIntervalMinutes;
}

OptionRange IntervalRange(SelectionMode mode, ExportType type) {
    return {"--interval", "interval", kMinIntervalMinutes, MaxIntervalMinutes(mode, type), "minutes", nullptr};
}
OptionRange SubtotalRange() {
    return {"--subtotal",
            "subtotal",
            0,
            std::numeric_limits<int>::max(),
            nullptr,
            "a whole number of intervals (0 for none)"};
}
OptionRange ColumnWidthRange() {
    return {"--column-width", "column width", kMinColumnWidth, kMaxColumnWidth, "pixels", nullptr};
}
OptionRange PhfDecimalsRange() { return {"--phf-decimals", "number of PHF decimals", 1, 3, nullptr, "1, 2 or 3"}; }

std::optional<int> ValueInRange(const OptionRange& range, const QString& text) {
    const std::optional<int> value = WholeNumber(text);
    if (!value || *value < range.least || *value > range.most) return std::nullopt;
    return value;
}

QString OutOfRangeText(const OptionRange& range, const QString& text) {
    const QString must = range.unit ? QStringLiteral("a whole number of %1 from %2 to %3")
                                          .arg(QLatin1String(range.unit))
                                          .arg(range.least)
                                          .arg(range.most)
                                    : QLatin1String(range.wording);
    return QStringLiteral("\"%1\" is not %2").arg(text, must);
}

QString OptionOutOfRangeMessage(const OptionRange& range, const QString& text) {
    return QLatin1String(range.flag) + u' ' + OutOfRangeText(range, text);
}

QString DialogOutOfRangeMessage(const OptionRange& range, const QString& text) {
    return QStringLiteral("The %1 %2.").arg(QLatin1String(range.name), OutOfRangeText(range, text));
}

QString StopMinuteNote() {
    return QStringLiteral("The stop minute counts whole: a stop of 18:59 takes presses up to 18:59:59.");
}

QDateTime SelectionDateTime(const SelectionPoint& point) {
    return QDateTime(point.date, QTime(0, 0)).addSecs(qint64{point.hour} * 3600 + qint64{point.minute} * 60);
}

SpanFault CheckSelectionSpan(const QDateTime& from, const QDateTime& to, const QDateTime& studyStart,
                             const QDateTime& studyStop) {
    if (to < from) return SpanFault::Reversed;
    const QDateTime first = std::min(studyStart, studyStop);
    const QDateTime last = std::max(studyStart, studyStop);
    if (from > last) return SpanFault::AfterStudy;
    if (to < first) return SpanFault::BeforeStudy;
    if (from < first.addDays(-kSelectionMarginDays)) return SpanFault::StartsTooEarly;
    if (to > last.addDays(kSelectionMarginDays)) return SpanFault::StopsTooLate;
    return SpanFault::None;
}

SelectionLayout LayoutFor(SelectionMode mode, ExportType type) {
    SelectionLayout layout;
    if (mode == SelectionMode::Print) {
        layout.reportOptionsShown = true;
        return layout;
    }
    layout.exportTypeShown = true;
    switch (type) {
        case ExportType::CsvStandard:
        case ExportType::CsvVariation1:
            layout.csvOptionsShown = true;
            layout.csvOptionsEnabled = true;
            layout.narrow = true;
            break;
        case ExportType::CsvTimestamps:
            layout.startStopShown = false;
            layout.csvOptionsShown = true;
            layout.columnsAndIntervalEnabled = false;
            layout.narrow = true;
            break;
        case ExportType::Pdf:
            layout.reportOptionsShown = true;
            break;
        case ExportType::PeakPeriods:
            layout.narrow = true;
            break;
        case ExportType::Utdf:
            layout.utdfOptionsShown = true;
            layout.columnsAndIntervalEnabled = false;
            layout.narrow = true;
            break;
        case ExportType::UtdfLanes:
            layout.utdfOptionsShown = true;
            layout.utdfVolumeOptionsEnabled = false;
            layout.peakPeriodShown = true;
            layout.columnsAndIntervalEnabled = false;
            layout.narrow = true;
            break;
    }
    return layout;
}

QString PeakHourFactorHint() {
    return QStringLiteral(
        "The report interval must evenly divide into 60, and be less than 60, in order to generate a PHF.");
}

QString PeakHourHint() {
    return QStringLiteral("The report interval must evenly divide into 60 in order to generate a Peak Hour.");
}

int IntervalRuleValue(const QString& intervalText) { return WholeNumber(intervalText, 0).value_or(0); }

PeakRules PeakRulesFor(const QString& intervalText, bool peakHourTicked) {
    const int i = IntervalRuleValue(intervalText);
    PeakRules rules;
    if (i <= 0 || i > 60 || 60 % i != 0) {
        rules.peakHour = {false, PeakHourHint()};
        rules.peakHourFactor = {false, PeakHourFactorHint()};
    } else if (i == 60) {
        rules.peakHourFactor = {false, PeakHourFactorHint()};
    } else {
        rules.peakHourFactor.enabled = peakHourTicked;
    }
    return rules;
}

bool ColumnWidthAccepted(int pixels) { return pixels >= kMinColumnWidth && pixels <= kMaxColumnWidth; }

QString ColumnWidthHint(int pixels) { return QStringLiteral("%1 pixels").arg(pixels); }

DataSelectionProposal ProposeDataSelection(const StudySource& source, int measure) {
    const bool dayFirst = measure != 0;
    const ExportRequest proposed = ProposeExportRequest(source, ExportOptions{}, measure);
    DataSelectionProposal p;
    const double start = StudyStartDateTime(source.study, source.unit);
    const double stop = StudyStopDateTime(source.study, source.unit);
    // On screen with the seconds: a study that starts at 07:00:37 does not read as 07:00.
    p.studyStartText = DateText(start, dayFirst, true) + u' ' + TimeText(start, true);
    p.studyStopText = DateText(stop, dayFirst, true) + u' ' + TimeText(stop, true);

    const QDate first = proposed.from.date;
    const QDate last = proposed.to.date;
    const qint64 days = first.isValid() && last.isValid() ? first.daysTo(last) : 0;
    for (qint64 d = 0; d <= std::min(days, kMaxDateListDays); ++d) {
        p.dates.push_back(first.addDays(d));
        p.dateTexts << ShortDateText(p.dates.back(), dayFirst);
    }
    p.startDateIndex = 0;
    p.stopDateIndex = static_cast<int>(p.dates.size()) - 1;
    p.startHour = proposed.from.hour;
    p.startMinute = proposed.from.minute;
    p.stopHour = proposed.to.hour;
    p.stopMinute = proposed.to.minute;
    p.nodeNumber = proposed.nodeNumber;
    p.columns = ListColumnCandidates(source.study.header);
    p.studyStart = SelectionDateTime(proposed.from);
    p.studyStop = SelectionDateTime(proposed.to);
    return p;
}

std::optional<SelectionProblem> CheckDataSelection(const DataSelectionChoices& c) {
    if (!WholeNumber(c.adjustmentText, 0))
        return SelectionProblem{
            QStringLiteral("The adjustment \"%1\" is not a whole number of minutes (a negative number adjusts "
                           "backwards).")
                .arg(c.adjustmentText),
            QStringLiteral("EditAdjustmentMinutes")};
    if (!AdjustmentAllowed(*WholeNumber(c.adjustmentText, 0)))
        return SelectionProblem{QStringLiteral("The adjustment \"%1\" is more than a year (%2 minutes) either way.")
                                    .arg(c.adjustmentText)
                                    .arg(kMaxAdjustmentMinutes),
                                QStringLiteral("EditAdjustmentMinutes")};

    if (UsesInterval(c)) {
        const OptionRange range = IntervalRange(c.mode, c.type);
        if (!ValueInRange(range, c.intervalText))
            return SelectionProblem{DialogOutOfRangeMessage(range, c.intervalText),
                                    QStringLiteral("EditReportInterval")};
    }

    if (UsesStartStop(c)) {
        struct Field {
            const QString& text;
            int limit;
            const char* what;
            const char* control;
        };
        const Field fields[] = {
            {c.startHourText, 23, "start hour", "EditStartHour"},
            {c.startMinuteText, 59, "start minute", "EditStartMinute"},
            {c.stopHourText, 23, "stop hour", "EditStopHour"},
            {c.stopMinuteText, 59, "stop minute", "EditStopMinute"},
        };
        for (const Field& f : fields) {
            const std::optional<int> value = WholeNumber(f.text);
            if (!value || *value < 0 || *value > f.limit)
                return SelectionProblem{QStringLiteral("The %1 \"%2\" is not a whole number from 0 to %3.")
                                            .arg(QLatin1String(f.what), f.text)
                                            .arg(f.limit),
                                        QString::fromLatin1(f.control)};
        }
        if (!c.startDate.isValid())
            return SelectionProblem{QStringLiteral("Choose the start date."), QStringLiteral("ComboBoxStartDate")};
        if (!c.stopDate.isValid())
            return SelectionProblem{QStringLiteral("Choose the stop date."), QStringLiteral("ComboBoxStopDate")};
        const QDateTime from(c.startDate, QTime(*WholeNumber(c.startHourText), *WholeNumber(c.startMinuteText)));
        const QDateTime to(c.stopDate, QTime(*WholeNumber(c.stopHourText), *WholeNumber(c.stopMinuteText)));
        if (to < from)
            return SelectionProblem{QStringLiteral("The stop (%1) is before the start (%2).")
                                        .arg(to.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                             from.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                                    QStringLiteral("EditStopHour")};
        if (c.studyStart.isValid() && c.studyStop.isValid()) {
            const QString study = QStringLiteral("%1 to %2").arg(MinuteText(c.studyStart), MinuteText(c.studyStop));
            switch (CheckSelectionSpan(from, to, c.studyStart, c.studyStop)) {
                case SpanFault::None:
                case SpanFault::Reversed:
                    break;
                case SpanFault::AfterStudy:
                    return SelectionProblem{QStringLiteral("The start (%1) is after the end of the study (%2).")
                                                .arg(MinuteText(from), study),
                                            QStringLiteral("EditStartHour")};
                case SpanFault::BeforeStudy:
                    return SelectionProblem{QStringLiteral("The stop (%1) is before the beginning of the study (%2).")
                                                .arg(MinuteText(to), study),
                                            QStringLiteral("EditStopHour")};
                case SpanFault::StartsTooEarly:
                    return SelectionProblem{QStringLiteral("The start (%1) is more than a day before the study (%2).")
                                                .arg(MinuteText(from), study),
                                            QStringLiteral("EditStartHour")};
                case SpanFault::StopsTooLate:
                    return SelectionProblem{QStringLiteral("The stop (%1) is more than a day after the study (%2).")
                                                .arg(MinuteText(to), study),
                                            QStringLiteral("EditStopHour")};
            }
        }
    }

    const bool usesColumns = UsesInterval(c);
    if (usesColumns && std::none_of(c.columns.begin(), c.columns.end(), [](const ColumnItem& i) { return i.ticked; }))
        return SelectionProblem{QStringLiteral("Tick at least one column."), QStringLiteral("CheckListBoxColumns")};

    const bool isReport = c.mode == SelectionMode::Print || c.type == ExportType::Pdf;
    if (isReport && c.subtotalsTicked && !ValueInRange(SubtotalRange(), c.subtotalText))
        return SelectionProblem{DialogOutOfRangeMessage(SubtotalRange(), c.subtotalText),
                                QStringLiteral("EditSubtotalInterval")};

    const bool isUtdf = c.type == ExportType::Utdf || c.type == ExportType::UtdfLanes;
    if (c.mode == SelectionMode::Export && isUtdf) {
        const std::optional<int> node = WholeNumber(c.nodeText, 0);
        if (!node || !NodeNumberAllowed(*node))
            return SelectionProblem{
                QStringLiteral("The Synchro node number \"%1\" is not a whole number of 0 or more.").arg(c.nodeText),
                QStringLiteral("EditSynchroNode")};
    }
    if (c.mode == SelectionMode::Export && c.type == ExportType::UtdfLanes) {
        const StatusOr<PeakPeriod> period = FindPeakPeriod(
            c.peakPeriods.isEmpty() ? DefaultPeakPeriods() : PeakPeriodsOrDefault(c.peakPeriods), c.peakPeriodName);
        if (!period.ok()) return SelectionProblem{period.message(), QStringLiteral("ComboBoxPeakPeriod")};
    }
    return std::nullopt;
}

int IntervalMinutesOf(const QString& intervalText) { return IntervalFromText(intervalText); }

ExportRequest ExportRequestOf(const DataSelectionChoices& c, int measure, const QLocale& locale) {
    ExportRequest request;
    request.type = c.type;
    request.intervalMinutes = IntervalMinutesOf(c.intervalText);
    request.from = {c.startDate, WholeNumber(c.startHourText, 0).value_or(0),
                    WholeNumber(c.startMinuteText, 0).value_or(0)};
    request.to = {c.stopDate, WholeNumber(c.stopHourText, 0).value_or(0), WholeNumber(c.stopMinuteText, 0).value_or(0)};
    request.adjustmentMinutes = WholeNumber(c.adjustmentText, 0).value_or(0);
    request.includeTotals = c.includeTotals;
    request.splitShifted = c.splitShifted;
    request.nodeNumber = WholeNumber(c.nodeText, 0).value_or(0);
    request.utdfIntervalMinutes = c.utdfIntervalIndex == 0 ? 15 : 60;
    request.utdfAllClasses = c.utdfAllClasses;
    if (!c.peakPeriods.isEmpty()) request.peakPeriods = c.peakPeriods;
    request.peakPeriodName = c.peakPeriodName.trimmed();
    request.measure = measure;
    request.columns = c.columns;
    request.locale = locale;
    return request;
}

}  // namespace corvanta
