#pragma once
// The health counters a virtual unit holds in its EEPROM, and a check of what a front end showed
// of them: every counter its exact value or "unconfirmed" (null in JSON), never anything else.

#include "virtual_unit.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace corvanta::testing_health {

struct Counter {
    QString label;    // as the health text names it ("Button #3", "Reset Counter")
    qint64 expected;  // the count the unit holds
};

// The unit's 18 button counters and its other counters, in the order of the health text.
inline QList<Counter> UnitCounters(const sim::VirtualUnit& unit) {
    const auto word = [&](int address) {
        return qint64(unit.EepromByte(address)) | qint64(unit.EepromByte(address + 1)) << 8;
    };
    QList<Counter> counters;
    for (int b = 0; b < 18; ++b) counters.push_back({QStringLiteral("Button #%1").arg(b + 1), word(60 + 2 * b) * 256});
    counters.push_back({QStringLiteral("Comm Minutes"), word(96)});
    counters.push_back({QStringLiteral("Study Hours"), word(98)});
    counters.push_back({QStringLiteral("Flash Writes"), word(100) * 256});
    counters.push_back({QStringLiteral("Page Rewrites"), unit.EepromByte(254)});
    counters.push_back({QStringLiteral("Reset Counter"), unit.EepromByte(255)});
    return counters;
}

// What is wrong with the health text `text` (the unit panel's hint, or `unit info`'s lines): a
// counter missing, or shown with another value than the unit's. `unconfirmed` counts the counters
// marked so. Empty when every counter is exact or marked.
inline QStringList HealthTextProblems(const QString& text, const sim::VirtualUnit& unit, int* unconfirmed = nullptr) {
    QStringList problems;
    for (const Counter& c : UnitCounters(unit)) {
        const QRegularExpression line(QRegularExpression::escape(c.label) + QStringLiteral(": (\\S+)\r?\n"));
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) {
            problems << c.label + QStringLiteral(" missing");
        } else if (m.captured(1) == QLatin1String("unconfirmed")) {
            if (unconfirmed) ++*unconfirmed;
        } else if (m.captured(1) != QString::number(c.expected)) {
            problems << QStringLiteral("%1: %2, the unit holds %3").arg(c.label, m.captured(1)).arg(c.expected);
        }
    }
    return problems;
}

// The same for the "health" object of `unit info --json`.
inline QStringList HealthJsonProblems(const QJsonObject& health, const sim::VirtualUnit& unit) {
    const QList<Counter> counters = UnitCounters(unit);
    QList<QJsonValue> values;
    for (const QJsonValue& v : health.value(QStringLiteral("buttonPresses")).toArray()) values << v;
    for (const char* key : {"commMinutes", "studyHours", "flashWrites", "pageRewrites", "resetCounter"})
        values << health.value(QLatin1String(key));
    if (values.size() != counters.size())
        return {QStringLiteral("%1 counters, not %2").arg(values.size()).arg(counters.size())};
    QStringList problems;
    for (qsizetype i = 0; i < counters.size(); ++i) {
        const QJsonValue& v = values[i];
        if (v.isNull()) continue;
        if (!v.isDouble() || v.toInteger() != counters[i].expected)
            problems << QStringLiteral("%1: %2, the unit holds %3")
                            .arg(counters[i].label, QString::number(v.toDouble(), 'f', 0))
                            .arg(counters[i].expected);
    }
    return problems;
}

}  // namespace corvanta::testing_health
