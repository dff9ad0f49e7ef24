#pragma once
// The export and report requests, built once from what the user chose: the data selection
// dialog's values as typed, or what `corvanta-cli export` and `report` read from their options
// into the same choices. The choices are checked by one set of rules and ranges
// (CheckDataSelection, the OptionRange table), so that the window and the command line accept
// the same values and make the same request of them.

#include "data_selection.h"
#include "export.h"
#include "report.h"
#include "settings.h"
#include "status.h"

#include <QLocale>
#include <QString>

#include <array>

namespace corvanta {

// The export request of `choices` (no file name yet) for `measure`, in `locale`; or, when the
// choices break a rule, the failure with the dialog's message for it.
StatusOr<ExportRequest> ExportRequestFrom(const DataSelectionChoices& choices, int measure, const QLocale& locale);

// The report options as the dialog shows them (or the command line sets them).
struct ReportOptionChoices {
    ReportOptions ticked;                        // the boxes as ticked; SubtotalInterval is read from subtotalText
    QString subtotalText = QStringLiteral("4");  // the number after "Subtotal every"
    bool summaryTicked = false;                  // "Print intersection summary"
    QString intervalText = QStringLiteral("15");
    DataTypeSet dataTypePresent;  // the data types among the study's columns (ColumnCandidates)
};

// The run options of `choices` by the dialog's rules (ReportRunOptionsFor), or the failure that
// names the first value out of its range: the interval (IntervalRange of a report), the number
// after a ticked "Subtotal every", the column width and the PHF decimals.
StatusOr<ReportRunOptions> ReportOptionsFrom(const ReportOptionChoices& choices);

// The report request of a selection and the report options, with the header texts `texts`.
StatusOr<ReportRequest> ReportRequestFrom(const DataSelectionChoices& selection, const ReportOptionChoices& options,
                                          int measure, const QLocale& locale, const ReportTexts& texts);

}  // namespace corvanta
