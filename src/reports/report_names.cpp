// The names the report prints: approach and button names, cut and abbreviated headers, the
// unit's texts and the long dates.

#include "report_internal.h"

#include "number_format.h"
#include "study_file.h"
#include "windows1252.h"

#include <QDate>

#include <algorithm>
#include <utility>

namespace corvanta {

namespace report_internal {

int ApproachIndex(int approach) { return approach >= 0 && approach < kApproachLists ? approach : 0; }

QString ApproachNameOf(const StudyHeader& header, int approach) {
    if (approach < 1 || approach > static_cast<int>(header.approaches.size())) return {};
    return ApproachName(header.approaches[static_cast<std::size_t>(approach - 1)]);
}

// A name cut for a label length M: abbreviated by rule when longer than M, then its first
// M - 1 characters and "..." when still longer.
QString CutName(const QString& name, int labelLength) {
    if (name.size() <= labelLength) return name;
    QString shorter = AbbreviatedHeader(name);
    if (shorter.size() <= labelLength) return shorter;
    return shorter.left(std::max(0, labelLength - 1)) + QStringLiteral("...");
}

QString FourDigits(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

// The names of the data types 1..4 that map to `mappedType`, joined by " + ".
QString MappedTypeNames(const MappedDataTypes& mapped, int mappedType, const DataTypeNames& names) {
    QStringList parts;
    for (const DataType type : kDataTypes)
        if (DataTypeCode(mapped[type]) == mappedType) parts << DataTypeName(names, type);
    return parts.join(QStringLiteral(" + "));
}

QString BaseButtonName(const StudyHeader& header, int button) {
    if (header.sets.empty() || button < 1 || button > static_cast<int>(header.sets[0].size())) return {};
    return ButtonName(header.sets[0][static_cast<std::size_t>(button - 1)]);
}

QString UnitText(const char* field, std::size_t size) { return FromWindows1252Field(field, size); }

QString LongDateText(double dateTime, bool dayFirst, const QLocale& locale) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    const QString weekday = locale.dayName(QDate(f.year, f.month, f.day).dayOfWeek(), QLocale::LongFormat);
    const QString month = locale.monthName(f.month, QLocale::LongFormat);
    const QString day = QStringLiteral("%1").arg(f.day, 2, 10, QLatin1Char('0'));
    return dayFirst ? QStringLiteral("%1 %2 %3, %4").arg(weekday, day, month).arg(f.year)
                    : QStringLiteral("%1 %2 %3, %4").arg(weekday, month, day).arg(f.year);
}

QString DayLabelText(double dateTime, bool dayFirst, const QLocale& locale) {
    const DateTimeFields f = DateTimeFieldsOf(dateTime);
    return locale.dayName(QDate(f.year, f.month, f.day).dayOfWeek(), QLocale::LongFormat) + u' ' +
           DateText(dateTime, dayFirst, false);
}

}  // namespace report_internal

QString AbbreviatedHeader(const QString& text) {
    static const std::pair<const char*, const char*> kRules[] = {
        {"Northbound", "NB"},    {"Southbound", "SB"},  {"Eastbound", "EB"}, {"Westbound", "WB"},
        {"North", "N"},          {"South", "S"},        {"East", "E"},       {"West", "W"},
        {"Pedestrians", "Peds"}, {"Bicycles", "Bikes"}, {"Through", "Thru"},
    };
    QStringList words = text.split(u' ');
    for (QString& word : words)
        for (const auto& [longName, shortName] : kRules)
            if (word.compare(QLatin1String(longName), Qt::CaseInsensitive) == 0) {
                word = QLatin1String(shortName);
                break;
            }
    return words.join(u' ');
}

}  // namespace corvanta
