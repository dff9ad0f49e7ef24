#include "request_flow.h"

namespace corvanta {

StatusOr<ExportRequest> ExportRequestFrom(const DataSelectionChoices& choices, int measure, const QLocale& locale) {
    if (const std::optional<SelectionProblem> problem = CheckDataSelection(choices))
        return Status(StatusCode::kInvalid, problem->message);
    return ExportRequestOf(choices, measure, locale);
}

StatusOr<ReportRunOptions> ReportOptionsFrom(const ReportOptionChoices& choices) {
    const OptionRange interval = IntervalRange(SelectionMode::Print, ExportType::Pdf);
    if (!ValueInRange(interval, choices.intervalText))
        return Status(StatusCode::kInvalid, DialogOutOfRangeMessage(interval, choices.intervalText));
    ReportOptions ticked = choices.ticked;
    if (ticked.Subtotals) {
        const std::optional<int> every = ValueInRange(SubtotalRange(), choices.subtotalText);
        if (!every) return Status(StatusCode::kInvalid, DialogOutOfRangeMessage(SubtotalRange(), choices.subtotalText));
        ticked.SubtotalInterval = *every;
    }
    // The dialog's controls cannot hold other values; a stored or scripted one is refused, not clamped.
    if (!ValueInRange(ColumnWidthRange(), QString::number(ticked.ColumnWidth)))
        return Status(StatusCode::kInvalid,
                      DialogOutOfRangeMessage(ColumnWidthRange(), QString::number(ticked.ColumnWidth)));
    if (!ValueInRange(PhfDecimalsRange(), QString::number(ticked.PhfDecimals)))
        return Status(StatusCode::kInvalid,
                      DialogOutOfRangeMessage(PhfDecimalsRange(), QString::number(ticked.PhfDecimals)));
    return ReportRunOptionsFor(ticked, choices.summaryTicked, choices.intervalText, choices.dataTypePresent);
}

StatusOr<ReportRequest> ReportRequestFrom(const DataSelectionChoices& selection, const ReportOptionChoices& options,
                                          int measure, const QLocale& locale, const ReportTexts& texts) {
    StatusOr<ExportRequest> chosen = ExportRequestFrom(selection, measure, locale);
    if (!chosen.ok()) return chosen.status();
    StatusOr<ReportRunOptions> run = ReportOptionsFrom(options);
    if (!run.ok()) return run.status();
    ReportRequest request;
    request.selection = std::move(chosen).value();
    request.options = std::move(run).value();
    request.texts = texts;
    return request;
}

}  // namespace corvanta
