// The texts of the unit panel and the rules behind its two questions, without any window.

#include "unit_panel_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

UnitInfo unitWith(const char* firmware, int buttons = 18, const char* model = "Quadrelite      ") {
    UnitInfo info;
    std::strncpy(info.model, model, sizeof info.model - 1);
    std::strncpy(info.firmwareVersion, firmware, sizeof info.firmwareVersion - 1);
    info.buttonCount = static_cast<uint8_t>(buttons);
    return info;
}

TEST(UnitPanelText, MemoryUsageIsRoundedUp) {
    struct Case {
        long long used;
        int code;
        int percent;
    } cases[] = {
        {100LL * 528 + 10, 4, 3},  // 52,810 of 2,162,688 bytes: 2.44%
        {0, 4, 0},
        {1, 4, 1},        // a single byte already shows
        {540672, 4, 25},  // exactly a quarter: not rounded up
        {540673, 4, 26},
        {2162688, 4, 100},
        {540672, 1, 100},  // code 1: 2,048 pages of 264 bytes
        {8650752 / 2, 16, 50},
        {540672, 99, 100},  // unknown code: the smallest memory
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryUsagePercent(c.used, c.code), c.percent) << c.used << " code " << c.code;

    EXPECT_EQ(MemoryPercentText(3), "3%");
    EXPECT_EQ(MemoryBarValue(3), 3);
    EXPECT_EQ(MemoryBarValue(250), 100);  // more pages reported than the memory holds
    EXPECT_EQ(MemoryUsagePercent(65535LL * 528 + 10, 4), 1600);
}

TEST(UnitPanelText, TimeoutTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "No Timeout"},  {4, "4 Minutes"}, {15, "15 Minutes"}, {30, "30 Minutes"}, {60, "1 Hour"},
        {90, "90 Minutes"}, {120, "2 Hours"}, {240, "4 Hours"},   {180, "3 Hours"},   {5, "5 Minutes"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(TimeoutText(minutes), text) << minutes;
}

TEST(UnitPanelText, TimeoutListMapsBothWays) {
    EXPECT_EQ(TimeoutListEntries(),
              (QStringList{"No Timeout", "4 Minutes", "15 Minutes", "30 Minutes", "1 Hour", "2 Hours", "4 Hours"}));
    const int minutes[] = {0, 4, 15, 30, 60, 120, 240};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(TimeoutListMinutes(i), minutes[i]);
        EXPECT_EQ(TimeoutListIndex(minutes[i]), i);
    }
    EXPECT_EQ(TimeoutListIndex(5), 1);  // any other value selects "4 Minutes"
    EXPECT_EQ(TimeoutListIndex(90), 1);
    EXPECT_EQ(TimeoutListMinutes(-1), 255);
    EXPECT_EQ(TimeoutListMinutes(7), 255);
}

TEST(UnitPanelText, DatesFollowMeasure) {
    UnitInfo info = unitWith("V3.08");
    info.unitDay = 5;
    info.unitMonth = 3;
    info.unitYear = 15;
    info.unitHour = 7;
    info.unitMinute = 4;
    EXPECT_EQ(UnitDateText(info, 1), "05/03/15");
    EXPECT_EQ(UnitDateText(info, 0), "03/05/15");
    EXPECT_EQ(UnitDateText(info, 2), "05/03/15");  // any value but 0 is metric
    EXPECT_EQ(UnitTimeText(info), "07:04");

    const QDateTime read(QDate(2015, 3, 5), QTime(16, 9, 59));
    EXPECT_EQ(PcDateText(read, 1), "05/03/15");
    EXPECT_EQ(PcDateText(read, 0), "03/05/15");
    EXPECT_EQ(PcTimeText(read), "16:09");
    EXPECT_EQ(PcDateText(QDateTime(QDate(2000, 12, 31), QTime(0, 0)), 0), "12/31/00");
    EXPECT_EQ(PcDateText(QDateTime(), 0), "");
}

TEST(UnitPanelText, ModelAndIdentity) {
    EXPECT_EQ(ModelText(unitWith("V3.08", 18, "Quadrelite      ")), "Quadrelite-18");
    EXPECT_EQ(ModelText(unitWith("V3.08", 18, "  Quadrelite")), "Quadrelite-18");
    EXPECT_EQ(ModelText(unitWith("V3.03", 14, "Quadrelite      ")), "Quadrelite      ");

    UnitInfo info = unitWith("V3.08");
    std::strcpy(info.serialNumber, "QL24-01873");
    std::strcpy(info.unitId, "Main St \xE9");  // Windows-1252 e acute
    EXPECT_EQ(FirmwareText(info), "V3.08");
    EXPECT_EQ(SerialNumberText(info), "QL24-01873");
    EXPECT_EQ(UnitIdText(info), QString::fromUtf8("Main St \u00e9"));
}

TEST(UnitPanelText, HealthText) {
    UnitHealth health;
    for (int i = 0; i < 18; ++i) health.buttonCounters[i] = static_cast<uint16_t>(i);
    health.commMinutes = 95;
    health.studyHours = 12;
    health.flashWrites = 3;
    health.pageRewrites = 7;
    health.resetCounter = 2;

    const QString text = HealthText(unitWith("V3.08"), health);
    EXPECT_TRUE(text.startsWith("Button #1: 0\r\nButton #2: 256\r\nButton #3: 512\r\n"));
    EXPECT_TRUE(text.contains("Button #18: 4352\r\n\r\nComm Minutes: 95\r\n"));
    EXPECT_TRUE(
        text.endsWith("Study Hours: 12\r\nFlash Writes: 768\r\nPage Rewrites: 7\r\n"
                      "Reset Counter: 2\r\n"));
    EXPECT_EQ(text.count("\r\n"), 18 + 1 + 5);

    health.buttonCounters[0] = 65535;
    EXPECT_TRUE(HealthText(unitWith("V3.08"), health).startsWith("Button #1: 16776960\r\n"));

    // A counter that never read the same twice says so in place of a number.
    UnitHealth noisy = health;
    noisy.buttonUnconfirmed[2] = true;
    noisy.flashWritesUnconfirmed = true;
    noisy.resetCounterUnconfirmed = true;
    const QString marked = HealthText(unitWith("V3.08"), noisy);
    EXPECT_TRUE(marked.contains("Button #2: 256\r\nButton #3: unconfirmed\r\nButton #4: 768\r\n"))
        << marked.toStdString();
    EXPECT_TRUE(
        marked.endsWith("Study Hours: 12\r\nFlash Writes: unconfirmed\r\nPage Rewrites: 7\r\n"
                        "Reset Counter: unconfirmed\r\n"))
        << marked.toStdString();

    health.failedAddress = 61;
    EXPECT_EQ(HealthText(unitWith("V3.08"), health), "Error reading unit health info.  Try reconnecting to the unit.");

    // Firmware without health counters shows no text at all.
    for (const char* firmware : {"V3.07", "V3.00", "V2.07", "V1.09"})
        EXPECT_EQ(HealthText(unitWith(firmware), health), "") << firmware;
    for (const char* firmware : {"V3.10", "V4.00", "V2.08", "V2.99"})
        EXPECT_NE(HealthText(unitWith(firmware), health), "") << firmware;
}

TEST(UnitPrompts, FirmwareOfferRules) {
    struct Case {
        const char* firmware;
        int buttons;
        FirmwareOffer offer;
    } cases[] = {
        {"V3.06", 18, FirmwareOffer::kOffered},  // 3.06 is replaced by the carried 3.04
        {"V3.06", 14, FirmwareOffer::kOffered},           {"V3.04", 18, FirmwareOffer::kSameVersion},
        {"V3.05", 18, FirmwareOffer::kNewerVersion},      {"V3.03", 14, FirmwareOffer::kOffered},
        {"V3.08", 18, FirmwareOffer::kNewerVersion},      {"V2.06", 14, FirmwareOffer::kOffered},  // offered 2.07
        {"V2.06", 16, FirmwareOffer::kOffered},  // the generation 2 image fits any button count
        {"V2.07", 14, FirmwareOffer::kSameVersion},       {"V2.99", 14, FirmwareOffer::kNewerVersion},
        {"V4.00", 18, FirmwareOffer::kNoImage},  // no image for generation 4
        {"V1.05", 14, FirmwareOffer::kNoImage},  // nor for generation 0
        {"V3.06", 16, FirmwareOffer::kNoImageForButtons}, {"V3.02", 16, FirmwareOffer::kNoImageForButtons},
    };
    for (const Case& c : cases) {
        const UnitInfo info = unitWith(c.firmware, c.buttons);
        const bool offered = c.offer == FirmwareOffer::kOffered;
        EXPECT_EQ(FirmwareOfferFor(info), c.offer) << c.firmware << "/" << c.buttons;
        EXPECT_EQ(FirmwareOfferDue(info), offered) << c.firmware << "/" << c.buttons;
        // Every refusal says why, and that nothing was programmed; an offer has nothing to say.
        const QString why = FirmwareNotOfferedText(info);
        EXPECT_EQ(why.isEmpty(), offered) << c.firmware << "/" << c.buttons;
        if (!offered) {
            EXPECT_TRUE(why.contains(QLatin1String(c.firmware))) << why.toStdString();
            EXPECT_TRUE(why.endsWith("; nothing was programmed.")) << why.toStdString();
        }
    }
}

TEST(UnitPrompts, WhyNoFirmwareIsOffered) {
    const std::pair<UnitInfo, const char*> cases[] = {
        {unitWith("V3.05", 18), "The unit's firmware V3.05 is newer than the carried V3.04; nothing was programmed."},
        {unitWith("V2.99", 14), "The unit's firmware V2.99 is newer than the carried V2.07; nothing was programmed."},
        {unitWith("V3.04", 14), "The unit's firmware V3.04 is already the carried version; nothing was programmed."},
        {unitWith("V3.02", 16),
         "The carried firmware V3.04 is for units with 14 or 18 buttons, but the unit (firmware V3.02) has 16; "
         "nothing was programmed."},
        {unitWith("V4.00", 18), "No firmware is carried for units with firmware V4.00; nothing was programmed."},
    };
    for (const auto& [info, text] : cases) EXPECT_EQ(FirmwareNotOfferedText(info), text);
    EXPECT_EQ(FirmwareVersionText({3, 0, 4}), "V3.04");
    EXPECT_EQ(FirmwareVersionText({2, 0, 7}), "V2.07");
}

TEST(UnitPrompts, ResetQuestionComesOnceUntilTheUnitIsGone) {
    UnitInfo fresh = unitWith("V3.08");
    fresh.unitYear = 1;
    UnitPromptState prompts;

    prompts.UnitShown(fresh);
    ASSERT_TRUE(prompts.resetPromptPending);
    prompts.resetPromptPending = false;  // asked ...
    prompts.resetDeclined = true;        // ... and answered No

    prompts.UnitShown(fresh);
    EXPECT_FALSE(prompts.resetPromptPending);

    prompts.NotConnectedShown();
    prompts.UnitShown(fresh);
    EXPECT_TRUE(prompts.resetPromptPending);

    UnitInfo recovery = unitWith("V3.08", 18, "RECOVERY");
    recovery.unitYear = 1;
    UnitPromptState other;
    other.UnitShown(recovery);
    EXPECT_FALSE(other.resetPromptPending);

    UnitInfo set = unitWith("V3.08");
    set.unitYear = 24;
    other.UnitShown(set);
    EXPECT_FALSE(other.resetPromptPending);
}

TEST(UnitPrompts, DeclinedOfferIsForgottenWithTheUnit) {
    UnitPromptState prompts;
    prompts.UnitShown(unitWith("V2.06", 14));
    ASSERT_TRUE(prompts.upgradeOfferPending);
    prompts.upgradeOfferPending = false;
    prompts.upgradeDeclined = true;
    prompts.UnitShown(unitWith("V2.06", 14));
    EXPECT_FALSE(prompts.upgradeOfferPending);
    prompts.NotConnectedShown();
    EXPECT_FALSE(prompts.upgradeDeclined);
    prompts.UnitShown(unitWith("V2.06", 14));
    EXPECT_TRUE(prompts.upgradeOfferPending);
    prompts.NotConnectedShown();
    EXPECT_FALSE(prompts.upgradeOfferPending);  // a pending offer is dropped with the unit
}

TEST(UnitOperationsData, UnitIdBytes) {
    uint8_t out[33];
    UnitIdBytes(QStringLiteral("  Main & 5th  "), out);
    EXPECT_EQ(std::memcmp(out, "Main & 5th", 10), 0);
    for (int i = 10; i < 33; ++i) EXPECT_EQ(out[i], 0) << i;

    UnitIdBytes(QString(40, QLatin1Char('x')), out);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 'x');
    EXPECT_EQ(out[32], 0);

    UnitIdBytes(QString::fromUtf8("Caf\u00e9 \u20ac"), out);
    EXPECT_EQ(out[3], 0xE9);
    EXPECT_EQ(out[5], 0x80);  // the euro sign in Windows-1252
    EXPECT_EQ(out[6], 0);
}

}  // namespace
}  // namespace corvanta
