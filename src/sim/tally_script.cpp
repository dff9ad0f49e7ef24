#include "tally_script.h"

#include "script_random.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>

namespace corvanta::sim {

namespace {

// More events than the largest memory could ever hold is a script mistake, not a study.
constexpr int64_t kMaxEvents = 10'000'000;

int64_t DayMsecs(const QDate& date) {
    return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

bool ParseDate(const QString& token, QDate* date) {
    const QDate d = QDate::fromString(token, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return false;
    *date = d;
    return true;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" → milliseconds of the day.
bool ParseClockTime(const QString& token, int64_t* msOfDay) {
    const QStringList parts = token.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3) return false;
    bool ok = false;
    const int h = parts[0].toInt(&ok);
    if (!ok || parts[0].size() > 2 || h < 0 || h > 23) return false;
    const int m = parts[1].toInt(&ok);
    if (!ok || parts[1].size() != 2 || m < 0 || m > 59) return false;
    double s = 0;
    if (parts.size() == 3) {
        const QString sec = parts[2];
        if (sec.size() < 2 || !sec[0].isDigit() || !sec[1].isDigit() || (sec.size() > 2 && sec[2] != QLatin1Char('.')))
            return false;
        s = sec.toDouble(&ok);
        if (!ok || s < 0 || s >= 60) return false;
    }
    *msOfDay = (int64_t(h) * 3600 + int64_t(m) * 60) * 1000 + int64_t(std::llround(s * 1000));
    return true;
}

// "90", "1.5", "30s", "2m", "1h" → milliseconds (not negative).
bool ParseDuration(const QString& token, int64_t* ms) {
    QString number = token;
    double unit = 1000;
    if (number.endsWith(QLatin1Char('s'))) {
        number.chop(1);
    } else if (number.endsWith(QLatin1Char('m'))) {
        number.chop(1);
        unit = 60'000;
    } else if (number.endsWith(QLatin1Char('h'))) {
        number.chop(1);
        unit = 3'600'000;
    }
    if (number.isEmpty() || !(number[0].isDigit() || number[0] == QLatin1Char('.'))) return false;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || value < 0 || value > 1e7) return false;
    *ms = int64_t(std::llround(value * unit));
    return true;
}

class Parser {
public:
    explicit Parser(TallyScript* out) : out_(out) {}

    bool ParseLine(const QString& raw, int line, QString* why);
    bool Finish(QString* why);

private:
    bool Time(const QString& token, int64_t base, int64_t* ms, QString* why) const;
    bool Button(const QString& token, int* button, QString* why) const;
    bool NeedStart(QString* why) const;
    bool Add(RecordKind kind, int button, int64_t ms, QString* why);
    bool Generate(const QStringList& t, bool random, QString* why);

    // One function per kind of line; `t` holds the line's words, the keyword first.
    bool StartLine(const QStringList& t, QString* why);
    bool FirmwareLine(const QStringList& t, QString* why);
    bool ButtonsLine(const QStringList& t, QString* why);
    bool SeedLine(const QStringList& t, QString* why);
    bool DateLine(const QStringList& t, QString* why);
    static std::optional<RecordKind> SingleEventKind(const QString& key);
    bool SingleEventLine(const QStringList& t, RecordKind kind, QString* why);
    bool CodeLine(const QStringList& t, QString* why);
    bool PressLine(const QStringList& t, QString* why);

    TallyScript* out_;
    QDate day_;
    int64_t cursor_ = 0;  // time of the previous line's last event
    int64_t startMs_ = 0;
    int line_ = 0;
    std::mt19937_64 rng_{1};
};

bool Parser::NeedStart(QString* why) const {
    if (out_->start.isValid()) return true;
    *why = QStringLiteral("an event before the start line");
    return false;
}

bool Parser::Time(const QString& token, int64_t base, int64_t* ms, QString* why) const {
    if (token.startsWith(QLatin1Char('+'))) {
        int64_t d = 0;
        if (!ParseDuration(token.mid(1), &d)) {
            *why = QStringLiteral("bad duration \"%1\"").arg(token);
            return false;
        }
        *ms = base + d;
        return true;
    }
    int64_t ofDay = 0;
    if (!ParseClockTime(token, &ofDay)) {
        *why = QStringLiteral("bad time \"%1\" (HH:MM[:SS[.fff]] or +duration)").arg(token);
        return false;
    }
    *ms = DayMsecs(day_) + ofDay;
    return true;
}

bool Parser::Button(const QString& token, int* button, QString* why) const {
    bool ok = false;
    const int b = token.toInt(&ok);
    if (!ok || b < 1 || b > 18) {
        *why = QStringLiteral("bad button \"%1\" (1 to 18)").arg(token);
        return false;
    }
    if (out_->buttonCount && b > *out_->buttonCount) {
        *why = QStringLiteral("button %1 is not on a %2-button unit").arg(b).arg(*out_->buttonCount);
        return false;
    }
    *button = b;
    return true;
}

bool Parser::Add(RecordKind kind, int button, int64_t ms, QString* why) {
    if (ms < startMs_) {
        *why = QStringLiteral("event before the start time");
        return false;
    }
    if ((ms - startMs_) * 128 / 1000 > int64_t(UINT32_MAX)) {
        *why = QStringLiteral("event more than 388 days after the start time");
        return false;
    }
    if (int64_t(out_->events.size()) >= kMaxEvents) {
        *why = QStringLiteral("more than %1 events").arg(kMaxEvents);
        return false;
    }
    out_->events.push_back(ScriptEvent{kind, button, ms, line_});
    return true;
}

// random|steady FROM TO B=N[/h] ...
bool Parser::Generate(const QStringList& t, bool random, QString* why) {
    if (t.size() < 4) {
        *why = QStringLiteral("expected: %1 FROM TO BUTTON=COUNT ...").arg(t[0]);
        return false;
    }
    int64_t from = 0, to = 0;
    if (!Time(t[1], cursor_, &from, why) || !Time(t[2], from, &to, why)) return false;
    if (to <= from) {
        *why = QStringLiteral("the window ends before it begins");
        return false;
    }
    for (int i = 3; i < t.size(); ++i) {
        const QStringList pair = t[i].split(QLatin1Char('='));
        if (pair.size() != 2) {
            *why = QStringLiteral("expected BUTTON=COUNT, not \"%1\"").arg(t[i]);
            return false;
        }
        int button = 0;
        if (!Button(pair[0], &button, why)) return false;
        QString countText = pair[1];
        const bool perHour = countText.endsWith(QStringLiteral("/h"));
        if (perHour) countText.chop(2);
        bool ok = false;
        const double value = countText.toDouble(&ok);
        if (!ok || value < 0 || !countText[0].isDigit()) {
            *why = QStringLiteral("bad count \"%1\"").arg(pair[1]);
            return false;
        }
        const double count = perHour ? value * double(to - from) / 3'600'000.0 : value;
        if (count > double(kMaxEvents)) {
            *why = QStringLiteral("more than %1 events").arg(kMaxEvents);
            return false;
        }
        const int64_t n = std::llround(count);
        for (int64_t k = 0; k < n; ++k) {
            const double f = random ? Uniform(rng_) : (double(k) + 0.5) / double(n);
            if (!Add(RecordKind::Press, button, from + int64_t(f * double(to - from)), why)) return false;
        }
    }
    cursor_ = to;
    return true;
}

// The words of a line without its comment.
QStringList Words(const QString& raw) {
    QString text = raw;
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) text.truncate(hash);
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool HasArity(const QStringList& t, int n, const char* usage, QString* why) {
    if (t.size() == n) return true;
    *why = QStringLiteral("expected: %1").arg(QLatin1String(usage));
    return false;
}

bool Parser::ParseLine(const QString& raw, int line, QString* why) {
    line_ = line;
    const QStringList t = Words(raw);
    if (t.isEmpty()) return true;
    const QString key = t[0].toLower();

    if (key == QLatin1String("start")) return StartLine(t, why);
    if (key == QLatin1String("firmware")) return FirmwareLine(t, why);
    if (key == QLatin1String("buttons")) return ButtonsLine(t, why);
    if (key == QLatin1String("seed")) return SeedLine(t, why);
    if (key == QLatin1String("date")) return DateLine(t, why);
    if (const std::optional<RecordKind> kind = SingleEventKind(key)) return SingleEventLine(t, *kind, why);
    if (key == QLatin1String("code")) return CodeLine(t, why);
    if (key == QLatin1String("press")) return PressLine(t, why);
    if (key == QLatin1String("random") || key == QLatin1String("steady")) {
        if (!NeedStart(why)) return false;
        return Generate(t, key == QLatin1String("random"), why);
    }
    *why = QStringLiteral("unknown keyword \"%1\"").arg(t[0]);
    return false;
}

// start YYYY-MM-DD HH:MM:SS
bool Parser::StartLine(const QStringList& t, QString* why) {
    if (!HasArity(t, 3, "start YYYY-MM-DD HH:MM:SS", why)) return false;
    if (out_->start.isValid()) {
        *why = QStringLiteral("a second start line");
        return false;
    }
    if (!out_->events.empty()) return NeedStart(why);
    int64_t ofDay = 0;
    if (!ParseDate(t[1], &day_) || !ParseClockTime(t[2], &ofDay)) {
        *why = QStringLiteral("bad start time \"%1 %2\"").arg(t[1], t[2]);
        return false;
    }
    startMs_ = DayMsecs(day_) + ofDay / 1000 * 1000;  // the unit keeps whole seconds
    cursor_ = startMs_;
    out_->start = QDateTime::fromMSecsSinceEpoch(startMs_, Qt::UTC);
    return true;
}

// firmware TEXT
bool Parser::FirmwareLine(const QStringList& t, QString* why) {
    if (!HasArity(t, 2, "firmware TEXT (e.g. V3.08)", why)) return false;
    int a, b, c;
    const std::string v = t[1].toStdString();
    if (!ParseFirmwareVersion(v, &a, &b, &c)) {
        *why = QStringLiteral("bad firmware version \"%1\" (e.g. V3.08)").arg(t[1]);
        return false;
    }
    out_->firmware = v;
    return true;
}

// buttons 14|18: also checks the presses already read.
bool Parser::ButtonsLine(const QStringList& t, QString* why) {
    if (!HasArity(t, 2, "buttons 14|18", why)) return false;
    if (t[1] != QLatin1String("14") && t[1] != QLatin1String("18")) {
        *why = QStringLiteral("bad button count \"%1\" (14 or 18)").arg(t[1]);
        return false;
    }
    out_->buttonCount = t[1].toInt();
    for (const ScriptEvent& e : out_->events)
        if (e.kind == RecordKind::Press && e.button > *out_->buttonCount) {
            *why = QStringLiteral("button %1 (line %2) is not on a %3-button unit")
                       .arg(e.button).arg(e.line).arg(*out_->buttonCount);
            return false;
        }
    return true;
}

// seed NUMBER
bool Parser::SeedLine(const QStringList& t, QString* why) {
    if (!HasArity(t, 2, "seed NUMBER", why)) return false;
    bool ok = false;
    const qulonglong s = t[1].toULongLong(&ok);
    if (!ok) {
        *why = QStringLiteral("bad seed \"%1\"").arg(t[1]);
        return false;
    }
    rng_.seed(s);
    return true;
}

// date YYYY-MM-DD
bool Parser::DateLine(const QStringList& t, QString* why) {
    if (!HasArity(t, 2, "date YYYY-MM-DD", why)) return false;
    if (!NeedStart(why)) return false;
    if (!ParseDate(t[1], &day_)) {
        *why = QStringLiteral("bad date \"%1\"").arg(t[1]);
        return false;
    }
    return true;
}

// The record of a one-word event line (run, stop, timeout...), if `key` is one.
std::optional<RecordKind> Parser::SingleEventKind(const QString& key) {
    struct Single {
        const char* word;
        RecordKind kind;
    };
    static const Single singles[] = {
        {"run", RecordKind::Run},
        {"stop", RecordKind::Stop},
        {"timeout", RecordKind::TimedOut},
        {"serial", RecordKind::SerialActivated},
        {"disconnect", RecordKind::SerialDeactivated},
        {"neutral", RecordKind::Neutral},
    };
    for (const Single& s : singles)
        if (key == QLatin1String(s.word)) return s.kind;
    return std::nullopt;
}

// WORD TIME
bool Parser::SingleEventLine(const QStringList& t, RecordKind kind, QString* why) {
    if (!HasArity(t, 2, (t[0].toLower().toStdString() + " TIME").c_str(), why)) return false;
    if (!NeedStart(why)) return false;
    int64_t ms = 0;
    if (!Time(t[1], cursor_, &ms, why) || !Add(kind, 0, ms, why)) return false;
    cursor_ = ms;
    return true;
}

// code NUMBER TIME
bool Parser::CodeLine(const QStringList& t, QString* why) {
    if (!HasArity(t, 3, "code NUMBER TIME", why)) return false;
    if (!NeedStart(why)) return false;
    bool ok = false;
    const int code = t[1].toInt(&ok);
    if (!ok || code < 0 || code > 31) {
        *why = QStringLiteral("bad key code \"%1\" (0 to 31)").arg(t[1]);
        return false;
    }
    int64_t ms = 0;
    if (!Time(t[2], cursor_, &ms, why) || !Add(RecordKind::RawCode, code, ms, why)) return false;
    cursor_ = ms;
    return true;
}

// press TIME BUTTON [xCOUNT [every DURATION]]
bool Parser::PressLine(const QStringList& t, QString* why) {
    if (t.size() != 3 && t.size() != 4 && t.size() != 6) {
        *why = QStringLiteral("expected: press TIME BUTTON [xCOUNT [every DURATION]]");
        return false;
    }
    if (!NeedStart(why)) return false;
    int64_t ms = 0;
    int button = 0;
    if (!Time(t[1], cursor_, &ms, why) || !Button(t[2], &button, why)) return false;
    int64_t count = 1, every = 1000;
    if (t.size() >= 4) {
        bool ok = t[3].size() > 1 && t[3][0].toLower() == QLatin1Char('x');
        if (ok) count = t[3].mid(1).toLongLong(&ok);
        if (!ok || count < 1 || count > kMaxEvents) {
            *why = QStringLiteral("bad repeat \"%1\" (xCOUNT)").arg(t[3]);
            return false;
        }
    }
    if (t.size() == 6) {
        if (t[4].toLower() != QLatin1String("every") || !ParseDuration(t[5], &every) || every <= 0) {
            *why = QStringLiteral("bad spacing \"%1 %2\" (every DURATION)").arg(t[4], t[5]);
            return false;
        }
    }
    for (int64_t k = 0; k < count; ++k)
        if (!Add(RecordKind::Press, button, ms + k * every, why)) return false;
    cursor_ = ms + (count - 1) * every;
    return true;
}

bool Parser::Finish(QString* why) {
    if (!out_->start.isValid()) {
        *why = QStringLiteral("no start line");
        return false;
    }
    if (out_->firmware) {
        for (const ScriptEvent& e : out_->events) {
            QString code;
            if (KeyCodeFor(e.kind, e.button, *out_->firmware, out_->buttonCount.value_or(18), &code) < 0) {
                *why = QStringLiteral("line %1: %2").arg(e.line).arg(code);
                return false;
            }
        }
    }
    std::stable_sort(out_->events.begin(), out_->events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.msecs < b.msecs; });
    return true;
}

}  // namespace

bool ParseTallyScript(const QString& text, TallyScript* script, QString* error) {
    TallyScript parsed;
    Parser parser(&parsed);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString why;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (!parser.ParseLine(line, i + 1, &why)) {
            if (error) *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
    }
    if (!parser.Finish(&why)) {
        if (error) *error = why.startsWith(QLatin1String("line ")) ? why : QStringLiteral("line %1: %2").arg(lines.size()).arg(why);
        return false;
    }
    *script = std::move(parsed);
    return true;
}

}  // namespace corvanta::sim
