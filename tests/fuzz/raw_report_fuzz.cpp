// Decodes any bytes as a raw image and takes every study found through binning and the CSV and
// time-stamp exports, as a report or export of a downloaded unit would. The first input byte
// picks the firmware, the memory size and the button count, the second the interval. Every
// study is binned over its whole span, however long its garbled stamps make it: the interval is
// lengthened instead of the study being skipped. Binning that succeeds must give a chain of whole
// intervals of that length, and every export file must have bytes.

#include "binning.h"
#include "columns.h"
#include "csv_export.h"
#include "decoder.h"
#include "export.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace corvanta;

namespace {

constexpr std::size_t kMaxIntervals = 4000;

// The interval of `minutes`, or longer when the selection would otherwise need more than
// kMaxIntervals intervals (a selection that is no finite span keeps `minutes`: binning refuses it).
int IntervalFloor(const BinSelection& selection, int minutes) {
    const double span = (selection.stop - selection.start) * 24 * 60;
    if (!(span > 0) || !std::isfinite(span) || span > 1e12) return minutes;
    const double floor = std::ceil(span / kMaxIntervals);
    return floor > minutes ? static_cast<int>(floor) : minutes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const char* const kFirmware[] = {"V3.04", "V3.02", "V2.07", "V1.05"};
    UnitData unit;
    std::strcpy(unit.unitInfo.firmwareVersion, kFirmware[data[0] & 3]);
    unit.unitInfo.memorySizeCode = (data[0] & 4) ? 16 : 1;
    unit.mainHeader.buttonCount = (data[0] & 8) ? 18 : 14;
    AllocateSets(unit.mainHeader);
    AllocateApproaches(unit.mainHeader);
    static const int kIntervals[] = {1, 5, 15, 60};
    const int interval = kIntervals[data[1] & 3];
    const bool override = (data[1] & 4) != 0;

    std::vector<uint8_t> raw(data + 2, data + size);
    ProcessedData decoded;
    DecodeRawImage(raw, unit, override, decoded);
    RetimeVideoStudies(decoded.studies, decoded.events);

    ExportOptions options;
    options.ReportInterval = interval;
    for (const STUDY_DATA& study : decoded.studies) {
        const StudySource source{unit, decoded.events, study};
        ExportRequest request = ProposeExportRequest(source, options, 0);
        request.fileName = QStringLiteral("fuzz.csv");
        // A garbled stamp can put the stop years after the start. Such a study is still binned
        // whole, with intervals long enough that it takes at most kMaxIntervals of them.
        const BinSelection selection = SelectionOf(request);
        request.intervalMinutes = IntervalFloor(selection, interval);
        IntervalChain chain;
        if (!BinStudy(source, selection, request.intervalMinutes, chain).ok()) continue;
        if (chain.intervalMinutes() != request.intervalMinutes || chain.size() > kMaxIntervals + 2) __builtin_trap();
        if (chain.slotsPerInterval() != chain.buttonCount() * (chain.buttonCount() + 1)) __builtin_trap();
        for (std::size_t k = 1; k < chain.size(); ++k)
            if (!(chain.startTime(k) > chain.startTime(k - 1))) __builtin_trap();
        const ColumnList columns = BuildExportColumns(request.columns);
        for (const ExportFile& file : StandardCsvFiles(source, request, chain, columns))
            if (file.bytes.isEmpty() || file.path.isEmpty()) __builtin_trap();
        (void)TimestampCsvBytes(source, request);
    }
    return 0;
}
