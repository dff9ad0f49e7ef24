// Reads any bytes as a study data file. A file that loads must decode, and when written back it
// must load again to the same raw image and decode to the same number of studies.

#include "decoder.h"
#include "study_file.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace corvanta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    StudyFileContext context;
    context.now = 45000;
    context.confirmNewerVersion = [](const StudyMessage&) { return true; };
    UnitData unit;
    const ReadResult read = ReadStudyFileBytes(bytes, QStringLiteral("fuzz.cvd"), context, unit);
    if (read.status.code() != StatusCode::kOk) return 0;

    std::vector<uint8_t> raw = read.rawImage;
    ProcessedData first;
    DecodeRawImage(raw, unit, false, first);
    RetimeVideoStudies(first.studies, first.events);

    const QByteArray written = DownloadFileBytes(unit, raw, true);
    UnitData again;
    const ReadResult reread = ReadStudyFileBytes(written, QStringLiteral("again.cvd"), context, again);
    if (reread.status.code() != StatusCode::kOk || reread.rawImage != raw) __builtin_trap();
    std::vector<uint8_t> rawAgain = reread.rawImage;
    ProcessedData second;
    DecodeRawImage(rawAgain, again, false, second);
    if (second.studies.size() != first.studies.size()) __builtin_trap();
    return 0;
}
