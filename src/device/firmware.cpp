#include "firmware.h"

#include "embedded_firmware.h"
#include "loader_commands.h"
#include "unit_commands.h"

#include <cstring>

namespace corvanta {

CarriedImage ChooseImage(const UnitInfo& info) {
    switch (FirmwareGeneration(info)) {
        case 3:
            if (info.buttonCount == 14) return CarriedImage::Gen3Buttons14;
            if (info.buttonCount == 18) return CarriedImage::Gen3Buttons18;
            return CarriedImage::None;
        case 2:
            return CarriedImage::Gen2;
        default:
            return CarriedImage::None;
    }
}

const char* CarriedImageFileName(CarriedImage image) {
    switch (image) {
        case CarriedImage::Gen3Buttons14:
            return "quadrelite_g3_b14_v304.hex";
        case CarriedImage::Gen3Buttons18:
            return "quadrelite_g3_b18_v304.hex";
        case CarriedImage::Gen2:
            return "quadrelite_g2_v207.hex";
        case CarriedImage::None:
            break;
    }
    return "";
}

QByteArray CarriedImageText(CarriedImage image) {
    const char* name = CarriedImageFileName(image);
    if (!*name) return {};
    for (const EmbeddedFile* f = EmbeddedFirmwareFiles(); f && f->name; ++f)
        if (std::strcmp(f->name, name) == 0)
            return QByteArray(reinterpret_cast<const char*>(f->data), static_cast<qsizetype>(f->size));
    return {};
}

std::optional<FirmwareVersionNumber> CarriedVersion(int generation) {
    if (generation == 3) return FirmwareVersionNumber{3, 0, 4};
    if (generation == 2) return FirmwareVersionNumber{2, 0, 7};
    return std::nullopt;
}

bool ProgrammingErasesCounts(const UnitInfo& info) { return !IsRecoveryModel(info.model) && RecordedBytes(info) > 0; }

namespace {
constexpr int kWakeTries = 10;
constexpr int kProbesPerTry = 3;
constexpr int kPrepareAttempts = 5;
constexpr int kMaxFailedPasses = 1000;
constexpr int kLoaderProbes = 15;
constexpr int kBlockRetries = 3;
constexpr int kLeaveAttempts = 10;
constexpr int kFinishTries = 10;
constexpr int kFinishAttemptsPerTry = 3;

bool imageIsSound(const QByteArray& text) {
    FirmwareImage check;
    return ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), check).ok() && check.blocksUsed != 0;
}
}  // namespace

FirmwareUpgrade::FirmwareUpgrade(SerialLink& link, const UnitInfo& info, CommReports& reports, const DeviceClock& clock)
    : link_(link), info_(info), reports_(reports), clock_(clock) {}

bool FirmwareUpgrade::wake() {
    for (int attempt = 0; attempt < kWakeTries; ++attempt) {
        for (int p = 0; p < kProbesPerTry; ++p)
            if (link_.Probe() == ProbeResult::kAck) return true;
        // A pulse that does not go out shows in the probes of the next attempt.
        static_cast<void>(link_.WakeUnit());
    }
    return false;
}

void FirmwareUpgrade::status(const QString& text) {
    statusText = text;
    reports_.ShowUpgradeStatus(statusText);
}

void FirmwareUpgrade::status(const char* text) { status(QString::fromLatin1(text)); }

QByteArray FirmwareUpgrade::imageText() const {
    const CarriedImage choice = ChooseImage(info_);
    if (choice == CarriedImage::None) return {};
    return imageSource ? imageSource(choice) : CarriedImageText(choice);
}

// ">(" up to kPrepareAttempts times; true when the unit acknowledged it. An unprepared unit is
// still programmed, and is reset instead of finished afterwards.
bool FirmwareUpgrade::prepare() {
    link_.PurgeBeforeExchange();
    for (int i = 0; i < kPrepareAttempts; ++i)
        if (PrepareUpgrade(link_) == CommandResult::kOk) return true;
    return false;
}

Status FirmwareUpgrade::awaitLoader() {
    for (int unanswered = 0; link_.Probe() != ProbeResult::kAck;) {
        if (++unanswered >= kLoaderProbes) {
            // One more probe before giving up; its answer changes nothing.
            static_cast<void>(link_.Probe());
            return Status(StatusCode::kNoAnswer, QStringLiteral("the loader did not answer"));
        }
        if (terminated()) return Status(StatusCode::kDeclined, QStringLiteral("stopped while waiting for the loader"));
    }
    return {};
}

std::optional<UpgradeResult> FirmwareUpgrade::programBlocks() {
    int failures = 0;
    int retries = 0;
    int index = 0;
    while (blocksWritten < image.blocksUsed) {
        if (terminated()) return UpgradeResult::kTerminatedProgramming;
        if (failures > kMaxFailedPasses) {
            status(kDeviceGoneText);
            break;
        }
        if (link_.Probe() != ProbeResult::kAck) {
            ++failures;
            continue;
        }
        if (retries == 0)
            while (index < FirmwareImage::maxBlocks && image.blocks[static_cast<std::size_t>(index)].count == 0)
                ++index;
        if (index >= FirmwareImage::maxBlocks) break;  // blocksUsed counts only filled blocks

        // Whether the unit went over to its loader shows in its answer to ">S" right after.
        static_cast<void>(EnterLoader(link_));
        if (UnitAnswersStatus(link_)) {
            ++failures;
            continue;
        }
        failures = 0;

        if (const Status loader = awaitLoader(); !loader.ok()) {
            if (loader.code() == StatusCode::kDeclined) return UpgradeResult::kTerminatedWaitingLoader;
            status(kDeviceNotConnectedText);
            break;
        }

        const FirmwareBlock& block = image.blocks[static_cast<std::size_t>(index)];
        const BlockWriteResult r = WriteFirmwareBlock(link_, block);
        if (r == BlockWriteResult::kOk) {
            bytesWritten += block.count;
            ++blocksWritten;
            reports_.ShowUpgradeProgress(blocksWritten, bytesWritten);
            retries = 0;
            ++index;
            continue;
        }
        status(kRetryingText);
        if (++retries > kBlockRetries) {
            status(QStringLiteral("Fatal error: Writing block %1 failed! (error: %2)  Upgrade aborted.")
                       .arg(blocksWritten)
                       .arg(ResultCode(r)));
            break;
        }
    }
    return std::nullopt;
}

// After the last block: leave the loader, then ")" when the unit was prepared, or else reset it and
// set its clock.
UpgradeResult FirmwareUpgrade::finish(bool prepared) {
    bool left = false;
    for (int i = 0; i < kLeaveAttempts && !left; ++i) {
        if (i > 0 && terminated()) return UpgradeResult::kTerminatedLeavingLoader;
        left = LeaveLoader(link_) == LoaderResult::kOk;
    }
    if (!left) {
        // A last try; the unit needs a reset whatever it answers.
        static_cast<void>(LeaveLoader(link_));
        status(kNeedsReset3Text);
        return UpgradeResult::kOk;
    }

    wake();
    bool finished = false;
    if (prepared)
        for (int t = 0; t < kFinishTries && !finished; ++t)
            for (int a = 0; a < kFinishAttemptsPerTry && !finished; ++a)
                finished = FinishUpgrade(link_) == CommandResult::kOk;
    if (finished) {
        statusText = QString::fromLatin1(kUpgradeCompleteText);
    } else {
        MakeClockBytes(clock_.localNow(), clockToWrite);
        CommandResult r = ResetUnit(link_);
        if (r == CommandResult::kOk) r = SetUnitClock(link_, clockToWrite);
        statusText = QString::fromLatin1(r == CommandResult::kOk ? kUpgradeCompleteText : kNeedsReset1Text);
    }
    reports_.ShowUpgradeStatus(statusText);
    reports_.ShowUpgradeDone();
    return UpgradeResult::kOk;
}

UpgradeResult FirmwareUpgrade::Run() {
    blocksWritten = 0;
    bytesWritten = 0;
    programmed = false;
    image.Clear();

    // Which image, and whether it is sound, is settled before anything is sent: a unit for which
    // no image fits is left alone, and a damaged image never gets as far as ">(".
    const QByteArray text = imageText();
    if (text.isEmpty()) {
        statusText = QString::fromLatin1(kNoImageText);
        reports_.PostStatus(statusText);
        return UpgradeResult::kNoImage;
    }
    if (!imageIsSound(text)) return UpgradeResult::kBadImage;

    if (!wake()) return UpgradeResult::kNoAnswer;
    const bool prepared = prepare();

    link_.PurgeBeforeExchange();
    // A probe for every new block keeps the unit awake while the image is parsed; its answer does
    // not matter here.
    if (!ParseHexImage(text.constData(), static_cast<std::size_t>(text.size()), image, [this] {
             static_cast<void>(link_.Probe());
         }).ok())
        return UpgradeResult::kBadImage;

    statusText = QString::fromLatin1(kUpgradingUnitText);
    reports_.ShowUpgradeStart(statusText, image.blocksUsed, image.dataBytes);
    status(kUpgradingDeviceText);

    if (const auto stop = programBlocks()) return *stop;
    if (blocksWritten < image.blocksUsed) {
        reports_.ShowUpgradeFailed();
        return UpgradeResult::kOk;
    }
    programmed = true;
    return finish(prepared);
}

}  // namespace corvanta
