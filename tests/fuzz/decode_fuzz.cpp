// Decodes any bytes as a raw image. The first input byte picks the firmware and the button
// count, the second the number of per-study headers. Decoding twice finds the same studies
// (empty ones are neutralised the first time), and every study written as a single-study file
// reads back as that one study.

#include "decoder.h"
#include "study_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace corvanta;

// Bits of the first byte: 0 and 1 firmware, 2 memory size, 3 buttons, 4 video mode, 5 override.
// For example 0x1A gives V2.07, size code 1, 18 buttons, video on and override off.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Two bytes are enough: the image is then empty and is still decoded.
    if (size < 2) return 0;
    static const char* const kFirmware[] = {"V3.04", "V3.02", "V2.07", "V1.05"};
    UnitData unit;
    std::strcpy(unit.unitInfo.firmwareVersion, kFirmware[data[0] & 3]);
    unit.unitInfo.memorySizeCode = (data[0] & 4) ? 16 : 1;
    unit.mainHeader.buttonCount = (data[0] & 8) ? 18 : 14;
    // Follows the button count, which is part of the header passed in, and precedes the write to
    // sets[0][11].
    AllocateSets(unit.mainHeader);
    AllocateApproaches(unit.mainHeader);
    unit.mainHeader.videoMode = (data[0] >> 4) & 1;
    unit.mainHeader.videoInterval = 15;
    if (unit.mainHeader.videoMode) unit.mainHeader.sets[0][11].type = kButtonVideoInterval;
    // The remainder is 0 to 4, and both 0 and 1 leave the main header alone, without per-study
    // headers.
    const int headers = data[1] % 5;
    if (headers >= 2) {
        unit.mainHeader.headerCount = headers;
        // Copied once the main header is complete. The copies' own count is then cleared, so only
        // the main header carries one.
        unit.studyHeaders.assign(static_cast<std::size_t>(headers), unit.mainHeader);
        for (StudyHeader& h : unit.studyHeaders) h.headerCount = 0;
    }
    std::vector<uint8_t> raw(data + 2, data + size);
    const bool override = (data[0] & 0x20) != 0;

    ProcessedData first;
    const DecodeResult result = DecodeRawImage(raw, unit, override, first);
    RetimeVideoStudies(first.studies, first.events);
    if (result.dataPointerMoved && RecordedBytes(unit.unitInfo) > static_cast<long long>(raw.size())) __builtin_trap();

    ProcessedData second;
    // Runs on the same vector, as changed by the first pass, and without the override.
    DecodeRawImage(raw, unit, false, second);
    if (second.studies.size() != first.studies.size()) __builtin_trap();
    for (std::size_t i = 0; i < first.studies.size(); ++i) {
        const STUDY_DATA& a = first.studies[i];
        const STUDY_DATA& b = second.studies[i];
        if (a.startStamp != b.startStamp || a.stopStamp != b.stopStamp || a.buttonCounts != b.buttonCounts ||
            a.rawOffset != b.rawOffset || a.rawLength != b.rawLength)
            __builtin_trap();
        // The offset is tested for being negative first, since the cast to an unsigned type would
        // turn it into a huge value.
        if (a.rawOffset < 0 || a.rawLength < a.startRecordLength ||
            static_cast<std::size_t>(a.rawOffset) + static_cast<std::size_t>(a.rawLength) > raw.size())
            __builtin_trap();
    }

    for (const STUDY_DATA& study : second.studies) {
        const QByteArray file = StudyFileBytes(unit.unitInfo, study, raw);
        if (file.isEmpty()) __builtin_trap();
        UnitData single;
        const ReadResult read = ReadStudyFileBytes(file, QStringLiteral("single.cvd"), StudyFileContext{}, single);
        if (read.status.code() != StatusCode::kOk) __builtin_trap();
        // Decoding may change the image, so it gets a copy it can write to.
        std::vector<uint8_t> singleRaw = read.rawImage;
        ProcessedData decoded;
        DecodeRawImage(singleRaw, single, false, decoded);
        if (decoded.studies.size() != 1) __builtin_trap();
        const STUDY_DATA& s = decoded.studies[0];
        // Offsets are left out, because the study now lies in a file of its own.
        if (s.startStamp != study.startStamp || s.stopStamp != study.stopStamp || s.buttonCounts != study.buttonCounts)
            __builtin_trap();
    }
    return 0;
}
