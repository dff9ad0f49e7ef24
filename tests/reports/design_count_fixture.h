#pragma once
// A four-leg count with trucks, worked out by hand for the peak-period figures.
//
// 18 buttons, approaches 1 "Northbound", 2 "Southbound", 3 "Eastbound", 4 "Westbound"; buttons
// 1-3 NB Left/Thru/Right, 4-6 SB, 7-9 EB, 10-12 WB; 13 "Peds" (Northbound, data type 2), 14
// "Bikes" (Eastbound, data type 3), 15 the "Trucks" shift, 16 "U-Turn" (Northbound, a vehicle
// that no UTDF field takes). 15-minute intervals 07:00..08:45 (eight intervals):
//
//   NB Left   5 10 12  8  6  2  2  2        NB Thru   20 30 40 35 30 10 10 10
//   NB Right  4  4  4  4  4  4  4  4        NB Thru Trucks 0 2 4 2 0 0 0 0
//   SB Left   1  1  1  1  1  1  1  1        SB Thru   10 10 10 10 10 10 10 10
//   EB Right  0  3  3  3  3  0  0  0        EB Right Trucks 0 0 1 0 1 0 0 0
//   WB Left   2  2  2  2  2  2  2  2        U-Turn     0  1  0  0  0  0  0  0
//   Peds      3  2  0  1  0  0  0 100       Bikes      0  1  0  1  0  0  0  0
//
// Vehicles per interval: 42 63 77 65 57 29 29 29 (391). Hour windows: 247 262 228 180 144, so the
// peak hour is 07:15-08:15 with 262 vehicles, 10 of them trucks; the pedestrians' 100 at 08:45
// decide nothing.

#include "report_fixtures.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace corvanta::testing {

inline Download DesignDownload() {
    Download d(18);
    d.Approach(1, "Northbound").Approach(2, "Southbound").Approach(3, "Eastbound").Approach(4, "Westbound");
    const char* turns[] = {"Left", "Thru", "Right"};
    for (int a = 0; a < 4; ++a)
        for (int t = 0; t < 3; ++t) d.Define(0, a * 3 + t + 1, kButtonTally, turns[t], a + 1);
    d.Define(0, 13, kButtonTally, "Peds", 1, 0, 2)
        .Define(0, 14, kButtonTally, "Bikes", 3, 0, 3)
        .Define(0, 15, kButtonShift, "Trucks")
        .Define(0, 16, kButtonTally, "U-Turn", 1);
    for (int b = 1; b <= 12; ++b) d.Define(15, b, kButtonShiftedTally, turns[(b - 1) % 3], (b - 1) / 3 + 1);
    SetHeaderLocation(d.header, QStringLiteral("Harbour Rd / Mill Ln"));
    d.unit.mainHeader = d.header;

    struct Series {
        int button;
        bool trucks;
        std::array<int, 8> counts;
    };
    const Series series[] = {
        {1, false, {5, 10, 12, 8, 6, 2, 2, 2}},  {2, false, {20, 30, 40, 35, 30, 10, 10, 10}},
        {3, false, {4, 4, 4, 4, 4, 4, 4, 4}},    {2, true, {0, 2, 4, 2, 0, 0, 0, 0}},
        {4, false, {1, 1, 1, 1, 1, 1, 1, 1}},    {5, false, {10, 10, 10, 10, 10, 10, 10, 10}},
        {9, false, {0, 3, 3, 3, 3, 0, 0, 0}},    {9, true, {0, 0, 1, 0, 1, 0, 0, 0}},
        {10, false, {2, 2, 2, 2, 2, 2, 2, 2}},   {16, false, {0, 1, 0, 0, 0, 0, 0, 0}},
        {13, false, {3, 2, 0, 1, 0, 0, 0, 100}}, {14, false, {0, 1, 0, 1, 0, 0, 0, 0}},
    };
    d.Run("07:00");
    const double start = Download::Seconds("07:00");
    std::vector<std::pair<double, int>> presses;
    for (const Series& s : series)
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < s.counts[static_cast<std::size_t>(k)]; ++i) {
                // Each series has its own stretch of the interval; a truck is the shift and the tally.
                const double t = start + k * 900 + 2 + (s.button + (s.trucks ? 18 : 0)) * 20 + i * 0.125;
                if (s.trucks) presses.emplace_back(t - 0.0625, 15);
                presses.emplace_back(t, s.button);
            }
    std::sort(presses.begin(), presses.end());
    for (const auto& [seconds, button] : presses) d.Press(button, seconds);
    d.Marker(16, "08:59:30");
    return d;
}

}  // namespace corvanta::testing
