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

int64_t DayMsecs(const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(); }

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
        const QString& sec = parts[2];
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

// A script line the unit cannot record; the caller puts "line N: " in front.
Status Bad(QString why) { return Status(StatusCode::kInvalid, std::move(why)); }

class Parser {
public:
    explicit Parser(TallyScript* out) : out_(out) {}

    Status ParseLine(const QString& raw, int line);
    Status Finish();

private:
    StatusOr<int64_t> Time(const QString& token, int64_t base) const;
    StatusOr<int> Button(const QString& token) const;
    Status NeedStart() const;
    Status Add(RecordKind kind, int button, int64_t ms);
    Status Generate(const QStringList& t, bool random);

    // One function per kind of line; `t` holds the line's words, the keyword first.
    Status StartLine(const QStringList& t);
    Status FirmwareLine(const QStringList& t);
    Status ButtonsLine(const QStringList& t);
    Status SeedLine(const QStringList& t);
    Status DateLine(const QStringList& t);
    static std::optional<RecordKind> SingleEventKind(const QString& key);
    Status SingleEventLine(const QStringList& t, RecordKind kind);
    Status CodeLine(const QStringList& t);
    Status PressLine(const QStringList& t);

    TallyScript* out_;
    QDate day_;
    int64_t cursor_ = 0;  // time of the previous line's last event
    int64_t startMs_ = 0;
    int line_ = 0;
    std::mt19937_64 rng_{1};
};

Status Parser::NeedStart() const {
    if (out_->start.isValid()) return Status::Ok();
    return Bad(QStringLiteral("an event before the start line"));
}

StatusOr<int64_t> Parser::Time(const QString& token, int64_t base) const {
    if (token.startsWith(QLatin1Char('+'))) {
        int64_t d = 0;
        if (!ParseDuration(token.mid(1), &d)) return Bad(QStringLiteral("bad duration \"%1\"").arg(token));
        return base + d;
    }
    int64_t ofDay = 0;
    if (!ParseClockTime(token, &ofDay))
        return Bad(QStringLiteral("bad time \"%1\" (HH:MM[:SS[.fff]] or +duration)").arg(token));
    return DayMsecs(day_) + ofDay;
}

StatusOr<int> Parser::Button(const QString& token) const {
    bool ok = false;
    const int b = token.toInt(&ok);
    if (!ok || b < 1 || b > 18) return Bad(QStringLiteral("bad button \"%1\" (1 to 18)").arg(token));
    if (out_->buttonCount && b > *out_->buttonCount)
        return Bad(QStringLiteral("button %1 is not on a %2-button unit").arg(b).arg(*out_->buttonCount));
    return b;
}

Status Parser::Add(RecordKind kind, int button, int64_t ms) {
    if (ms < startMs_) return Bad(QStringLiteral("event before the start time"));
    if ((ms - startMs_) * 128 / 1000 > int64_t(UINT32_MAX))
        return Bad(QStringLiteral("event more than 388 days after the start time"));
    if (int64_t(out_->events.size()) >= kMaxEvents) return Bad(QStringLiteral("more than %1 events").arg(kMaxEvents));
    out_->events.push_back(ScriptEvent{kind, button, ms, line_});
    return Status::Ok();
}

// random|steady FROM TO B=N[/h] ...
Status Parser::Generate(const QStringList& t, bool random) {
    if (t.size() < 4) return Bad(QStringLiteral("expected: %1 FROM TO BUTTON=COUNT ...").arg(t[0]));
    const StatusOr<int64_t> from = Time(t[1], cursor_);
    if (!from.ok()) return from.status();
    const StatusOr<int64_t> to = Time(t[2], *from);
    if (!to.ok()) return to.status();
    if (*to <= *from) return Bad(QStringLiteral("the window ends before it begins"));
    const int64_t window = *to - *from;
    for (int i = 3; i < t.size(); ++i) {
        const QStringList pair = t[i].split(QLatin1Char('='));
        if (pair.size() != 2) return Bad(QStringLiteral("expected BUTTON=COUNT, not \"%1\"").arg(t[i]));
        const StatusOr<int> button = Button(pair[0]);
        if (!button.ok()) return button.status();
        QString countText = pair[1];
        const bool perHour = countText.endsWith(QStringLiteral("/h"));
        if (perHour) countText.chop(2);
        bool ok = false;
        const double value = countText.toDouble(&ok);
        if (!ok || value < 0 || !countText[0].isDigit()) return Bad(QStringLiteral("bad count \"%1\"").arg(pair[1]));
        const double count = perHour ? value * double(window) / 3'600'000.0 : value;
        if (count > double(kMaxEvents)) return Bad(QStringLiteral("more than %1 events").arg(kMaxEvents));
        const int64_t n = std::llround(count);
        for (int64_t k = 0; k < n; ++k) {
            const double f = random ? Uniform(rng_) : (double(k) + 0.5) / double(n);
            if (Status added = Add(RecordKind::Press, *button, *from + int64_t(f * double(window))); !added.ok())
                return added;
        }
    }
    cursor_ = *to;
    return Status::Ok();
}

// The words of a line without its comment.
QStringList Words(const QString& raw) {
    QString text = raw;
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) text.truncate(hash);
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

Status HasArity(const QStringList& t, int n, const char* usage) {
    if (t.size() == n) return Status::Ok();
    return Bad(QStringLiteral("expected: %1").arg(QLatin1String(usage)));
}

Status Parser::ParseLine(const QString& raw, int line) {
    line_ = line;
    const QStringList t = Words(raw);
    if (t.isEmpty()) return Status::Ok();
    const QString key = t[0].toLower();

    if (key == QLatin1String("start")) return StartLine(t);
    if (key == QLatin1String("firmware")) return FirmwareLine(t);
    if (key == QLatin1String("buttons")) return ButtonsLine(t);
    if (key == QLatin1String("seed")) return SeedLine(t);
    if (key == QLatin1String("date")) return DateLine(t);
    if (const std::optional<RecordKind> kind = SingleEventKind(key)) return SingleEventLine(t, *kind);
    if (key == QLatin1String("code")) return CodeLine(t);
    if (key == QLatin1String("press")) return PressLine(t);
    if (key == QLatin1String("random") || key == QLatin1String("steady")) {
        if (Status started = NeedStart(); !started.ok()) return started;
        return Generate(t, key == QLatin1String("random"));
    }
    return Bad(QStringLiteral("unknown keyword \"%1\"").arg(t[0]));
}

// start YYYY-MM-DD HH:MM:SS
Status Parser::StartLine(const QStringList& t) {
    if (Status arity = HasArity(t, 3, "start YYYY-MM-DD HH:MM:SS"); !arity.ok()) return arity;
    if (out_->start.isValid()) return Bad(QStringLiteral("a second start line"));
    if (!out_->events.empty()) return NeedStart();
    int64_t ofDay = 0;
    if (!ParseDate(t[1], &day_) || !ParseClockTime(t[2], &ofDay))
        return Bad(QStringLiteral("bad start time \"%1 %2\"").arg(t[1], t[2]));
    startMs_ = DayMsecs(day_) + ofDay / 1000 * 1000;  // the unit keeps whole seconds
    cursor_ = startMs_;
    out_->start = QDateTime::fromMSecsSinceEpoch(startMs_, Qt::UTC);
    return Status::Ok();
}

// firmware TEXT
Status Parser::FirmwareLine(const QStringList& t) {
    if (Status arity = HasArity(t, 2, "firmware TEXT (e.g. V3.08)"); !arity.ok()) return arity;
    int a, b, c;
    const std::string v = t[1].toStdString();
    if (!ParseFirmwareVersion(v, &a, &b, &c))
        return Bad(QStringLiteral("bad firmware version \"%1\" (e.g. V3.08)").arg(t[1]));
    out_->firmware = v;
    return Status::Ok();
}

// buttons 14|18: also checks the presses already read.
Status Parser::ButtonsLine(const QStringList& t) {
    if (Status arity = HasArity(t, 2, "buttons 14|18"); !arity.ok()) return arity;
    if (t[1] != QLatin1String("14") && t[1] != QLatin1String("18"))
        return Bad(QStringLiteral("bad button count \"%1\" (14 or 18)").arg(t[1]));
    out_->buttonCount = t[1].toInt();
    for (const ScriptEvent& e : out_->events)
        if (e.kind == RecordKind::Press && e.button > *out_->buttonCount)
            return Bad(QStringLiteral("button %1 (line %2) is not on a %3-button unit")
                           .arg(e.button)
                           .arg(e.line)
                           .arg(*out_->buttonCount));
    return Status::Ok();
}

// seed NUMBER
Status Parser::SeedLine(const QStringList& t) {
    if (Status arity = HasArity(t, 2, "seed NUMBER"); !arity.ok()) return arity;
    bool ok = false;
    const qulonglong s = t[1].toULongLong(&ok);
    if (!ok) return Bad(QStringLiteral("bad seed \"%1\"").arg(t[1]));
    rng_.seed(s);
    return Status::Ok();
}

// date YYYY-MM-DD
Status Parser::DateLine(const QStringList& t) {
    if (Status arity = HasArity(t, 2, "date YYYY-MM-DD"); !arity.ok()) return arity;
    if (Status started = NeedStart(); !started.ok()) return started;
    if (!ParseDate(t[1], &day_)) return Bad(QStringLiteral("bad date \"%1\"").arg(t[1]));
    return Status::Ok();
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
Status Parser::SingleEventLine(const QStringList& t, RecordKind kind) {
    if (Status arity = HasArity(t, 2, (t[0].toLower().toStdString() + " TIME").c_str()); !arity.ok()) return arity;
    if (Status started = NeedStart(); !started.ok()) return started;
    const StatusOr<int64_t> ms = Time(t[1], cursor_);
    if (!ms.ok()) return ms.status();
    if (Status added = Add(kind, 0, *ms); !added.ok()) return added;
    cursor_ = *ms;
    return Status::Ok();
}

// code NUMBER TIME
Status Parser::CodeLine(const QStringList& t) {
    if (Status arity = HasArity(t, 3, "code NUMBER TIME"); !arity.ok()) return arity;
    if (Status started = NeedStart(); !started.ok()) return started;
    bool ok = false;
    const int code = t[1].toInt(&ok);
    if (!ok || code < 0 || code > 31) return Bad(QStringLiteral("bad key code \"%1\" (0 to 31)").arg(t[1]));
    const StatusOr<int64_t> ms = Time(t[2], cursor_);
    if (!ms.ok()) return ms.status();
    if (Status added = Add(RecordKind::RawCode, code, *ms); !added.ok()) return added;
    cursor_ = *ms;
    return Status::Ok();
}

// press TIME BUTTON [xCOUNT [every DURATION]]
Status Parser::PressLine(const QStringList& t) {
    if (t.size() != 3 && t.size() != 4 && t.size() != 6)
        return Bad(QStringLiteral("expected: press TIME BUTTON [xCOUNT [every DURATION]]"));
    if (Status started = NeedStart(); !started.ok()) return started;
    const StatusOr<int64_t> ms = Time(t[1], cursor_);
    if (!ms.ok()) return ms.status();
    const StatusOr<int> button = Button(t[2]);
    if (!button.ok()) return button.status();
    int64_t count = 1, every = 1000;
    if (t.size() >= 4) {
        bool ok = t[3].size() > 1 && t[3][0].toLower() == QLatin1Char('x');
        if (ok) count = t[3].mid(1).toLongLong(&ok);
        if (!ok || count < 1 || count > kMaxEvents) return Bad(QStringLiteral("bad repeat \"%1\" (xCOUNT)").arg(t[3]));
    }
    if (t.size() == 6) {
        if (t[4].toLower() != QLatin1String("every") || !ParseDuration(t[5], &every) || every <= 0)
            return Bad(QStringLiteral("bad spacing \"%1 %2\" (every DURATION)").arg(t[4], t[5]));
    }
    for (int64_t k = 0; k < count; ++k)
        if (Status added = Add(RecordKind::Press, *button, *ms + k * every); !added.ok()) return added;
    cursor_ = *ms + (count - 1) * every;
    return Status::Ok();
}

// A failure here already names the line of the event when it concerns one.
Status Parser::Finish() {
    if (!out_->start.isValid()) return Bad(QStringLiteral("no start line"));
    if (out_->firmware) {
        for (const ScriptEvent& e : out_->events) {
            const StatusOr<uint8_t> code =
                KeyCodeFor(e.kind, e.button, *out_->firmware, out_->buttonCount.value_or(18));
            if (!code.ok()) return Bad(QStringLiteral("line %1: %2").arg(e.line).arg(code.message()));
        }
    }
    std::stable_sort(out_->events.begin(), out_->events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.msecs < b.msecs; });
    return Status::Ok();
}

}  // namespace

StatusOr<TallyScript> ParseTallyScript(const QString& text) {
    TallyScript parsed;
    Parser parser(&parsed);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (const Status read = parser.ParseLine(line, i + 1); !read.ok())
            return Status(read.code(), QStringLiteral("line %1: %2").arg(i + 1).arg(read.message()));
    }
    if (const Status finished = parser.Finish(); !finished.ok()) {
        if (finished.message().startsWith(QLatin1String("line "))) return finished;
        return Status(finished.code(), QStringLiteral("line %1: %2").arg(lines.size()).arg(finished.message()));
    }
    return parsed;
}

}  // namespace corvanta::sim
