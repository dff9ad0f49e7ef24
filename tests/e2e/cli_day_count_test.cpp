// A day's count end to end: docs/examples/day-with-trucks.txt replayed by the virtual unit,
// downloaded by corvanta-cli with the layout docs/examples/trucks-and-buses.cvb, and the report's
// period lines checked against figures worked out here from the script's own lines: the
// quarter-hour counts of each button and class, each period's busiest hour, its PHF and
// heavy-vehicle share. Nothing of the report code is used to work them out.

#include "cli_runner.h"
#include "pty_unit.h"

#include "button_table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

namespace corvanta {
namespace {

using testing_cli::CliResult;
using testing_cli::RunCli;

const QString kScript = QStringLiteral(CORVANTA_SOURCE_DIR "/docs/examples/day-with-trucks.txt");
const QString kLayout = QStringLiteral(CORVANTA_SOURCE_DIR "/docs/examples/trucks-and-buses.cvb");

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Seconds of the day of "HH:MM" or "HH:MM:SS".
int SecondOfDay(const QString& text) {
    const QStringList p = text.split(u':');
    return p[0].toInt() * 3600 + p[1].toInt() * 60 + (p.size() > 2 ? p[2].toInt() : 0);
}

// Quarter-hour counts of the script: (quarter of the day, button, set) -> presses, where set 0
// is a press alone and set s a press made together with shift button s.
using Counts = std::map<std::tuple<int, int, int>, int>;

// Reads the lines the example script is written with: `random FROM +15m B=N ...` within one
// quarter hour, and a shift button's `press T S xN every Ds` followed by the same line for the
// movement pressed with it. Any other event line fails the test, so the script cannot drift
// away from what this count understands.
Counts CountScript(const QString& script, const ButtonTable& layout) {
    Counts counts;
    std::vector<QStringList> lines;
    for (QString line : script.split(u'\n')) {
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0) line.truncate(hash);
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (!words.isEmpty()) lines.push_back(words);
    }
    const auto isShift = [&](int b) { return layout.buttons[0][b - 1].type == kButtonShift; };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QStringList& w = lines[i];
        const QString key = w[0].toLower();
        if (key == u"start" || key == u"firmware" || key == u"buttons" || key == u"seed" || key == u"run" ||
            key == u"stop")
            continue;
        if (key == u"random") {
            const int from = SecondOfDay(w[1]);
            EXPECT_EQ(from % 900, 0) << w.join(u' ').toStdString();
            EXPECT_EQ(w[2], QStringLiteral("+15m"));
            for (qsizetype k = 3; k < w.size(); ++k) {
                const QStringList pair = w[k].split(u'=');
                counts[{from / 900, pair[0].toInt(), 0}] += pair[1].toInt();
            }
            continue;
        }
        if (key != u"press" || w.size() != 6 || w[4] != u"every" || !w[5].endsWith(u's')) {
            ADD_FAILURE() << "a line this count does not read: " << w.join(u' ').toStdString();
            continue;
        }
        const int shift = w[2].toInt();
        int button = shift;
        int set = 0;
        if (isShift(shift)) {
            // The movement pressed with the shift: the next line, at the same moments.
            EXPECT_LT(i + 1, lines.size());
            if (i + 1 >= lines.size()) break;
            const QStringList& m = lines[++i];
            EXPECT_TRUE(m[0] == w[0] && m[1] == w[1] && m.mid(3) == w.mid(3)) << m.join(u' ').toStdString();
            button = m[2].toInt();
            set = shift;
        }
        const int first = SecondOfDay(w[1]);
        const int n = w[3].mid(1).toInt();
        const int every = w[5].chopped(1).toInt();
        for (int k = 0; k < n; ++k) {
            const int t = first + k * every;
            EXPECT_NE(t % 900, 0) << "a press on a quarter-hour boundary";
            ++counts[{t / 900, button, set}];
        }
    }
    return counts;
}

QString Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text);
}

// The lines of the text report that follow `header` up to the next blank line or the end.
QStringList LinesAfter(const QString& report, const QString& header) {
    const QStringList all = report.split(u'\n');
    const qsizetype at = all.indexOf(header);
    QStringList lines;
    if (at < 0) return lines;
    for (qsizetype i = at + 1; i < all.size() && !all[i].trimmed().isEmpty(); ++i) lines << all[i];
    return lines;
}

TEST(CliDayCountTest, PeriodLinesOfADayWithTrucksAgreeWithTheScript) {
    ButtonTable layout;
    const Status loaded = LoadButtonTable(layout, kLayout);
    ASSERT_TRUE(loaded.ok()) << loaded.message().toStdString();
    // The layout the example is counted with: two shift buttons, Trucks and Buses.
    EXPECT_EQ(layout.buttons[0][12].type, kButtonShift);
    EXPECT_EQ(ButtonName(layout.buttons[0][12]), QStringLiteral("Trucks"));
    EXPECT_EQ(layout.buttons[0][13].type, kButtonShift);
    EXPECT_EQ(ButtonName(layout.buttons[0][13]), QStringLiteral("Buses"));

    const QString script = ReadText(kScript);
    ASSERT_FALSE(script.isEmpty()) << kScript.toStdString();
    sim::PtyUnit unit{sim::UnitOptions{}};
    const Status scriptLoaded = unit.LoadScript(script);
    ASSERT_TRUE(scriptLoaded.ok()) << scriptLoaded.message().toStdString();
    const Status started = unit.Start();
    ASSERT_TRUE(started.ok()) << started.message().toStdString();
    QTemporaryDir dir;
    const QString cvd = dir.filePath(QStringLiteral("day.cvd"));
    CliResult r = RunCli({"download", "--port", unit.PortName(), "-o", cvd, "--layout", kLayout});
    unit.Stop();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QString text = dir.filePath(QStringLiteral("day.txt"));
    r = RunCli({"report", cvd, "--format", "text", "--summary-pages", "--phf-decimals", "2", "-o", text});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString report = ReadText(text);

    // The figures from the script. Vehicles: the twelve movement buttons, pressed alone or with a
    // shift; heavy vehicles: those pressed with a shift.
    const Counts counts = CountScript(script, layout);
    std::vector<int> vehicleButtons;
    for (int b = 1; b <= kMaxButtons; ++b) {
        const QString name = ButtonName(layout.buttons[0][b - 1]);
        if (name == u"Left" || name == u"Thru" || name == u"Right") vehicleButtons.push_back(b);
    }
    ASSERT_EQ(vehicleButtons.size(), 12u);
    const auto count = [&](int quarter, int button, int set) {
        const auto it = counts.find({quarter, button, set});
        return it == counts.end() ? 0 : it->second;
    };
    const auto volume = [&](int quarter, int button) {
        return count(quarter, button, 0) + count(quarter, button, 13) + count(quarter, button, 14);
    };
    const auto heavy = [&](int quarter, int button) { return count(quarter, button, 13) + count(quarter, button, 14); };
    const auto vehicles = [&](int quarter) {
        int v = 0;
        for (int b : vehicleButtons) v += volume(quarter, b);
        return v;
    };

    struct Period {
        const char* name;
        int fromHour;
        int toHour;
    };
    QStringList periodLines;
    QStringList movementLines;
    for (const Period& p : {Period{"AM", 6, 10}, Period{"Midday", 10, 15}, Period{"PM", 15, 19}}) {
        const int q0 = p.fromHour * 4;
        const int q1 = p.toHour * 4;
        int best = q0;
        int bestVolume = -1;
        int periodTotal = 0;
        for (int q = q0; q < q1; ++q) periodTotal += vehicles(q);
        for (int q = q0; q + 4 <= q1; ++q) {
            const int v = vehicles(q) + vehicles(q + 1) + vehicles(q + 2) + vehicles(q + 3);
            if (v > bestVolume) {
                bestVolume = v;
                best = q;
            }
        }
        int busiest = 0;
        int heavyHour = 0;
        for (int q = best; q < best + 4; ++q) {
            busiest = std::max(busiest, vehicles(q));
            for (int b : vehicleButtons) heavyHour += heavy(q, b);
        }
        const auto clock = [](int quarter) {
            return QStringLiteral("%1:%2")
                .arg(quarter / 4, 2, 10, QLatin1Char('0'))
                .arg(quarter % 4 * 15, 2, 10, QLatin1Char('0'));
        };
        periodLines << QStringLiteral("%1\t%2-%3\t%4\t%5\t%6\t%7")
                           .arg(QLatin1String(p.name), clock(best), clock(best + 4))
                           .arg(bestVolume)
                           .arg(Fixed(bestVolume / (4.0 * busiest), 2), Fixed(100.0 * heavyHour / bestVolume, 1))
                           .arg(periodTotal);
        for (int b : vehicleButtons) {
            int v = 0;
            int h = 0;
            int top = 0;
            for (int q = best; q < best + 4; ++q) {
                v += volume(q, b);
                h += heavy(q, b);
                top = std::max(top, volume(q, b));
            }
            const ButtonRecord& record = layout.buttons[0][b - 1];
            movementLines << QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6")
                                 .arg(QLatin1String(p.name), ApproachName(layout.approaches[record.approach - 1]),
                                      ButtonName(record))
                                 .arg(v)
                                 .arg(Fixed(v / (4.0 * top), 2), Fixed(100.0 * h / v, 1));
        }
    }

    EXPECT_EQ(LinesAfter(report, QStringLiteral("Period\tPeak hour\tAll vehicles\tPHF\tHV%\tPeriod total")),
              periodLines)
        << report.toStdString();
    QStringList printed = LinesAfter(report, QStringLiteral("Period\tApproach\tMovement\tVolume\tPHF\tHV%"));
    printed.sort();
    movementLines.sort();
    EXPECT_EQ(printed, movementLines);

    // The day has a morning, a midday and an evening peak, in their own hours.
    ASSERT_EQ(periodLines.size(), 3);
    EXPECT_TRUE(periodLines[0].startsWith(QStringLiteral("AM\t07:30-08:30"))) << periodLines[0].toStdString();
    EXPECT_TRUE(periodLines[2].startsWith(QStringLiteral("PM\t16:45-17:45"))) << periodLines[2].toStdString();

    // The PDF with every engineer's page, and the chart alone.
    const QString pdf = dir.filePath(QStringLiteral("day.pdf"));
    r = RunCli({"report", cvd, "--format", "pdf", "--summary-pages", "--diagram", "--chart", "--phf-decimals", "2",
                "-o", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");
}

TEST(CliDayCountTest, DownloadRefusesALayoutItCannotReadBeforeTouchingTheUnit) {
    QTemporaryDir dir;
    const QString cvd = dir.filePath(QStringLiteral("day.cvd"));
    const QString notALayout = dir.filePath(QStringLiteral("short.cvb"));
    {
        QFile file(notALayout);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a layout");
    }
    const struct {
        QString layout;
        const char* message;
    } cases[] = {
        {notALayout, "short.cvb"},
        {dir.filePath(QStringLiteral("missing.cvb")), "missing.cvb"},
    };
    for (const auto& c : cases) {
        // No unit answers on this port: the layout is refused before the port is opened.
        const CliResult r =
            RunCli({"download", "--port", dir.filePath(QStringLiteral("no-port")), "-o", cvd, "--layout", c.layout});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(cvd));
    }
    const CliResult raw = RunCli({"download", "--port", dir.filePath(QStringLiteral("no-port")), "--raw",
                                  dir.filePath(QStringLiteral("raw.bin")), "--layout", kLayout});
    EXPECT_EQ(raw.exitCode, 1) << raw.err.toStdString();
}

}  // namespace
}  // namespace corvanta
