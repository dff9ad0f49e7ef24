#include "utdf_lanes_export.h"

#include "csv_writer.h"
#include "number_format.h"
#include "utdf_export.h"

#include <QStringList>

#include <cmath>
#include <functional>
#include <optional>

namespace corvanta {

namespace {

// One record's field of a movement: none leaves it empty.
using MovementField = std::function<std::optional<QString>(const ApproachResult&, Turn)>;

void WriteRecord(CsvWriter& out, const char* name, int nodeNumber, const PeriodResult& period,
                 const MovementField& field) {
    out.Text(QLatin1String(name)).Number(nodeNumber);
    for (const ApproachResult& approach : period.approaches)
        for (int t = 0; t < kTurns; ++t) {
            const std::optional<QString> text = field(approach, static_cast<Turn>(t));
            if (text)
                out.Text(*text);
            else
                out.Empty();
        }
    out.Empty(2).EndRow();  // PED, HOLD
}

const MovementResult& MovementOf(const ApproachResult& approach, Turn turn) {
    return approach.movements[static_cast<std::size_t>(turn)];
}

bool Counted(const ApproachResult& approach, Turn turn) { return MovementOf(approach, turn).button != 0; }

}  // namespace

StatusOr<PeakPeriod> FindPeakPeriod(const PeakPeriodList& periods, const QString& name) {
    QStringList known;
    for (const PeakPeriod& period : periods) {
        if (period.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return period;
        known << period.name;
    }
    return Status(StatusCode::kInvalid, QStringLiteral("There is no peak period \"%1\"; the peak periods are %2.")
                                            .arg(name, known.join(QStringLiteral(", "))));
}

QByteArray UtdfLanesBytes(const PeakPeriodSummary& summary, const PeriodResult& period, int nodeNumber) {
    CsvWriter out(kUtdfCsvFormat);
    out.Text(QStringLiteral("[Lanes]")).EndRow();
    out.Text(QStringLiteral("Lane Group Data")).EndRow();
    for (const char* title : {"RECORDNAME", "INTID"}) out.Text(QLatin1String(title));
    for (const char* field : kUtdfFieldNames) out.Text(QLatin1String(field));
    out.Text(QStringLiteral("PED")).Text(QStringLiteral("HOLD")).EndRow();

    const auto number = [](int32_t n) { return std::optional<QString>(QString::number(n)); };
    WriteRecord(out, "Volume", nodeNumber, period, [&](const ApproachResult& a, Turn t) -> std::optional<QString> {
        if (!Counted(a, t)) return std::nullopt;
        return number(MovementOf(a, t).volume);
    });
    WriteRecord(out, "Peds", nodeNumber, period, [&](const ApproachResult& a, Turn t) -> std::optional<QString> {
        if (t == Turn::Through || !Counted(a, t)) return std::nullopt;
        const LegResult& leg = period.legs[static_cast<std::size_t>(ExitLeg(a.direction, t))];
        if (!leg.pedestriansCounted) return std::nullopt;
        return number(leg.pedestrians);
    });
    WriteRecord(out, "Bicycles", nodeNumber, period, [&](const ApproachResult& a, Turn t) -> std::optional<QString> {
        if (t != Turn::Right || !Counted(a, t) || !a.bicyclesCounted) return std::nullopt;
        return number(a.bicycles);
    });
    // A PHF or share of no volume is no figure: the model keeps its own default.
    WriteRecord(out, "PHF", nodeNumber, period, [&](const ApproachResult& a, Turn t) -> std::optional<QString> {
        const MovementResult& m = MovementOf(a, t);
        if (!Counted(a, t) || m.volume <= 0) return std::nullopt;
        return PhfText(m.phf, m.volume, QStringLiteral("."));
    });
    WriteRecord(out, "HeavyVehicles", nodeNumber, period,
                [&](const ApproachResult& a, Turn t) -> std::optional<QString> {
                    const MovementResult& m = MovementOf(a, t);
                    if (!summary.heavyCounted || !Counted(a, t) || m.volume <= 0) return std::nullopt;
                    return QString::number(static_cast<int>(std::lround(m.hvPercent)));
                });
    return out.Take();
}

StatusOr<QByteArray> UtdfLanesOfSelection(const StudySource& source, const ExportRequest& request) {
    const StatusOr<PeakPeriodList> periods = ParsePeakPeriods(request.peakPeriods);
    if (!periods.ok()) return periods.status();
    const StatusOr<PeakPeriod> period = FindPeakPeriod(*periods, request.peakPeriodName);
    if (!period.ok()) return period.status();
    // Every class, pedestrians and bicycles count, whatever the column list holds; the peaks are
    // found on 15-minute counts as everywhere else.
    ExportRequest selection = request;
    selection.intervalMinutes = kPeakIntervalMinutes;
    selection.columns = ListColumnCandidates(source.study.header).items;
    for (ColumnItem& item : selection.columns) item.ticked = true;
    const StatusOr<PeakPeriodSummary> summary = PeakPeriodsOfSelection(source, selection, {*period});
    if (!summary.ok()) return summary.status();
    const PeriodResult& result = summary->periods.front();
    if (!result.covered)
        return Status(StatusCode::kInvalid,
                      QStringLiteral("The selection holds no whole hour of counts in the peak period %1.")
                          .arg(PeakPeriodsText({*period})));
    return UtdfLanesBytes(*summary, result, request.nodeNumber);
}

}  // namespace corvanta
