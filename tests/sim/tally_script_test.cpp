#include "tally_script.h"

#include <gtest/gtest.h>

#include <map>

namespace corvanta::sim {
namespace {

int64_t Ms(const char* dateTime) {
    const QDateTime t = QDateTime::fromString(QLatin1String(dateTime), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

TallyScript Parse(const QString& text) {
    StatusOr<TallyScript> script = ParseTallyScript(text);
    EXPECT_TRUE(script.ok()) << script.message().toStdString();
    return script.ok() ? std::move(script).value() : TallyScript{};
}

TEST(TallyScript, HeaderLinesAndSingleEvents) {
    const TallyScript s =
        Parse(QStringLiteral("# a comment\r\n"
                             "START 2026-10-13 06:41:17   # start\r\n"
                             "firmware V3.04\n"
                             "buttons 14\n"
                             "\n"
                             "run 07:00\n"
                             "press 07:00:01.5 14\n"
                             "stop +2\n"
                             "timeout +1m\n"
                             "serial 08:00:00\n"
                             "neutral 08:00:01\n"
                             "code 26 08:00:02\n"));
    EXPECT_EQ(s.start, QDateTime(QDate(2026, 10, 13), QTime(6, 41, 17), Qt::UTC));
    ASSERT_TRUE(s.firmware.has_value());
    EXPECT_EQ(*s.firmware, "V3.04");
    EXPECT_EQ(s.buttonCount, 14);
    ASSERT_EQ(s.events.size(), 7u);
    const struct {
        RecordKind kind;
        int button;
        const char* at;
        int line;
    } expected[] = {
        {RecordKind::Run, 0, "2026-10-13 07:00:00.000", 6},
        {RecordKind::Press, 14, "2026-10-13 07:00:01.500", 7},
        {RecordKind::Stop, 0, "2026-10-13 07:00:03.500", 8},
        {RecordKind::TimedOut, 0, "2026-10-13 07:01:03.500", 9},
        {RecordKind::SerialActivated, 0, "2026-10-13 08:00:00.000", 10},
        {RecordKind::Neutral, 0, "2026-10-13 08:00:01.000", 11},
        {RecordKind::RawCode, 26, "2026-10-13 08:00:02.000", 12},
    };
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(s.events[i].kind, expected[i].kind) << i;
        EXPECT_EQ(s.events[i].button, expected[i].button) << i;
        EXPECT_EQ(s.events[i].msecs, Ms(expected[i].at)) << i;
        EXPECT_EQ(s.events[i].line, expected[i].line) << i;
    }
}

TEST(TallyScript, RepeatsDatesAndOrder) {
    const TallyScript s =
        Parse(QStringLiteral("start 2026-10-13 23:59:00\n"
                             "press 23:59:30 3 x3 every 10s\n"
                             "press 23:59:35 4\n"  // falls between the repeated presses
                             "date 2026-10-14\n"
                             "press 00:00:10 5 x2\n"));  // 1 s apart by default
    ASSERT_EQ(s.events.size(), 6u);
    const int buttons[] = {3, 4, 3, 3, 5, 5};
    const char* times[] = {"2026-10-13 23:59:30.000", "2026-10-13 23:59:35.000", "2026-10-13 23:59:40.000",
                           "2026-10-13 23:59:50.000", "2026-10-14 00:00:10.000", "2026-10-14 00:00:11.000"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s.events[i].button, buttons[i]) << i;
        EXPECT_EQ(s.events[i].msecs, Ms(times[i])) << i;
    }
}

TEST(TallyScript, RandomAndSteadyWindows) {
    const QString text = QStringLiteral(
        "start 2026-10-13 07:00:00\n"
        "seed 5\n"
        "random 07:00 07:15 1=30 2=120/h\n"
        "steady 07:15 +15m 3=4\n");
    const TallyScript s = Parse(text);
    std::map<int, int> perButton;
    for (const ScriptEvent& e : s.events) {
        ++perButton[e.button];
        if (e.button == 3) continue;
        EXPECT_GE(e.msecs, Ms("2026-10-13 07:00:00.000"));
        EXPECT_LT(e.msecs, Ms("2026-10-13 07:15:00.000"));
    }
    EXPECT_EQ(perButton[1], 30);
    EXPECT_EQ(perButton[2], 30);  // 120 an hour over a quarter hour
    EXPECT_EQ(perButton[3], 4);
    for (size_t i = 1; i < s.events.size(); ++i) EXPECT_LE(s.events[i - 1].msecs, s.events[i].msecs);
    // Evenly spaced: 07:15 + (k + 0.5) × 225 s.
    std::vector<int64_t> steady;
    for (const ScriptEvent& e : s.events)
        if (e.button == 3) steady.push_back(e.msecs);
    ASSERT_EQ(steady.size(), 4u);
    EXPECT_EQ(steady[0], Ms("2026-10-13 07:16:52.500"));
    EXPECT_EQ(steady[3], Ms("2026-10-13 07:28:07.500"));

    // The same seed gives the same presses; another seed others.
    const TallyScript again = Parse(text);
    ASSERT_EQ(again.events.size(), s.events.size());
    for (size_t i = 0; i < s.events.size(); ++i) EXPECT_EQ(again.events[i].msecs, s.events[i].msecs);
    TallyScript other = Parse(QString(text).replace(QStringLiteral("seed 5"), QStringLiteral("seed 6")));
    bool differs = false;
    for (size_t i = 0; i < s.events.size(); ++i) differs = differs || other.events[i].msecs != s.events[i].msecs;
    EXPECT_TRUE(differs);
}

TEST(TallyScript, MalformedScriptsNameLineAndReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"run 07:00\n", "line 1: an event before the start line"},
        {"# only a comment\n", "line 2: no start line"},
        {"start 2026-10-13\n", "line 1: expected: start YYYY-MM-DD HH:MM:SS"},
        {"start 2026-13-01 07:00:00\n", "line 1: bad start time"},
        {"start 2026-10-13 07:00:00\nstart 2026-10-13 07:00:00\n", "line 2: a second start line"},
        {"start 2026-10-13 07:00:00\nfrobnicate 1\n", "line 2: unknown keyword \"frobnicate\""},
        {"start 2026-10-13 07:00:00\nrun 7:5\n", "line 2: bad time \"7:5\""},
        {"start 2026-10-13 07:00:00\nrun 24:00\n", "line 2: bad time"},
        {"start 2026-10-13 07:00:00\nrun 07:00:60\n", "line 2: bad time"},
        {"start 2026-10-13 07:00:00\nrun +x\n", "line 2: bad duration \"+x\""},
        {"start 2026-10-13 07:00:00\nrun 06:59:59\n", "line 2: event before the start time"},
        {"start 2026-10-13 07:00:00\ndate 2027-12-01\nrun 00:00\n",
         "line 3: event more than 388 days after the start time"},
        {"start 2026-10-13 07:00:00\npress 07:01 19\n", "line 2: bad button \"19\""},
        {"start 2026-10-13 07:00:00\npress 07:01 0\n", "line 2: bad button \"0\""},
        {"start 2026-10-13 07:00:00\nbuttons 14\npress 07:01 15\n", "line 3: button 15 is not on a 14-button unit"},
        {"start 2026-10-13 07:00:00\npress 07:01 16\nbuttons 14\n",
         "line 3: button 16 (line 2) is not on a 14-button unit"},
        {"start 2026-10-13 07:00:00\nfirmware V3.03\npress 07:01 15\n",
         "line 3: button 15 has no key code on firmware before 3.04"},
        {"start 2026-10-13 07:00:00\nfirmware V3.04\ndisconnect 07:01\n",
         "line 3: firmware 3.04 and newer writes no serial-deactivated record"},
        {"start 2026-10-13 07:00:00\nfirmware 3.08\n", "line 2: bad firmware version \"3.08\""},
        {"start 2026-10-13 07:00:00\nbuttons 16\n", "line 2: bad button count \"16\""},
        {"start 2026-10-13 07:00:00\npress 07:01 1 10\n", "line 2: bad repeat \"10\""},
        {"start 2026-10-13 07:00:00\npress 07:01 1 x0\n", "line 2: bad repeat \"x0\""},
        {"start 2026-10-13 07:00:00\npress 07:01 1 x3 each 2\n", "line 2: bad spacing \"each 2\""},
        {"start 2026-10-13 07:00:00\npress 07:01 1 x3 every 0\n", "line 2: bad spacing"},
        {"start 2026-10-13 07:00:00\npress 07:01\n", "line 2: expected: press TIME BUTTON"},
        {"start 2026-10-13 07:00:00\nrandom 07:15 07:00 1=3\n", "line 2: the window ends before it begins"},
        {"start 2026-10-13 07:00:00\nrandom 07:00 07:15 1:3\n", "line 2: expected BUTTON=COUNT, not \"1:3\""},
        {"start 2026-10-13 07:00:00\nsteady 07:00 07:15 1=-3\n", "line 2: bad count \"-3\""},
        {"start 2026-10-13 07:00:00\nrandom 07:00 07:15\n", "line 2: expected: random FROM TO BUTTON=COUNT"},
        {"start 2026-10-13 07:00:00\nrandom 07:00 08:00 1=20000000\n", "line 2: more than 10000000 events"},
        {"start 2026-10-13 07:00:00\ncode 32 07:01\n", "line 2: bad key code \"32\""},
        {"start 2026-10-13 07:00:00\ndate 13/10/2026\n", "line 2: bad date \"13/10/2026\""},
        {"start 2026-10-13 07:00:00\nseed many\n", "line 2: bad seed \"many\""},
    };
    for (const Case& c : cases) {
        const StatusOr<TallyScript> script = ParseTallyScript(QLatin1String(c.text));
        EXPECT_FALSE(script.ok()) << c.text;
        EXPECT_EQ(script.code(), StatusCode::kInvalid) << c.text;
        EXPECT_TRUE(script.message().startsWith(QLatin1String(c.error)))
            << c.text << " gave: " << script.message().toStdString();
    }
}

TEST(TallyScript, RecordsFromScriptTicksAndCodes) {
    const TallyScript s =
        Parse(QStringLiteral("start 2026-10-13 07:00:00\n"
                             "run 07:00:00.004\n"  // 0.512 ticks → 1
                             "press 07:00:01 15\n"
                             "press 07:00:02 17\n"
                             "stop 07:00:03\n"));
    const StatusOr<std::vector<UnitRecord>> made = ScriptRecords(s, s.start, "V3.08", 18);
    ASSERT_TRUE(made.ok()) << made.message().toStdString();
    const std::vector<UnitRecord>& records = *made;
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].code, 15);
    EXPECT_EQ(records[0].ticks, 1u);
    EXPECT_EQ(records[1].code, 19);
    EXPECT_EQ(records[1].ticks, 128u);
    EXPECT_EQ(records[2].code, 21);
    EXPECT_EQ(records[3].ticks, 384u);

    // The same script for older firmware: button 15 has no code there.
    const StatusOr<std::vector<UnitRecord>> older = ScriptRecords(s, s.start, "V3.03", 18);
    EXPECT_FALSE(older.ok());
    EXPECT_EQ(older.code(), StatusCode::kInvalid);
    EXPECT_EQ(older.message(), QStringLiteral("line 3: button 15 has no key code on firmware before 3.04"));
    // A later start time than the events.
    const StatusOr<std::vector<UnitRecord>> later = ScriptRecords(s, s.start.addSecs(2), "V3.08", 18);
    EXPECT_FALSE(later.ok());
    EXPECT_EQ(later.code(), StatusCode::kInvalid);
    EXPECT_EQ(later.message(), QStringLiteral("line 2: event before the start time"));
}

TEST(TallyScript, SampleIsTwoRealisticPeakStudies) {
    const TallyScript s = Parse(SampleScript());
    EXPECT_EQ(s.start.date().dayOfWeek(), 2);  // a Tuesday
    int runs = 0, stops = 0;
    std::map<int, int> amHour, pmHour;  // vehicles per hour starting at 07:00 / 16:00 ... by hour
    std::map<int, int> buttons;
    for (const ScriptEvent& e : s.events) {
        if (e.kind == RecordKind::Run) ++runs;
        if (e.kind == RecordKind::Stop) ++stops;
        if (e.kind != RecordKind::Press) continue;
        ++buttons[e.button];
        if (e.button > 12) continue;
        const QTime t = QDateTime::fromMSecsSinceEpoch(e.msecs, Qt::UTC).time();
        ++(t.hour() < 12 ? amHour : pmHour)[t.hour() * 4 + t.minute() / 15];
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(buttons.size(), 18u);
    for (int b = 1; b <= 12; ++b) EXPECT_GT(buttons[b], 40) << b;
    for (const auto* quarters : {&amHour, &pmHour}) {
        ASSERT_EQ(quarters->size(), 8u);
        // Every hour (four consecutive quarters) between 1,000 and 3,000 vehicles, with a peak
        // hour in the middle of the period.
        std::vector<int> q;
        for (const auto& [k, n] : *quarters) q.push_back(n);
        int best = 0, bestStart = 0;
        for (int i = 0; i + 4 <= 8; ++i) {
            const int hour = q[i] + q[i + 1] + q[i + 2] + q[i + 3];
            EXPECT_GE(hour, 1000);
            EXPECT_LE(hour, 3000);
            if (hour > best) best = hour, bestStart = i;
        }
        EXPECT_GE(bestStart, 1);
        EXPECT_LE(bestStart, 3);
    }
    // Deterministic.
    EXPECT_EQ(SampleScript(), SampleScript());
}

TEST(TallyScript, SampleFitsUnitsWithoutTheUpperButtons) {
    struct Case {
        const char* firmware;
        int buttons;
        std::vector<int> absent;
    };
    const Case cases[] = {{"V3.08", 14, {15, 16, 17, 18}}, {"V3.03", 18, {15, 16}}, {"V2.07", 14, {15, 16, 17, 18}}};
    const TallyScript full = Parse(SampleScript());
    auto vehicles = [](const TallyScript& s) {
        int n = 0, all = 0;
        for (const ScriptEvent& e : s.events) {
            all += e.kind == RecordKind::Press;
            n += e.kind == RecordKind::Press && e.button <= 12;
        }
        return std::make_pair(n, all);
    };
    for (const Case& c : cases) {
        const TallyScript s = Parse(SampleScript(c.firmware, c.buttons));
        for (const ScriptEvent& e : s.events)
            for (int b : c.absent) EXPECT_NE(e.button, b) << c.firmware << " " << c.buttons;
        EXPECT_EQ(vehicles(s), vehicles(full)) << c.firmware;
        const StatusOr<std::vector<UnitRecord>> records = ScriptRecords(s, s.start, c.firmware, c.buttons);
        EXPECT_TRUE(records.ok()) << records.message().toStdString();
    }
}

}  // namespace
}  // namespace corvanta::sim
