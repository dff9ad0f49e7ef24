#include "study_document.h"

#include "save_target.h"
#include "settings.h"

#include <QSaveFile>

#include <algorithm>

namespace corvanta {

std::span<const uint8_t> StudyDocument::RawBytes() const {
    const std::size_t received = std::min<std::size_t>(raw_.rawImageReceived, raw_.rawImage.size());
    return {raw_.rawImage.data(), received};
}

void StudyDocument::ClearDecoded() {
    data_.clear();
    mergeMarks_.clear();
}

void StudyDocument::ReleaseRawImage() {
    const std::size_t memoryLimit = raw_.memoryLimit;
    raw_ = RawImage{};
    raw_.memoryLimit = memoryLimit;
}

bool StudyDocument::BeginDownload(const UnitInfo& info, const ButtonTable& defaultTable, uint8_t videoInterval,
                                  double now) {
    ClearDecoded();
    unit_.unitInfo = info;
    return PrepareDownloadHeaders(unit_, defaultTable, videoInterval, now);
}

ReadResult StudyDocument::ReadFile(const QString& path, const StudyFileContext& context) {
    ReadResult read = ReadStudyFile(path, context, unit_);
    if (read.status.ok()) unit_.startTimeOverride = StartTimeOverride{};
    return read;
}

void StudyDocument::SetRawImage(std::vector<uint8_t> bytes) {
    ClearDecoded();
    raw_.rawImage = std::move(bytes);
    raw_.rawImageExpected = static_cast<uint32_t>(raw_.rawImage.size());
    raw_.rawImageReceived = static_cast<uint32_t>(raw_.rawImage.size());
    raw_.downloadDone = true;
}

DecodeResult StudyDocument::Decode(bool dataPointerOverrideActive, bool firstOfDownload) {
    const std::size_t received = RawBytes().size();
    if (firstOfDownload && !unit_.fromFile && RecordedBytes(unit_.unitInfo) != static_cast<long long>(received)) {
        const std::size_t pageSize = static_cast<std::size_t>(PageSize(unit_.unitInfo.memorySizeCode));
        const std::size_t pages = std::min<std::size_t>(received / pageSize, 0xFFFF);
        unit_.unitInfo.fullPages = static_cast<uint16_t>(pages);
        unit_.unitInfo.lastPageBytes =
            static_cast<uint16_t>(std::min<std::size_t>(received - pages * pageSize, 0xFFFF));
    }
    // Decoding neutralises the records of empty studies in the image itself, so that a file
    // saved afterwards holds no trace of them.
    DecodeResult result =
        DecodeRawImage(std::span<uint8_t>(raw_.rawImage.data(), received), unit_, dataPointerOverrideActive, data_);
    RetimeVideoStudies(data_.studies, data_.events);
    if (result.clearSaved) saved_ = false;
    mergeMarks_.assign(data_.studies.size(), 0);
    return result;
}

StudyMessages StudyDocument::MergeMarkedStudies(bool dataPointerOverrideActive) {
    const std::size_t received = RawBytes().size();
    MergePassResult merged =
        MergePass(std::span<uint8_t>(raw_.rawImage.data(), received), unit_, mergeMarks_, dataPointerOverrideActive);
    if (merged.clearSaved) saved_ = false;
    StudyMessages messages = std::move(merged.messages);
    DecodeResult decoded = Decode(dataPointerOverrideActive, false);
    messages.insert(messages.end(), decoded.messages.begin(), decoded.messages.end());
    return messages;
}

Status StudyDocument::SaveWholeDownload(const QString& path) {
    Status written = WriteDownloadFile(path, unit_, RawBytes(), false);
    if (!written.ok()) return written;
    saved_ = true;
    unit_.fileName = path;
    unit_.fromFile = true;
    return written;
}

Status StudyDocument::WriteWholeDownload(QSaveFile& file, bool withStudyHeaders) {
    // The headers carry this program's version, as every file written here does.
    const WriterVersion version = ProgramWriterVersion();
    unit_.mainHeader.writerVersion = version;
    if (withStudyHeaders)
        for (StudyHeader& header : unit_.studyHeaders) header.writerVersion = version;
    const QByteArray bytes = DownloadFileBytes(unit_, RawBytes(), withStudyHeaders);
    return WriteAndCommit(file, bytes);
}

SaveOutcome StudyDocument::SaveSeveralStudies(const SaveRequest& asked,
                                              const std::function<void(const StudyMessages&)>& showMessages,
                                              const std::function<void(bool)>& busy) {
    SaveOutcome total;
    // A name that cannot be used refuses the whole save before anything is written.
    if (const std::optional<StudyMessage> refusal = CheckSaveNames(asked)) {
        total.messages.push_back(*refusal);
        if (showMessages) showMessages(total.messages);
        return total;
    }
    // Unique across the whole save, before it is written one study at a time.
    const SaveRequest request = WithUniqueNames(asked);
    auto step = [&](const SaveRequest& part) {
        if (busy) busy(true);
        const SaveOutcome done = SaveStudies(part, unit_, data_.studies, RawBytes());
        if (busy) busy(false);
        if (showMessages) showMessages(done.messages);
        total.messages.insert(total.messages.end(), done.messages.begin(), done.messages.end());
        total.writtenFiles << done.writtenFiles;
        total.studiesSaved += done.studiesSaved;
        total.rawDataSaved = total.rawDataSaved || done.rawDataSaved;
        total.stoppedAtOverwrite = done.stoppedAtOverwrite;
        return !done.stoppedAtOverwrite;
    };
    if (request.saveRawData) {
        SaveRequest raw = request;
        raw.rows.clear();
        step(raw);
    }
    for (std::size_t i = 0; i < request.rows.size(); ++i) {
        if (!request.rows[i].save) continue;
        SaveRequest one = request;
        one.saveRawData = false;
        for (std::size_t j = 0; j < one.rows.size(); ++j) one.rows[j].save = j == i;
        if (!step(one)) break;
    }
    if (total.studiesSaved == 0) return total;
    saved_ = true;
    unit_.fileName.clear();
    unit_.fromFile = true;
    return total;
}

ButtonTable BuiltInButtonTable() {
    ButtonTable table;
    BuildFallbackTable(table, DefaultLegacyButtons(true));
    AssignDataTypes(table, Settings{}.DataTypeName);
    return table;
}

}  // namespace corvanta
