// Count checks: a steady two-hour count changed in one way per case, each at a check's threshold
// (the check finds it, and nothing else is found) and just short of it (nothing is found); the
// thresholds of the settings; and what the checks leave alone (pedestrians, a button without an
// approach).

#include "count_checks.h"
#include "report_fixtures.h"
#include "time_stamp.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <QSettings>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvanta {
namespace {

using testing::At;
using testing::Download;

// Approach 1 "Northbound" holds buttons 1-3, approach 2 "Southbound" 4-6 (vehicles); button 7
// "Peds" (Northbound, data type 2). Every button is pressed once a minute, at second 10 + 2b, from
// the run's minute to the minute of the stop: 15 vehicles per movement in a whole quarter hour,
// 90 at the intersection, a PHF of 1.
struct Plan {
    std::string day;  // "" the fixture day (a Thursday), "+1 " Friday, "+2 " Saturday
    const char* run = "07:00";
    const char* stop = "08:59:30";
    // Minutes [from, to) in which the buttons listed press nothing.
    struct Silence {
        std::vector<int> buttons;
        const char* from;
        const char* to;
    };
    std::vector<Silence> silences;
    // Extra presses of `button`, half a second apart from `clock` on.
    struct Extra {
        int button;
        const char* clock;
        int presses;
    };
    std::vector<Extra> extras;
    StudyMessages warnings;
};

constexpr int kVehicleButtons = 6;
constexpr int kPedButton = 7;

Download DownloadOf(const Plan& plan) {
    Download d(18);
    d.Approach(1, "Northbound").Approach(2, "Southbound");
    const char* turns[] = {"Left", "Thru", "Right"};
    for (int b = 1; b <= kVehicleButtons; ++b) d.Define(0, b, kButtonTally, turns[(b - 1) % 3], (b - 1) / 3 + 1);
    d.Define(0, kPedButton, kButtonTally, "Peds", 1, 0, 2);
    const auto seconds = [&plan](const char* clock) { return Download::Seconds((plan.day + clock).c_str()); };
    d.Run((plan.day + plan.run).c_str());
    const double first = std::floor(seconds(plan.run) / 60) * 60;
    const double stop = seconds(plan.stop);
    std::vector<std::pair<double, int>> presses;
    for (double minute = first; minute < stop; minute += 60)
        for (int b = 1; b <= kPedButton; ++b) {
            const bool silent = std::any_of(plan.silences.begin(), plan.silences.end(), [&](const Plan::Silence& s) {
                return std::find(s.buttons.begin(), s.buttons.end(), b) != s.buttons.end() &&
                       minute >= seconds(s.from) && minute < seconds(s.to);
            });
            const double t = minute + 10 + 2 * b;
            if (!silent && t < stop && t >= seconds(plan.run)) presses.emplace_back(t, b);
        }
    for (const Plan::Extra& e : plan.extras)
        for (int i = 0; i < e.presses; ++i) presses.emplace_back(seconds(e.clock) + 40 + i * 0.5, e.button);
    std::sort(presses.begin(), presses.end());
    for (const auto& [t, b] : presses) d.Press(b, t);
    d.Marker(16, (plan.day + plan.stop).c_str());
    return d;
}

std::vector<CountFinding> Check(const Plan& plan, const CheckSettings& thresholds = {}) {
    const Download d = DownloadOf(plan);
    StatusOr<std::vector<CountFinding>> findings =
        CheckCount(d.Source(), DefaultPeakPeriods(), thresholds, plan.warnings);
    EXPECT_TRUE(findings.ok()) << findings.message().toStdString();
    return findings.ok() ? *findings : std::vector<CountFinding>{};
}

std::string Describe(const std::vector<CountFinding>& findings) {
    std::string text;
    for (const CountFinding& f : findings)
        text += f.code.toStdString() + " " + f.start.toString(Qt::ISODate).toStdString() + ".." +
                f.end.toString(Qt::ISODate).toStdString() + " " + f.message.toStdString() + "\n";
    return text.empty() ? "(none)" : text;
}

QDateTime Local(const std::string& clock) { return QDateTimeFromDateTime(At(clock.c_str())); }

// Extra presses of every vehicle movement in the quarter hour from `clock`.
std::vector<Plan::Extra> EveryMovement(const char* clock, int presses) {
    std::vector<Plan::Extra> extras;
    for (int b = 1; b <= kVehicleButtons; ++b) extras.push_back({b, clock, presses});
    return extras;
}

struct CheckCase {
    const char* what;
    Plan plan;
    CheckSettings thresholds;
    // The one finding expected (nullptr: none), its span as clock times of the plan's day.
    const char* code;
    const char* from;
    const char* to;  // nullptr: a finding without an end
};

CheckSettings With(const std::function<void(CheckSettings&)>& change) {
    CheckSettings s;
    change(s);
    return s;
}

TEST(CountChecksTest, EachCheckAtItsThresholdAndJustShortOfIt) {
    const std::vector<int> vehicles = {1, 2, 3, 4, 5, 6};
    const CheckCase cases[] = {
        {"a steady count", {}, {}, nullptr, nullptr, nullptr},
        // Pedestrians go on counting through the hole: only vehicles close a gap.
        {"a 15-minute gap", {.silences = {{vehicles, "07:20", "07:35"}}}, {}, "gap", "07:20", "07:35"},
        {"a 14-minute gap", {.silences = {{vehicles, "07:20", "07:34"}}}, {}, nullptr, nullptr, nullptr},
        {"a gap at the end of the study", {.silences = {{vehicles, "08:44", "09:00"}}}, {}, "gap", "08:44", "09:00"},
        {"a longer gap setting",
         {.silences = {{vehicles, "07:20", "07:35"}}},
         With([](CheckSettings& s) { s.GapMinutes = 16; }),
         nullptr,
         nullptr,
         nullptr},
        // The rest of Northbound counts 2 a minute: 120 in the hour.
        {"a movement at zero for an hour", {.silences = {{{1}, "07:30", "08:30"}}}, {}, "stuck", "07:30", "08:30"},
        {"a movement at zero for 59 minutes", {.silences = {{{1}, "07:30", "08:29"}}}, {}, nullptr, nullptr, nullptr},
        {"the rest of the approach at the setting",
         {.silences = {{{1}, "07:30", "08:30"}}},
         With([](CheckSettings& s) { s.StuckApproachVehicles = 120; }),
         "stuck",
         "07:30",
         "08:30"},
        {"the rest of the approach one short of the setting",
         {.silences = {{{1}, "07:30", "08:30"}}},
         With([](CheckSettings& s) { s.StuckApproachVehicles = 121; }),
         nullptr,
         nullptr,
         nullptr},
        // The other movements of the approach at zero too: a gap of the approach, not a stuck key.
        {"the whole approach at zero", {.silences = {{{1, 2, 3}, "07:30", "08:30"}}}, {}, nullptr, nullptr, nullptr},
        // 15 + 31 = 46 in the quarter, over 3 x 15 and over 30.
        {"a spike", {.extras = {{4, "08:00", 31}}}, {}, "spike", "08:00", "08:15"},
        {"three times the median", {.extras = {{4, "08:00", 30}}}, {}, nullptr, nullptr, nullptr},
        {"a spike at the vehicles setting",
         {.extras = {{4, "08:00", 31}}},
         With([](CheckSettings& s) { s.SpikeVehicles = 45; }),
         "spike",
         "08:00",
         "08:15"},
        {"a spike not over the vehicles setting",
         {.extras = {{4, "08:00", 31}}},
         With([](CheckSettings& s) { s.SpikeVehicles = 46; }),
         nullptr,
         nullptr,
         nullptr},
        {"a spike in the first interval", {.extras = {{4, "07:00", 31}}}, {}, "spike", "07:00", "07:15"},
        // 11 more per movement at 08:00: the hours from 07:15 to 08:00 hold 426, the busiest quarter
        // 156: PHF 426 / 624 = 0.68. With 10 more: 420 / 600 = 0.70, not below.
        {"a low PHF", {.extras = EveryMovement("08:00", 11)}, {}, "low-phf", "07:15", "08:15"},
        {"a PHF of 0.70", {.extras = EveryMovement("08:00", 10)}, {}, nullptr, nullptr, nullptr},
        {"a PHF under a higher setting",
         {.extras = EveryMovement("08:00", 10)},
         With([](CheckSettings& s) { s.LowPhf = 0.71; }),
         "low-phf",
         "07:15",
         "08:15"},
        {"a short first interval", {.run = "07:07"}, {}, "partial", "07:07", "07:15"},
        {"a short last interval", {.stop = "08:58:30"}, {}, "partial", "08:45", "08:59"},
        {"a start on the quarter hour", {.run = "07:15"}, {}, nullptr, nullptr, nullptr},
        {"a Saturday", {.day = "+2 "}, {}, "weekend", "07:00", nullptr},
        {"a Friday", {.day = "+1 "}, {}, nullptr, nullptr, nullptr},
        {"a reading warning",
         {.warnings = {{QStringLiteral("The file ends inside a record."), QStringLiteral("Damaged file")}}},
         {},
         "damaged",
         "07:00",
         nullptr},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<CountFinding> findings = Check(c.plan, c.thresholds);
        if (c.code == nullptr) {
            EXPECT_TRUE(findings.empty()) << Describe(findings);
            continue;
        }
        ASSERT_EQ(findings.size(), 1u) << Describe(findings);
        const CountFinding& f = findings.front();
        EXPECT_EQ(f.code, QLatin1String(c.code));
        const bool info = f.code == QLatin1String("partial") || f.code == QLatin1String("weekend");
        EXPECT_EQ(f.severity, info ? FindingSeverity::Info : FindingSeverity::Warning);
        EXPECT_EQ(f.start, Local(c.plan.day + c.from));
        EXPECT_EQ(f.end, c.to ? Local(c.plan.day + c.to) : QDateTime()) << Describe(findings);
        EXPECT_FALSE(f.message.isEmpty());
    }
}

TEST(CountChecksTest, MessagesNameWhatTheUserLooksFor) {
    const std::vector<CountFinding> stuck = Check({.silences = {{{1}, "07:30", "08:45"}}});
    ASSERT_EQ(stuck.size(), 1u) << Describe(stuck);
    // 75 minutes in which Northbound Thru and Right counted 2 a minute.
    EXPECT_TRUE(stuck[0].message.contains(QLatin1String("Northbound Left"))) << stuck[0].message.toStdString();
    EXPECT_TRUE(stuck[0].message.contains(QLatin1String("75 minutes"))) << stuck[0].message.toStdString();
    EXPECT_TRUE(stuck[0].message.contains(QLatin1String("150 vehicles"))) << stuck[0].message.toStdString();

    const std::vector<CountFinding> phf = Check({.extras = EveryMovement("08:00", 11)});
    ASSERT_EQ(phf.size(), 1u) << Describe(phf);
    EXPECT_TRUE(phf[0].message.contains(QLatin1String("AM"))) << phf[0].message.toStdString();
    EXPECT_TRUE(phf[0].message.contains(QLatin1String("0.68"))) << phf[0].message.toStdString();

    // A length of one minute is said as such.
    const std::vector<CountFinding> oneMinute = Check({.run = "07:14"});
    ASSERT_EQ(oneMinute.size(), 1u) << Describe(oneMinute);
    EXPECT_TRUE(oneMinute[0].message.endsWith(QLatin1String("is 1 minute long."))) << Describe(oneMinute);
    const std::vector<CountFinding> eight = Check({.run = "07:07"});
    ASSERT_EQ(eight.size(), 1u) << Describe(eight);
    EXPECT_TRUE(eight[0].message.endsWith(QLatin1String("is 8 minutes long."))) << Describe(eight);
}

TEST(CountChecksTest, FindingsComeInTimeOrder) {
    Plan plan;
    plan.day = "+2 ";
    plan.silences = {{{1, 2, 3, 4, 5, 6}, "08:20", "08:40"}};
    plan.extras = {{5, "07:30", 40}};
    const std::vector<CountFinding> findings = Check(plan);
    std::vector<std::string> codes;
    for (const CountFinding& f : findings) codes.push_back(f.code.toStdString());
    EXPECT_EQ(codes, (std::vector<std::string>{"weekend", "spike", "gap"})) << Describe(findings);
}

TEST(CountChecksTest, ThresholdsComeFromTheChecksGroup) {
    QTemporaryDir dir;
    SettingsLocation location;
    location.iniPath = dir.filePath(QStringLiteral("Corvanta.ini"));
    EXPECT_EQ(SettingsStore(location).LoadCheckSettings(), CheckSettings{});
    {
        QSettings ini(location.iniPath, QSettings::IniFormat);
        ini.setValue(QStringLiteral("checks/gapminutes"), 20);   // names in any case, as the rest of the store
        ini.setValue(QStringLiteral("checks/StuckMinutes"), 0);  // out of range: the default
        ini.setValue(QStringLiteral("checks/StuckApproachVehicles"), 80);
        ini.setValue(QStringLiteral("checks/SpikeRatio"), QStringLiteral("2.5"));
        ini.setValue(QStringLiteral("checks/SpikeVehicles"), QStringLiteral("many"));  // not a number
        ini.setValue(QStringLiteral("checks/LowPhf"), QStringLiteral("1.5"));          // no PHF
    }
    CheckSettings expected;
    expected.GapMinutes = 20;
    expected.StuckApproachVehicles = 80;
    expected.SpikeRatio = 2.5;
    EXPECT_EQ(SettingsStore(location).LoadCheckSettings(), expected);
}

}  // namespace
}  // namespace corvanta
