// Decodes any bytes as a raw image and takes every study found through binning and the CSV and
// time-stamp exports, as a report or export of a downloaded unit would. The first input byte
// picks the firmware, the memory size and the button count, the second the interval. Binning
// that succeeds must give a chain of whole intervals, and every export file must have bytes.

#include "binning.h"
#include "columns.h"
#include "csv_export.h"
#include "decoder.h"
#include "export.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace corvanta;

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
        request.intervalMinutes = interval;
        request.fileName = QStringLiteral("fuzz.csv");
        // A garbled stamp can put the stop years after the start; binning such a span is refused
        // or merely slow, which tells the fuzzer nothing, so the selection is kept to a week.
        const BinSelection selection = SelectionOf(request);
        if (!(selection.stop - selection.start < 7.0)) continue;
        IntervalChain chain;
        if (!BinStudy(source, selection, interval, chain)) continue;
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
