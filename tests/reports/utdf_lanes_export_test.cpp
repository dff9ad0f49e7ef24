// The UTDF [Lanes] file of one period's peak hour, for a count whose peak hour, PHF and HV% are
// worked out by hand below, through the one export entry both front ends call.

#include "utdf_lanes_export.h"
#include "export.h"
#include "report_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace corvanta {
namespace {

using testing::Download;

// Buttons 1 NB Left, 2 NB Thru, 3 NB Right, 4 SB Thru, 5 EB Right, 6 WB Left, 7 "Peds"
// (Northbound: the south leg's crosswalk, data type 2), 8 "Bikes" (Northbound, data type 3),
// 9 the "Trucks" shift (left out with `trucks` false). Eight 15-minute intervals from 16:00:
//
//   NB Left    4  6  8  6  4  2  2  2     NB Thru  10 30 40 30 15 10 10 10
//   NB Thru Trucks 0 2 2 0 0 0 0 0        NB Right  5  5  5  5  5  5  5  5
//   SB Thru   10 10 10 10 10 10 10 10     EB Right  3  3  3  3  3  0  0  0
//   EB Right Trucks 0 0 1 1 0 0 0 0       WB Left   2  2  2  2  2  2  2  2
//   Peds       1  2  3  4  0  0  0 50     Bikes     0  1  1  1  0  0  0  0
//
// Vehicles per interval: 34 58 71 57 39 29 29 29; hours from 16:00, 16:15, 16:30, 16:45, 17:00:
// 220 225 196 154 126, so the peak hour is 16:15-17:15 (intervals 2-5), whatever the 50
// pedestrians at 17:45 do.
Download LanesCount(bool trucks) {
    Download d(9);
    d.Approach(1, "Northbound").Approach(2, "Southbound").Approach(3, "Eastbound").Approach(4, "Westbound");
    d.Define(0, 1, kButtonTally, "Left", 1)
        .Define(0, 2, kButtonTally, "Thru", 1)
        .Define(0, 3, kButtonTally, "Right", 1)
        .Define(0, 4, kButtonTally, "Thru", 2)
        .Define(0, 5, kButtonTally, "Right", 3)
        .Define(0, 6, kButtonTally, "Left", 4)
        .Define(0, 7, kButtonTally, "Peds", 1, 0, 2)
        .Define(0, 8, kButtonTally, "Bikes", 1, 0, 3);
    if (trucks) {
        d.Define(0, 9, kButtonShift, "Trucks");
        const std::pair<const char*, int> shifted[] = {{"Left", 1}, {"Thru", 1},  {"Right", 1},
                                                       {"Thru", 2}, {"Right", 3}, {"Left", 4}};
        for (int b = 1; b <= 6; ++b) d.Define(9, b, kButtonShiftedTally, shifted[b - 1].first, shifted[b - 1].second);
    }
    SetHeaderComments(d.header, QStringLiteral("417"));
    d.unit.mainHeader = d.header;

    struct Series {
        int button;
        bool trucks;
        std::array<int, 8> counts;
    };
    const Series series[] = {
        {1, false, {4, 6, 8, 6, 4, 2, 2, 2}},         {2, false, {10, 30, 40, 30, 15, 10, 10, 10}},
        {2, true, {0, 2, 2, 0, 0, 0, 0, 0}},          {3, false, {5, 5, 5, 5, 5, 5, 5, 5}},
        {4, false, {10, 10, 10, 10, 10, 10, 10, 10}}, {5, false, {3, 3, 3, 3, 3, 0, 0, 0}},
        {5, true, {0, 0, 1, 1, 0, 0, 0, 0}},          {6, false, {2, 2, 2, 2, 2, 2, 2, 2}},
        {7, false, {1, 2, 3, 4, 0, 0, 0, 50}},        {8, false, {0, 1, 1, 1, 0, 0, 0, 0}},
    };
    d.Run("16:00");
    const double start = Download::Seconds("16:00");
    std::vector<std::pair<double, int>> presses;
    for (const Series& s : series) {
        if (s.trucks && !trucks) continue;
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < s.counts[static_cast<std::size_t>(k)]; ++i) {
                const double t = start + k * 900 + 2 + (s.button + (s.trucks ? 9 : 0)) * 30 + i * 0.25;
                if (s.trucks) presses.emplace_back(t - 0.125, 9);  // a truck: the shift, then the tally
                presses.emplace_back(t, s.button);
            }
    }
    std::sort(presses.begin(), presses.end());
    for (const auto& [seconds, button] : presses) d.Press(button, seconds);
    d.Marker(16, "17:59:30");
    return d;
}

struct Written {
    ExportOutcome outcome;
    QByteArray bytes;
};

Written ExportLanes(const Download& d, const QString& periodName, const QString& periods = {}) {
    static QTemporaryDir dir;
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    request.type = ExportType::UtdfLanes;
    request.peakPeriodName = periodName;
    if (!periods.isEmpty()) request.peakPeriods = periods;
    request.fileName = dir.filePath(QStringLiteral("lanes.csv"));
    QFile::remove(request.fileName);
    Written w{ExportStudy(d.Source(), request), {}};
    QFile file(request.fileName);
    if (file.open(QIODevice::ReadOnly)) w.bytes = file.readAll();
    return w;
}

const char kHeader[] =
    "[Lanes]\n"
    "Lane Group Data\n"
    "RECORDNAME,INTID,NBL,NBT,NBR,SBL,SBT,SBR,EBL,EBT,EBR,WBL,WBT,WBR,PED,HOLD\n";

// In 16:15-17:15 (every class):
//   NBL 6+8+6+4 = 24, highest quarter 8: PHF 24/32 = 0.75, no trucks: 0%
//   NBT 32+42+30+15 = 119 (4 trucks), highest 42: PHF 119/168 = 0.708 -> 0.71; HV 4/119 = 3.4% -> 3
//   NBR 20, PHF 20/20 = 1.00; SBT 40, 1.00; WBL 8, 1.00
//   EBR 3+4+4+3 = 14 (2 trucks), highest 4: PHF 14/16 = 0.875 -> 0.88; HV 2/14 = 14.3% -> 14
// Pedestrians on the south leg's crosswalk 2+3+4+0 = 9: EBR and WBL turn into the south leg.
// Bicycles of the northbound approach 1+1+1+0 = 3: NBR crosses them. SBL, SBR, EBL, EBT, WBT and
// WBR are not counted: empty.
TEST(UtdfLanesExportTest, PeakHourVolumesPedsBikesPhfAndHeavyShareByHand) {
    const Written w = ExportLanes(LanesCount(true), QStringLiteral("pm"));  // the name in any case
    ASSERT_TRUE(w.outcome.status.ok()) << w.outcome.status.message().toStdString();
    EXPECT_EQ(w.bytes.toStdString(), std::string(kHeader) +
                                         "Volume,417,24,119,20,,40,,,,14,8,,,,\n"
                                         "Peds,417,,,,,,,,,9,9,,,,\n"
                                         "Bicycles,417,,,3,,,,,,,,,,,\n"
                                         "PHF,417,0.75,0.71,1.00,,1.00,,,,0.88,1.00,,,,\n"
                                         "HeavyVehicles,417,0,3,0,,0,,,,14,0,,,,\n");
}

// Without a heavy class the shares are not known, not 0: every HeavyVehicles field stays empty.
// The volumes lose the trucks: NBT 115 (30+40+30+15, highest 40: 115/160 = 0.72), EBR 12 (1.00).
TEST(UtdfLanesExportTest, WithoutAHeavyClassTheSharesStayEmpty) {
    const Written w = ExportLanes(LanesCount(false), QStringLiteral("PM"));
    ASSERT_TRUE(w.outcome.status.ok()) << w.outcome.status.message().toStdString();
    EXPECT_EQ(w.bytes.toStdString(), std::string(kHeader) +
                                         "Volume,417,24,115,20,,40,,,,12,8,,,,\n"
                                         "Peds,417,,,,,,,,,9,9,,,,\n"
                                         "Bicycles,417,,,3,,,,,,,,,,,\n"
                                         "PHF,417,0.75,0.72,1.00,,1.00,,,,1.00,1.00,,,,\n"
                                         "HeavyVehicles,417,,,,,,,,,,,,,,\n");
}

// An unknown name and a period the count does not reach are refused, and nothing is written.
TEST(UtdfLanesExportTest, UnknownPeriodAndPeriodWithoutCountsAreRefused) {
    const Download d = LanesCount(true);
    const struct {
        const char* name;
        const char* periods;
        const char* message;
    } cases[] = {
        {"Noon", "", "There is no peak period \"Noon\"; the peak periods are AM, Midday, PM."},
        {"AM", "", "The selection holds no whole hour of counts in the peak period AM=06:00-10:00."},
        // 17:30-19:00 holds only two quarters of the count.
        {"Late", "Late=17:30-19:00",
         "The selection holds no whole hour of counts in the peak period Late=17:30-19:00."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Written w = ExportLanes(d, QLatin1String(c.name), QLatin1String(c.periods));
        EXPECT_EQ(w.outcome.status.code(), StatusCode::kInvalid);
        EXPECT_EQ(w.outcome.status.message().toStdString(), c.message);
        EXPECT_TRUE(w.outcome.writtenFiles.isEmpty());
        EXPECT_TRUE(w.bytes.isEmpty());
    }
}

// The node number given replaces the comments' one in every record.
TEST(UtdfLanesExportTest, NodeNumberOfTheRequestIsTheIntid) {
    const Download d = LanesCount(true);
    ExportRequest request = ProposeExportRequest(d.Source(), ExportOptions{}, 0);
    EXPECT_EQ(request.nodeNumber, 417);
    request.peakPeriodName = QStringLiteral("PM");
    request.nodeNumber = 12;
    const StatusOr<QByteArray> bytes = UtdfLanesOfSelection(d.Source(), request);
    ASSERT_TRUE(bytes.ok()) << bytes.message().toStdString();
    const QList<QByteArray> lines = bytes->split('\n');
    ASSERT_EQ(lines.size(), 9);  // three header lines, five records, the end of the last line
    for (int i = 3; i < 8; ++i) EXPECT_TRUE(lines[i].contains(",12,")) << lines[i].toStdString();
}

}  // namespace
}  // namespace corvanta
