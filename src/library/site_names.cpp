#include "site_names.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace corvanta {

namespace {

// Each word's one spelling; the longer spellings of the usual suffixes and directions.
constexpr std::pair<const char*, const char*> kWords[] = {
    {"street", "st"},      {"str", "st"},       {"avenue", "ave"},   {"av", "ave"},      {"road", "rd"},
    {"boulevard", "blvd"}, {"blv", "blvd"},     {"drive", "dr"},     {"highway", "hwy"}, {"lane", "ln"},
    {"court", "ct"},       {"place", "pl"},     {"parkway", "pkwy"}, {"terrace", "ter"}, {"circle", "cir"},
    {"north", "n"},        {"south", "s"},      {"east", "e"},       {"west", "w"},      {"northeast", "ne"},
    {"northwest", "nw"},   {"southeast", "se"}, {"southwest", "sw"},
};

QString OneSpelling(const QString& word) {
    for (const auto& [longer, shorter] : kWords)
        if (word == QLatin1String(longer)) return QLatin1String(shorter);
    return word;
}

bool IsSeparatorWord(const QString& word) { return word == QLatin1String("and") || word == QLatin1String("at"); }

}  // namespace

QString SiteKey(const QString& location) {
    const QString folded = location.toCaseFolded();
    // Words, with the separating signs kept as words of their own.
    QStringList words;
    QString word;
    auto endWord = [&] {
        if (!word.isEmpty()) words << OneSpelling(word);
        word.clear();
    };
    for (const QChar c : folded) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else {
            endWord();
            if (c == u'&' || c == u'@' || c == u'/') words << QStringLiteral("&");
        }
    }
    endWord();
    QStringList streets;
    QStringList street;
    auto endStreet = [&] {
        if (!street.isEmpty()) streets << street.join(u' ');
        street.clear();
    };
    for (const QString& w : words) {
        if (w == QLatin1String("&") || IsSeparatorWord(w))
            endStreet();
        else
            street << w;
    }
    endStreet();
    std::sort(streets.begin(), streets.end());
    return streets.join(QStringLiteral(" & "));
}

QString NoLocationSiteName(const QString& unitSerial) {
    return QStringLiteral("(no location, unit %1)").arg(unitSerial);
}

QString NoLocationSiteKey(const QString& unitSerial) { return QStringLiteral("#no-location#") + unitSerial; }

}  // namespace corvanta

namespace corvanta {

QString SiteNameFor(const QString& location, const QString& unitSerial) {
    return SiteKey(location).isEmpty() ? NoLocationSiteName(unitSerial) : location.simplified();
}

QString SiteKeyFor(const QString& location, const QString& unitSerial) {
    const QString key = SiteKey(location);
    return key.isEmpty() ? NoLocationSiteKey(unitSerial) : key;
}

QStringList SiteStreets(const QString& name) {
    static const QRegularExpression separators(QStringLiteral("\\s*(?:[&@/]|\\band\\b|\\bat\\b)\\s*"),
                                               QRegularExpression::CaseInsensitiveOption);
    QStringList streets;
    for (const QString& street : name.split(separators, Qt::SkipEmptyParts))
        if (!street.trimmed().isEmpty()) streets << street.trimmed();
    return streets;
}

}  // namespace corvanta
