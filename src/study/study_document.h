#pragma once
// StudyDocument: the data now on screen, one download or one study data file. It holds the unit
// data (unit information, headers, origin, file name, start time override), the raw image as
// downloaded or read, the events and studies decoded from it, one merge mark per study, and
// whether the data has been saved since it arrived.
//
// Both front ends work through it: the data summary window shows it, corvanta-cli prints and
// writes it, and each only asks the user for choices and shows the messages returned here. So a
// download is decoded and saved the same way in either, and whatever else is made from the data
// (exports, reports) starts from this one place.
//
// The usual order:
//   BeginDownload (a unit's download) or ReadFile (a study data file)
//   SetRawImage   (the complete raw image: handed over at the download's end, or the file's)
//   Decode        (events and studies; the messages come back to be shown)
//   SaveWholeDownload / SaveSeveralStudies / WriteWholeDownload
//
// Threads: the GUI thread (the tool's main thread) only. A running download fills an image of the
// communication thread's own; the complete image comes over by value when it ends (SetRawImage, or
// the window's assignment to Raw()). Messages are returned as values; nothing here shows anything.

#include "button_table.h"
#include "decoder.h"
#include "file_naming.h"
#include "header_editing.h"
#include "raw_image.h"
#include "study_data.h"
#include "study_file.h"
#include "study_message.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QSaveFile;

namespace corvanta {

class StudyDocument {
public:
    StudyDocument() = default;
    StudyDocument(const StudyDocument&) = delete;
    StudyDocument& operator=(const StudyDocument&) = delete;

    // --- What it holds ------------------------------------------------------------------------
    // The unit data. Writable for the steps that belong to the caller: the start time override
    // typed for a corrupt start time, the show-again flag, header editing.
    UnitData& Unit() { return unit_; }
    const UnitData& Unit() const { return unit_; }
    // The raw image. Writable for the window that takes a finished download's image over (the
    // download fills an image of its own meanwhile); everything else replaces it with SetRawImage.
    RawImage& Raw() { return raw_; }
    const RawImage& Raw() const { return raw_; }
    // The bytes received so far (never more than the image holds).
    std::span<const uint8_t> RawBytes() const;
    // The decoded events and studies, with the study on display (which a window steps).
    ProcessedData& Data() { return data_; }
    const ProcessedData& Data() const { return data_; }
    // One mark per study after Decode, for merging neighbouring studies.
    std::vector<uint8_t>& MergeMarks() { return mergeMarks_; }
    // Whether the data has been saved since it arrived (true while there is nothing to lose).
    // The window's showing and closing steps set it too.
    bool& Saved() { return saved_; }
    bool Saved() const { return saved_; }

    // --- Filling it ---------------------------------------------------------------------------
    // Drops the decoded events and studies and the merge marks (the raw image and unit data stay).
    void ClearDecoded();
    // Frees the raw image and resets its counters and flags (the decoded data stays).
    void ReleaseRawImage();
    // A download of the unit described by `info` starts: the decoded data goes, the unit data
    // takes `info` and the download's headers from `defaultTable` (PrepareDownloadHeaders with
    // `videoInterval` and `now`; the start time override is kept). False when the header sets could not be
    // allocated: SetsAllocationMessage() is due, and the download may still go on.
    bool BeginDownload(const UnitInfo& info, const ButtonTable& defaultTable, uint8_t videoInterval, double now);
    // Reads the study data file at `path` into the unit data (ReadStudyFile); when it loads, the
    // start time override is cleared (one typed for a unit belongs to that unit's download). The
    // file's raw image comes back in the result, for SetRawImage. Its messages are to be shown in
    // order.
    ReadResult ReadFile(const QString& path, const StudyFileContext& context);
    // Takes a complete raw image (a file's, or a download's at its end): the decoded data goes and
    // the image counts as received in full.
    void SetRawImage(std::vector<uint8_t> bytes);

    // --- Decoding -----------------------------------------------------------------------------
    // Decodes the bytes received into events and studies (the earlier ones go), re-times video
    // studies, shows the first study and gives every study a clear merge mark. With
    // `firstOfDownload` (a download's first decoding) data not from a file first gets the data
    // pointer of the bytes received (they differ from the unit's own when the debug window set
    // another amount), so that a saved file holds them all. `dataPointerOverrideActive` as for
    // DecodeRawImage. Data that did not come from a file counts as not saved. The result's
    // messages are to be shown in order.
    DecodeResult Decode(bool dataPointerOverrideActive, bool firstOfDownload);
    // Joins each study whose merge mark is set with the study after it (MergePass on the bytes
    // received) and decodes the image again. The messages of both steps come back in order.
    StudyMessages MergeMarkedStudies(bool dataPointerOverrideActive);

    // --- Saving -------------------------------------------------------------------------------
    // Writes the whole download without per-study headers to `path` (replacing a file there; the
    // caller asked first). On success the document is saved, named `path` and counts as from a
    // file. A failed write leaves an earlier file intact and changes nothing here.
    Status SaveWholeDownload(const QString& path);
    // The same bytes (with per-study headers when `withStudyHeaders`) into `file`, opened for
    // writing by the caller, then committed; on failure the write is cancelled and the error is
    // in the result. The saved state is left alone.
    Status WriteWholeDownload(QSaveFile& file, bool withStudyHeaders);
    // Writes what a save request asks for, one file at a time so that every message comes at its
    // step: the raw data file first (when asked), then each ticked study in row order, under names
    // made unique within the save (WithUniqueNames), until an overwrite is declined
    // (request.confirmOverwrite). `showMessages` gets each step's messages as soon as the step is
    // done; `busy` (optional) is told when a write starts (true) and ends (false). When a study was written the
    // document is saved, has no single file name and counts as from a file. Returns every step's outcome summed
    // (messages and files in order).
    SaveOutcome SaveSeveralStudies(const SaveRequest& request,
                                   const std::function<void(const StudyMessages&)>& showMessages,
                                   const std::function<void(bool)>& busy = {});

private:
    UnitData unit_;
    RawImage raw_;
    ProcessedData data_;
    std::vector<uint8_t> mergeMarks_;
    bool saved_ = true;
};

// The built-in default layout (the program's fallback when no layout file can be read), with the
// data type names of fresh settings.
ButtonTable BuiltInButtonTable();

}  // namespace corvanta
