// The list of peak periods: the defaults, reading and writing "NAME=HH:MM-HH:MM" items, and what
// makes a list unusable.

#include "peak_periods.h"

#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace corvanta {

namespace {

constexpr int kDayMinutes = 1440;

QString ClockText(int minute) {
    return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0'));
}

// "HH:MM" as minutes after midnight; "24:00" only when `end`.
std::optional<int> ReadClock(const QString& text, bool end) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (minute > 59) return std::nullopt;
    if (hour == 24 && minute == 0 && end) return kDayMinutes;
    if (hour > 23) return std::nullopt;
    return hour * 60 + minute;
}

}  // namespace

Status CheckPeriodList(const PeakPeriodList& periods) {
    const auto refuse = [](const QString& why) { return Status(StatusCode::kInvalid, why); };
    if (periods.empty()) return refuse(QStringLiteral("No peak period is given."));
    QSet<QString> names;
    for (const PeakPeriod& p : periods) {
        if (p.name.trimmed().isEmpty()) return refuse(QStringLiteral("A peak period has no name."));
        if (p.fromMinute < 0 || p.toMinute > kDayMinutes || p.fromMinute >= p.toMinute)
            return refuse(QStringLiteral("Peak period \"%1\" must end after it starts, within one day.").arg(p.name));
        const QString key = p.name.trimmed().toCaseFolded();
        if (names.contains(key)) return refuse(QStringLiteral("Peak period \"%1\" is named twice.").arg(p.name));
        names.insert(key);
    }
    for (std::size_t i = 0; i < periods.size(); ++i)
        for (std::size_t j = i + 1; j < periods.size(); ++j) {
            const PeakPeriod& a = periods[i];
            const PeakPeriod& b = periods[j];
            if (a.fromMinute < b.toMinute && b.fromMinute < a.toMinute)
                return refuse(QStringLiteral("Peak periods \"%1\" and \"%2\" overlap.").arg(a.name, b.name));
        }
    return Status::Ok();
}

PeakPeriodList DefaultPeakPeriods() {
    return {{QStringLiteral("AM"), 6 * 60, 10 * 60},
            {QStringLiteral("Midday"), 10 * 60, 15 * 60},
            {QStringLiteral("PM"), 15 * 60, 19 * 60}};
}

StatusOr<PeakPeriodList> ParsePeakPeriods(const QString& text) {
    PeakPeriodList periods;
    const QStringList items = text.split(u',');
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty() && items.size() == 1) break;
        const auto bad = [&](const QString& why) {
            return Status(StatusCode::kInvalid,
                          QStringLiteral("Peak period \"%1\" %2 (write NAME=HH:MM-HH:MM).").arg(item, why));
        };
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) return bad(QStringLiteral("has no \"=\""));
        const QString name = item.left(eq).trimmed();
        if (name.isEmpty()) return bad(QStringLiteral("has no name"));
        const QStringList times = item.mid(eq + 1).split(u'-');
        if (times.size() != 2) return bad(QStringLiteral("is not a start and an end"));
        const std::optional<int> from = ReadClock(times[0], false);
        const std::optional<int> to = ReadClock(times[1], true);
        if (!from || !to) return bad(QStringLiteral("has a time that is not HH:MM of a day"));
        if (*to <= *from) return bad(QStringLiteral("does not end after it starts"));
        periods.push_back({name, *from, *to});
    }
    if (Status usable = CheckPeriodList(periods); !usable.ok()) return usable;
    return periods;
}

PeakPeriodList PeakPeriodsOrDefault(const QString& stored) {
    StatusOr<PeakPeriodList> periods = ParsePeakPeriods(stored);
    return periods.ok() ? std::move(periods).value() : DefaultPeakPeriods();
}

QString PeakPeriodsText(const PeakPeriodList& periods) {
    QStringList items;
    for (const PeakPeriod& p : periods)
        items << QStringLiteral("%1=%2-%3").arg(p.name, ClockText(p.fromMinute), ClockText(p.toMinute));
    return items.join(u',');
}

}  // namespace corvanta
