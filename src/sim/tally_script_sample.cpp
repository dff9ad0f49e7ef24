// The built-in sample script: turning movement counts at a four-leg intersection, with AM and
// PM peaks and a little noise.

#include "tally_script.h"

#include "script_random.h"

#include <cmath>
#include <random>

namespace corvanta::sim {

QString SampleScript(const std::string& firmware, int buttonCount) {
    // Hourly volumes per button for the AM and PM peaks: Right, Thru, Left of Southbound,
    // Westbound, Northbound, Eastbound; then Peds, Bikes, and Peds on each leg.
    static const int am[18] = {120, 520, 95, 70, 260, 60, 90, 430, 110, 85, 300, 75, 30, 25, 40, 25, 55, 30};
    static const int pm[18] = {100, 450, 120, 90, 330, 85, 130, 580, 100, 70, 280, 65, 45, 35, 60, 35, 70, 45};
    // Share of the hourly volume in each quarter hour (times 4): a peak in the middle hour.
    static const double amShape[8] = {0.70, 0.86, 1.00, 1.12, 1.06, 0.95, 0.84, 0.74};
    static const double pmShape[8] = {0.78, 0.88, 0.97, 1.04, 1.10, 1.02, 0.90, 0.80};
    const bool modern = UsesNewKeyCodes(firmware);
    auto hasButton = [&](int b) { return b <= buttonCount && (b <= 14 || modern || b >= 17); };

    std::mt19937_64 noise(20261013);
    QString s;
    s += QStringLiteral(
        "# Built-in sample: turning movement counts at a four-leg intersection,\n"
        "# Tuesday 13 October 2026, AM peak 07:00-09:00 and PM peak 16:00-18:00.\n"
        "# Buttons 1-12: Right, Thru, Left of Southbound, Westbound, Northbound, Eastbound;\n"
        "# 13 Peds, 14 Bikes, 15-18 Peds on each leg.\n");
    s += QStringLiteral("start 2026-10-13 06:41:17\nfirmware %1\nbuttons %2\nseed 20261013\n")
             .arg(QString::fromStdString(firmware))
             .arg(buttonCount);
    struct Period {
        const char* run;
        int firstHour;
        const int* hourly;
        const double* shape;
        const char* stop;
    };
    const Period periods[2] = {{"06:59:42", 7, am, amShape, "09:00:04"}, {"15:59:51", 16, pm, pmShape, "18:00:07"}};
    for (const Period& p : periods) {
        s += QStringLiteral("\nrun %1\n").arg(QLatin1String(p.run));
        for (int q = 0; q < 8; ++q) {
            int counts[18];
            for (int b = 0; b < 18; ++b) {
                const double spread = b < 12 ? 0.12 : 0.35;
                const double factor = 1.0 + spread * (2.0 * Uniform(noise) - 1.0);
                counts[b] = int(std::lround(p.hourly[b] * p.shape[q] / 4.0 * factor));
            }
            for (int b = 15; b <= 18; ++b)
                if (!hasButton(b)) {
                    counts[12] += counts[b - 1];
                    counts[b - 1] = 0;
                }
            const int minute = p.firstHour * 60 + q * 15;
            s += QStringLiteral("random %1:%2 +15m")
                     .arg(minute / 60, 2, 10, QLatin1Char('0'))
                     .arg(minute % 60, 2, 10, QLatin1Char('0'));
            for (int b = 1; b <= 18; ++b)
                if (hasButton(b)) s += QStringLiteral(" %1=%2").arg(b).arg(counts[b - 1]);
            s += QLatin1Char('\n');
        }
        s += QStringLiteral("stop %1\n").arg(QLatin1String(p.stop));
    }
    return s;
}

}  // namespace corvanta::sim
