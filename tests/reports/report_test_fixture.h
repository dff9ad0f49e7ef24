#pragma once
// The study whose report the tests work out by hand, and the request that reports it.
//
// 18 buttons, 15-minute intervals from 07:00 to 08:14 (five intervals):
//   button 1 "Left" (Northbound):   10 20 30 40 40
//   button 2 "Thru" (Northbound):    1  1  1  1  1
//   button 3 "Right" (Southbound):   0  0  0  0  4
//   button 4 "Peds" (Northbound, data type 2): 2 in the first interval
//   button 5 the "Trucks" shift; its set holds a shifted "Left" (Northbound) that never counts.

#include "report.h"
#include "report_fixtures.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace corvanta::testing {

inline Download HandCountedDownload() {
    Download d(18);
    d.Approach(1, "Northbound").Approach(2, "Southbound");
    d.Define(0, 1, kButtonTally, "Left", 1)
        .Define(0, 2, kButtonTally, "Thru", 1)
        .Define(0, 3, kButtonTally, "Right", 2)
        .Define(0, 4, kButtonTally, "Peds", 1, 0, 2)
        .Define(0, 5, kButtonShift, "Trucks")
        .Define(5, 1, kButtonShiftedTally, "Left", 1);
    SetHeaderLocation(d.header, QStringLiteral("Main St / 5th"));
    d.unit.mainHeader = d.header;
    d.Run("07:00");
    const double start = Download::Seconds("07:00");
    std::vector<std::pair<double, int>> presses;
    const int left[] = {10, 20, 30, 40, 40};
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < left[k]; ++i) presses.emplace_back(start + k * 900 + 1 + i * 0.5, 1);
        presses.emplace_back(start + k * 900 + 30, 2);
    }
    for (int i = 0; i < 4; ++i) presses.emplace_back(start + 4 * 900 + 40 + i, 3);
    presses.emplace_back(start + 50, 4);
    presses.emplace_back(start + 51, 4);
    std::sort(presses.begin(), presses.end());
    for (const auto& [seconds, button] : presses) d.Press(button, seconds);
    d.Marker(16, "08:14:30");
    return d;
}

inline ReportRequest HandCountedRequest(const Download& d) {
    ReportTexts texts;
    texts.companyName = QStringLiteral("Stelvora Traffic Data");
    texts.fileName = QStringLiteral("/data/Main St.cvd");
    texts.printedAt = At("12:30");
    return ProposeReportRequest(d.Source(), 0, texts);
}

// The column list of the study with only the items of `labels` ticked.
inline std::vector<ColumnItem> Ticked(const Download& d, std::initializer_list<const char*> labels) {
    std::vector<ColumnItem> items = ListColumnCandidates(d.studies.at(0).header).items;
    for (ColumnItem& item : items)
        item.ticked = std::any_of(labels.begin(), labels.end(),
                                  [&item](const char* label) { return item.label == QLatin1String(label); });
    return items;
}

}  // namespace corvanta::testing
