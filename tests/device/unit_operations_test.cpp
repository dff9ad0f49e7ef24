// The unit operations both front ends call, against the scripted unit: the step that fails ends
// the operation (no reset after a refused clock), every write is read back, and each failure
// comes back with its step, its code and, where the unit reported something else, what it
// reported; the window's words for each.

#include "unit_operations.h"
#include "fake_serial_port.h"
#include "scripted_unit.h"
#include "serial_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvanta {
namespace {

using Fixture = test::ScriptedUnitLink;

int addressOf(const QByteArray& args) { return static_cast<uint8_t>(args[0]) | static_cast<uint8_t>(args[1]) << 8; }

uint8_t kNewId[kUnitIdLength] = {'E', 'l', 'm', ' ', 'S', 't'};
const uint8_t kClock[kClockBytes] = {0, 0, 0, 12, 14, 5, 24};

TEST(UnitOperations, EachOperationEndsAtTheStepThatFailed) {
    using Tamper = std::function<void(char, const QByteArray&, QByteArray&)>;
    struct Case {
        const char* what;
        std::function<UnitOperationOutcome(SerialLink&)> run;
        Tamper tamper;
        UnitOperationOutcome expected;
        int resets;  // ">Z" commands the unit saw
    };
    const auto refuse = [](char letter) {
        return Tamper([letter](char l, const QByteArray&, QByteArray& r) {
            if (l == letter) r = QByteArray(1, '\x15');
        });
    };
    const auto setClockAndReset = [](SerialLink& l) { return SetClockAndReset(l, kClock, true); };
    const auto writeId = [](SerialLink& l) { return WriteUnitIdChecked(l, kNewId); };
    const auto writeTimeout = [](SerialLink& l) { return WriteTimeoutChecked(l, 120); };
    const Case cases[] = {
        {"clock and reset", setClockAndReset, {}, {}, 1},
        {"clock refused: no reset", setClockAndReset, refuse('D'), {UnitOperationResult::kClockNotSet, 2, {}}, 0},
        {"clock unanswered: no reset",
         setClockAndReset,
         [](char l, const QByteArray&, QByteArray& r) {
             if (l == 'D') r.clear();
         },
         {UnitOperationResult::kClockNotSet, 1, {}},
         0},
        {"reset refused",
         setClockAndReset,
         refuse('Z'),
         {UnitOperationResult::kResetNotDone, 2, {}},
         kUnitCommandAttempts},
        {"clock alone", [](SerialLink& l) { return SetClockAndReset(l, kClock, false); }, {}, {}, 0},
        {"unit ID", writeId, {}, {}, 0},
        {"unit ID refused", writeId, refuse('E'), {UnitOperationResult::kUnitIdNotWritten, 2, {}}, 0},
        {"unit ID read back silent",
         writeId,
         [](char l, const QByteArray&, QByteArray& r) {
             if (l == 'G') r.clear();
         },
         {UnitOperationResult::kUnitIdNotReadBack, 0, {}, InfoStatus(InfoResult::kUnitIdNotRead).message()},
         0},
        {"unit ID reads back otherwise",
         writeId,
         [](char l, const QByteArray& args, QByteArray& r) {
             if (l == 'G' && addressOf(args) == 13) r = "!";
         },
         {UnitOperationResult::kUnitIdDiffers, 0, QStringLiteral("Elm!St")},
         0},
        {"timeout", writeTimeout, {}, {}, 0},
        {"timeout refused", writeTimeout, refuse('E'), {UnitOperationResult::kTimeoutNotWritten, 2, {}}, 0},
        {"timeout reads back otherwise",
         writeTimeout,
         [](char l, const QByteArray& args, QByteArray& r) {
             if (l == 'G' && addressOf(args) == kTimeoutAddress) r = QByteArray(1, '\x1E');
         },
         {UnitOperationResult::kTimeoutDiffers, 0, QStringLiteral("30 Minutes")},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.unit.tamper = c.tamper;
        const UnitOperationOutcome outcome = c.run(f.link);
        EXPECT_EQ(outcome.result, c.expected.result);
        EXPECT_EQ(outcome.code, c.expected.code);
        EXPECT_EQ(outcome.readBack, c.expected.readBack);
        EXPECT_EQ(outcome.reason, c.expected.reason);
        EXPECT_EQ(f.unit.commands['Z'], c.resets);
        EXPECT_EQ(UnitOperationText(outcome).isEmpty(), outcome.ok());
    }
}

// A read-back that fails says why, in the operation's outcome and in the window's words: the
// unit did not answer, or a byte never read the same twice (a noisy line).
TEST(UnitOperations, AFailedReadBackSaysWhy) {
    using Tamper = std::function<void(char, const QByteArray&, QByteArray&)>;
    const auto silentAt = [](int address) {
        return Tamper([address](char l, const QByteArray& args, QByteArray& r) {
            if (l == 'G' && addressOf(args) == address) r.clear();
        });
    };
    const auto noisyAt = [](int address) {
        auto reads = std::make_shared<int>(0);
        return Tamper([address, reads](char l, const QByteArray& args, QByteArray& r) {
            if (l == 'G' && addressOf(args) == address) r[0] = static_cast<char>(++*reads);  // never twice alike
        });
    };
    const auto writeId = [](SerialLink& l) { return WriteUnitIdChecked(l, kNewId); };
    const auto writeTimeout = [](SerialLink& l) { return WriteTimeoutChecked(l, 120); };
    const struct {
        const char* what;
        std::function<UnitOperationOutcome(SerialLink&)> run;
        Tamper tamper;
        UnitOperationResult result;
        const char* reason;
    } cases[] = {
        {"unit ID unanswered", writeId, silentAt(20), UnitOperationResult::kUnitIdNotReadBack,
         "the unit ID was not answered"},
        {"unit ID never the same", writeId, noisyAt(20), UnitOperationResult::kUnitIdNotReadBack,
         "the unit ID never read the same twice (a noisy line)"},
        {"timeout unanswered", writeTimeout, silentAt(kTimeoutAddress), UnitOperationResult::kTimeoutNotReadBack,
         "the timeout was not answered"},
        {"timeout never the same", writeTimeout, noisyAt(kTimeoutAddress), UnitOperationResult::kTimeoutNotReadBack,
         "the timeout never read the same twice (a noisy line)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.unit.tamper = c.tamper;
        const UnitOperationOutcome outcome = c.run(f.link);
        EXPECT_EQ(outcome.result, c.result);
        const QString text = UnitOperationText(outcome);
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.reason))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("so it could not be checked."))) << text.toStdString();
    }
}

TEST(UnitOperations, FailuresInWords) {
    const struct {
        UnitOperationOutcome outcome;
        const char* text;
    } cases[] = {
        {{UnitOperationResult::kClockNotSet, 2, {}},
         "The unit did not accept the new clock setting (error 2).\r\n\r\n"
         "Nothing else was done: the unit was not reset and still holds its data."},
        {{UnitOperationResult::kResetNotDone, 1, {}},
         "The clock was set, but the unit did not accept the reset (error 1).\r\n\r\n"
         "Its data may still be in it: download it, or try the reset again."},
        {{UnitOperationResult::kUnitIdDiffers, 0, QStringLiteral("Elm!St")},
         "The unit reports the ID \"Elm!St\" after the write: the new ID was not stored."},
        {{UnitOperationResult::kTimeoutNotWritten, 1, {}},
         "Writing the power-off timeout failed (error 1): the unit keeps its old timeout."},
        {{UnitOperationResult::kUnitIdNotReadBack, 0, {}, QStringLiteral("the unit ID was not answered")},
         "The unit ID was written, but it could not be read back (the unit ID was not answered), so it could not "
         "be checked."},
        {{UnitOperationResult::kTimeoutNotReadBack, 0, {}, QStringLiteral("the timeout was not answered")},
         "The timeout was written, but it could not be read back (the timeout was not answered), so it could not "
         "be checked."},
        {{UnitOperationResult::kUnitGone, 0, {}},
         "The unit stopped answering before the operation was carried out: nothing was changed."},
    };
    for (const auto& c : cases) EXPECT_EQ(UnitOperationText(c.outcome), QString::fromLatin1(c.text));
}

}  // namespace
}  // namespace corvanta
