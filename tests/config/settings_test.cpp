#include "settings.h"

#include "file_association.h"
#include "file_bytes.h"
#include "layout_fixture.h"
#include "startup_load.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace corvanta {
namespace {

using testing_files::ReadAll;

// A store whose file, program and folders all live in a temporary folder.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        location_.iniPath = Path(QStringLiteral("config/Corvanta/Corvanta.ini"));
        location_.programFile = Path(QStringLiteral("opt/corvanta/corvanta"));
        location_.commonAppDataDir = Path(QStringLiteral("share"));
        location_.documentsDir = Path(QStringLiteral("Documents"));
        location_.xdgDataHome = Path(QStringLiteral("xdg"));
        location_.runDesktopDatabaseTools = false;
    }

    QString Path(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

    // Writes the settings file by hand, as a user or an older version may have left it.
    void WriteIni(const QByteArray& text) {
        QDir().mkpath(QFileInfo(location_.iniPath).absolutePath());
        QFile f(location_.iniPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QVariant Stored(const QString& key) const {
        QSettings s(location_.iniPath, QSettings::IniFormat);
        return s.value(key);
    }

    StartupLoad LoadAll(const QString& version = QStringLiteral("2.8.0.22")) {
        store_ = std::make_unique<SettingsStore>(location_);
        settings_ = Settings{};
        report_ = ReportOptions{};
        export_ = ExportOptions{};
        table_ = ButtonTable{};
        return LoadAllSettings(*store_, version, settings_, report_, export_, table_);
    }

    QTemporaryDir dir_;
    SettingsLocation location_;
    std::unique_ptr<SettingsStore> store_;
    Settings settings_;
    ReportOptions report_;
    ExportOptions export_;
    ButtonTable table_;
};

TEST_F(SettingsTest, FirstRunTakesTheDefaultsAndCreatesTheFolders) {
    const StartupLoad load = LoadAll();
    EXPECT_TRUE(load.firstRun);
    EXPECT_FALSE(load.showWhatsNew);
    EXPECT_FALSE(settings_.keyExisted);
    EXPECT_FALSE(settings_.portPreferred);
    EXPECT_EQ(settings_.DataTypeName, (DataTypeNames{QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"),
                                                     QStringLiteral("Bicycles"), QStringLiteral("Other")}));
    EXPECT_EQ(settings_.ReportTitle, QStringLiteral("Standard Report"));
    EXPECT_EQ(settings_.VideoInterval, 15);
    EXPECT_EQ(settings_.DefaultButtonTable, QStringLiteral("default"));
    EXPECT_TRUE(settings_.SaveRawData);
    EXPECT_TRUE(settings_.AutoUpdate);
    EXPECT_TRUE(settings_.AssocCVD);
    EXPECT_TRUE(settings_.BelkinAdapter);
    EXPECT_FALSE(settings_.AlternatePortScanning);
    EXPECT_FALSE(settings_.LastChecked.has_value());
    EXPECT_EQ(settings_.Measure, 0);

    EXPECT_EQ(settings_.ProgramDir, Path(QStringLiteral("opt/corvanta/")));
    EXPECT_EQ(settings_.CommonDataDir, Path(QStringLiteral("share/Stelvora/Corvanta")));
    EXPECT_EQ(settings_.DefaultDataDir, Path(QStringLiteral("Documents/Corvanta Data")));
    EXPECT_EQ(settings_.DataDir, settings_.DefaultDataDir);
    EXPECT_EQ(settings_.RawDataDir, settings_.DefaultDataDir + QStringLiteral("/raw_data"));
    EXPECT_EQ(settings_.ButtonsDir, Path(QStringLiteral("share/Stelvora/Corvanta/buttons")));
    for (const QString& dir : {settings_.DataDir, settings_.RawDataDir, settings_.ButtonsDir}) {
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
    }

    EXPECT_EQ(Stored(QStringLiteral("CurVersion")).toString(), QStringLiteral("2.8.0.22"));
    EXPECT_EQ(settings_.CurVersion, QStringLiteral("2.8.0.22"));
    EXPECT_FALSE(DateConventionFor(settings_.Measure).dayFirst);
    EXPECT_EQ(report_, ReportOptions{});
    EXPECT_EQ(export_, ExportOptions{});

    // No default.cvb anywhere: the fallback table, with data types assigned.
    EXPECT_EQ(load.defaultLayout.code(), StatusCode::kCannotOpen);
    EXPECT_EQ(ButtonName(table_.buttons[0][13]), QStringLiteral("Bikes"));
    EXPECT_EQ(table_.buttons[0][12].dataType, 2);
    EXPECT_EQ(table_.buttons[0][13].dataType, 3);
    EXPECT_EQ(table_.buttons[0][0].dataType, 1);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("xdg/applications/corvanta.desktop"))));

    // The second run is no first run, and the fallback now names button 14 "Bicycle".
    const StartupLoad second = LoadAll();
    EXPECT_FALSE(second.firstRun);
    EXPECT_FALSE(second.showWhatsNew);
    EXPECT_TRUE(settings_.portPreferred);
    EXPECT_EQ(settings_.ComPort, 1);
    EXPECT_EQ(ButtonName(table_.buttons[0][13]), QStringLiteral("Bicycle"));
}

TEST_F(SettingsTest, UpgradeRunShowsWhatIsNewOnce) {
    WriteIni("[General]\nCurVersion=2.7.1.5\n");
    const StartupLoad load = LoadAll();
    EXPECT_TRUE(load.showWhatsNew);
    EXPECT_EQ(load.previousVersion, QStringLiteral("2.7.1.5"));
    EXPECT_EQ(Stored(QStringLiteral("CurVersion")).toString(), QStringLiteral("2.8.0.22"));
    const StartupLoad next = LoadAll();
    EXPECT_FALSE(next.showWhatsNew);
    EXPECT_EQ(next.previousVersion, QStringLiteral("2.8.0.22"));

    // An unknown running version leaves the stored one alone.
    const StartupLoad unknown = LoadAll(QString());
    EXPECT_FALSE(unknown.showWhatsNew);
    EXPECT_EQ(Stored(QStringLiteral("CurVersion")).toString(), QStringLiteral("2.8.0.22"));
}

TEST_F(SettingsTest, MainValuesAreReadWhateverTheirCase) {
    WriteIni(
        "[General]\n"
        "comport=7\n"
        "PortName=/dev/ttyUSB3\n"
        "DataDir=/data/counts\n"
        "RawDataDir=/data/raw\n"
        "SaveRawData=0\n"
        "AutoUpdate=0\n"
        "AlternatePortScanning=1\n"
        "assocCVD=0\n"
        "CompanyName=\"Smith, Jones & Co\"\n"
        "Measure=1\n"
        "BelkinAdapter=false\n"
        "ReportTitle=Morning Peak\n"
        "DefaultButtonTable=Video\n"
        "VideoInterval=0\n"
        "DataTypeName1=Cars\nDataTypeName2=Walkers\nDataTypeName3=Cyclists\nDATATYPENAME4=Misc\n");
    LoadAll();
    EXPECT_EQ(settings_.ComPort, 7);
    EXPECT_EQ(settings_.PortName, QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(settings_.DataDir, QStringLiteral("/data/counts"));
    EXPECT_EQ(settings_.RawDataDir, QStringLiteral("/data/raw"));
    EXPECT_FALSE(settings_.SaveRawData);
    EXPECT_FALSE(settings_.AutoUpdate);
    EXPECT_TRUE(settings_.AlternatePortScanning);
    EXPECT_FALSE(settings_.AssocCVD);
    EXPECT_EQ(settings_.CompanyName, QStringLiteral("Smith, Jones & Co"));
    EXPECT_EQ(settings_.Measure, 1);
    EXPECT_FALSE(settings_.BelkinAdapter);
    EXPECT_EQ(settings_.ReportTitle, QStringLiteral("Morning Peak"));
    EXPECT_EQ(settings_.DefaultButtonTable, QStringLiteral("Video"));
    EXPECT_EQ(settings_.VideoInterval, 0) << "a video interval of 0 stays 0";
    EXPECT_EQ(settings_.DataTypeName[3], QStringLiteral("Misc"));
    EXPECT_TRUE(DateConventionFor(settings_.Measure).dayFirst);
    // With these names no data type begins "PED": "Peds" keeps data type 0.
    EXPECT_EQ(ButtonName(table_.buttons[0][12]), QStringLiteral("Peds"));
    EXPECT_EQ(table_.buttons[0][12].dataType, 0);
}

TEST_F(SettingsTest, WrongTypesAndOutOfRangeValuesReadAsDefaults) {
    WriteIni(
        "[General]\n"
        "ComPort=COM3\n"
        "SaveRawData=perhaps\n"
        "RawDataDir=/raw\n"
        "AutoUpdate=\n"
        "Measure=2\n"
        "VideoInterval=256\n"
        "ReportTitle=@ByteArray(abc)\n"
        "CompanyName=North, South\n"
        "LastChecked=@ByteArray(1234)\n"
        "Button2ExportOrder=999\n"
        "Button3Type=9\n"
        "Button4Enabled=yes\n"
        "[Reports]\n"
        "ColumnWidth=121\n"
        "SubtotalInterval=-4\n"
        "ReportInterval=fifteen\n"
        "Peak=maybe\n"
        "[Exports]\n"
        "ExportType=7\n");
    LoadAll();
    EXPECT_EQ(settings_.ComPort, 1);
    EXPECT_TRUE(settings_.SaveRawData);
    EXPECT_TRUE(settings_.AutoUpdate);
    EXPECT_EQ(settings_.Measure, 0);
    EXPECT_EQ(settings_.VideoInterval, 15);
    EXPECT_EQ(settings_.ReportTitle, QStringLiteral("Standard Report"));
    EXPECT_EQ(settings_.CompanyName, QStringLiteral("North, South")) << "an unquoted comma is still text";
    EXPECT_FALSE(settings_.LastChecked.has_value());
    EXPECT_EQ(settings_.legacyButtons[1].exportOrder, 2);
    EXPECT_EQ(settings_.legacyButtons[2].type, kButtonTally);
    EXPECT_EQ(settings_.legacyButtons[3].enabled, 1);
    EXPECT_EQ(report_, ReportOptions{});
    EXPECT_EQ(export_.ExportType, 0);
}

TEST_F(SettingsTest, MissingAndEmptyFolders) {
    // RawDataDir absent: raw data under DataDir, and SaveRawData true without being read.
    WriteIni("[General]\nDataDir=/srv/counts\nSaveRawData=0\n");
    LoadAll();
    EXPECT_EQ(settings_.RawDataDir, QStringLiteral("/srv/counts/raw_data"));
    EXPECT_TRUE(settings_.SaveRawData);

    // DataDir stored empty: the documents folder for data and raw data.
    WriteIni("[General]\nDataDir=\nRawDataDir=/elsewhere\n");
    LoadAll();
    EXPECT_EQ(settings_.DataDir, Path(QStringLiteral("Documents/Corvanta Data")));
    EXPECT_EQ(settings_.RawDataDir, Path(QStringLiteral("Documents/Corvanta Data/raw_data")));

    // No documents folder known: nothing is created at the file system's root.
    location_.documentsDir.clear();
    location_.commonAppDataDir.clear();
    location_.iniPath = Path(QStringLiteral("other.ini"));
    LoadAll();
    EXPECT_TRUE(settings_.DataDir.isEmpty());
    EXPECT_TRUE(settings_.RawDataDir.isEmpty());
    EXPECT_TRUE(settings_.ButtonsDir.isEmpty());
    EXPECT_EQ(ButtonName(table_.buttons[0][0]), QStringLiteral("Right")) << "fallback table";
}

TEST_F(SettingsTest, ButtonsFolderNextToTheProgramWhenItHoldsTheDefaultLayout) {
    const QString programButtons = Path(QStringLiteral("opt/corvanta/buttons"));
    ASSERT_TRUE(QDir().mkpath(programButtons));
    testing::LayoutFixture f(2, 18, true);
    f.Button(0, 1, "Peds NB").Button(0, 2, "Bikes NB", 1, 0, 0, 0, 4).Button(0, 3, "NBL");
    QFile file(programButtons + QStringLiteral("/default.cvb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(f.Bytes());
    file.close();

    const StartupLoad load = LoadAll();
    EXPECT_EQ(settings_.ButtonsDir, programButtons);
    EXPECT_EQ(load.defaultLayout.code(), StatusCode::kOk);
    EXPECT_EQ(ButtonName(table_.buttons[0][0]), QStringLiteral("Peds NB"));
    EXPECT_EQ(table_.buttons[0][0].dataType, 2);
    EXPECT_EQ(table_.buttons[0][1].dataType, 4) << "an assigned data type is kept";
    EXPECT_EQ(table_.buttons[0][2].dataType, 1);
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("share/Stelvora/Corvanta/buttons"))));
}

TEST_F(SettingsTest, RefusedDefaultLayoutGivesTheFallbackTableAndTheReason) {
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("share/Stelvora/Corvanta/buttons"))));
    QFile file(Path(QStringLiteral("share/Stelvora/Corvanta/buttons/default.cvb")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testing::LayoutFixture(2, 18, true).Bytes().left(1000));
    file.close();
    const StartupLoad load = LoadAll();
    EXPECT_EQ(load.defaultLayout.code(), StatusCode::kInvalid);
    EXPECT_FALSE(load.defaultLayout.message().isEmpty());
    EXPECT_EQ(ButtonName(table_.buttons[0][2]), QStringLiteral("Left"));
}

TEST_F(SettingsTest, LegacyButtonValuesShapeTheFallbackTable) {
    WriteIni(
        "[General]\n"
        "Button1Name=NB Right\n"
        "Button4Type=2\n"
        "Button4Name=Truck\n"
        "Button3Enabled=0\n"
        "Button5ExportOrder=40\n");
    LoadAll();
    EXPECT_EQ(ButtonName(table_.buttons[0][0]), QStringLiteral("NB Right"));
    EXPECT_EQ(table_.buttons[0][2].enabled, 0);
    EXPECT_EQ(table_.buttons[0][4].exportOrder, 40);
    EXPECT_EQ(ButtonName(table_.buttons[4][0]), QStringLiteral("Truck NB Right"));
    EXPECT_EQ(table_.buttons[4][0].enabled, 1);
    EXPECT_EQ(table_.buttons[4][4].exportOrder, 40 + 3 * 18);
}

TEST_F(SettingsTest, ReportOptionFallbacks) {
    struct Case {
        const char* what;
        QByteArray reports;
        ReportOptions expected;
    };
    ReportOptions peakOff;
    peakOff.Peak = false;
    peakOff.PeakHourFactor = false;
    ReportOptions rowsOff;
    rowsOff.RowTotals = false;
    rowsOff.IntersectionPercent = false;
    rowsOff.ApproachPercent = false;
    rowsOff.OverallApproachPercent = false;  // TotalPercent stored as 1 stays true
    ReportOptions phfOnly;
    phfOnly.Peak = false;
    ReportOptions numbers;
    numbers.SubtotalInterval = 2;
    numbers.ColumnWidth = 10;
    numbers.ReportInterval = 5;
    const Case cases[] = {
        {"PHF absent, Peak false", "[Reports]\nPeak=0\n", peakOff},
        {"percentages absent, RowTotals false", "[Reports]\nRowTotals=0\nTotalPercent=1\n", rowsOff},
        {"PHF stored", "[reports]\nPeak=0\nPeakHourFactor=1\n", phfOnly},
        {"both absent", "[Reports]\nOnePage=0\n", ReportOptions{}},
        {"numbers", "[Reports]\nSubtotalInterval=2\nColumnWidth=10\nReportInterval=5\n", numbers},
        {"PHF decimals out of range", "[Reports]\nPhfDecimals=4\n", ReportOptions{}},
    };
    for (const Case& c : cases) {
        WriteIni(c.reports);
        ReportOptions loaded;
        SettingsStore(location_).LoadReportOptions(loaded);
        EXPECT_EQ(loaded, c.expected) << c.what;
    }
}

TEST_F(SettingsTest, ReportAndExportOptionsRoundTrip) {
    ReportOptions report;
    report.GroupByApproach = false;
    report.OnePage = true;
    report.Peak = false;
    report.PeakHourFactor = true;
    report.RowTotals = false;
    report.TotalPercent = true;
    report.ApproachPercent = false;
    report.MainIncludeType3 = true;
    report.Subtotals = false;
    report.SubtotalInterval = 3;
    report.ColumnWidth = 120;
    report.ReportInterval = 60;
    report.PhfDecimals = 2;
    report.SummaryPages = true;
    report.Chart = true;
    report.PeakPeriods = QStringLiteral("AM=07:00-09:00,PM=16:00-18:00");
    ExportOptions exportOptions;
    exportOptions.UtdfAllClasses = true;
    exportOptions.ExportType = 4;
    exportOptions.SplitShifted = false;
    exportOptions.ColumnTotals = true;
    exportOptions.ReportInterval = 60;
    SettingsStore store(location_);
    store.SaveReportAndExportOptions(report, exportOptions);

    ReportOptions reportBack;
    ExportOptions exportBack;
    store.LoadReportOptions(reportBack);
    store.LoadExportOptions(exportBack);
    EXPECT_EQ(reportBack, report);
    EXPECT_EQ(exportBack.ExportType, 4);
    EXPECT_FALSE(exportBack.SplitShifted);
    EXPECT_TRUE(exportBack.UtdfAllClasses);
    EXPECT_TRUE(exportBack.ColumnTotals);
    EXPECT_EQ(exportBack.ReportInterval, 15) << "never read back";
    EXPECT_EQ(Stored(QStringLiteral("Exports/ReportInterval")).toInt(), 60);
    EXPECT_EQ(Stored(QStringLiteral("Reports/OnePage")).toString(), QStringLiteral("1"));
    EXPECT_EQ(Stored(QStringLiteral("Reports/Peak")).toString(), QStringLiteral("0"));
}

TEST_F(SettingsTest, GeneralSettingsRoundTripUnderTheirStoredNames) {
    WriteIni("[General]\nAssocCVD=1\nComPort=4\nBelkinAdapter=0\n");
    Settings s;
    s.DataDir = QStringLiteral("/counts");
    s.RawDataDir = QStringLiteral("/counts/raw");
    s.SaveRawData = false;
    s.CompanyName = QStringLiteral("Caf\u00e9 Traffic, Inc.");
    s.Measure = 1;
    s.AutoUpdate = false;
    s.AssocCVD = false;
    s.ReportTitle = QStringLiteral("Evening");
    s.DefaultButtonTable = QStringLiteral("video");
    s.VideoInterval = 255;
    s.AlternatePortScanning = true;
    s.DataTypeName = {QStringLiteral("Cars"), QStringLiteral("Walkers"), QStringLiteral("Cyclists"),
                      QStringLiteral("Misc")};
    SettingsStore store(location_);
    store.SaveGeneral(s);

    QSettings raw(location_.iniPath, QSettings::IniFormat);
    EXPECT_TRUE(raw.contains(QStringLiteral("assocCVD")));
    EXPECT_FALSE(raw.contains(QStringLiteral("AssocCVD"))) << "one value, whatever its case";

    Settings back;
    store.ComputeFolders(back);
    store.LoadMain(back);
    EXPECT_EQ(back.DataDir, s.DataDir);
    EXPECT_EQ(back.RawDataDir, s.RawDataDir);
    EXPECT_FALSE(back.SaveRawData);
    EXPECT_EQ(back.CompanyName, s.CompanyName);
    EXPECT_EQ(back.Measure, 1);
    EXPECT_FALSE(back.AutoUpdate);
    EXPECT_FALSE(back.AssocCVD);
    EXPECT_EQ(back.ReportTitle, s.ReportTitle);
    EXPECT_EQ(back.DefaultButtonTable, s.DefaultButtonTable);
    EXPECT_EQ(back.VideoInterval, 255);
    EXPECT_TRUE(back.AlternatePortScanning);
    EXPECT_EQ(back.DataTypeName, s.DataTypeName);
    EXPECT_EQ(back.ComPort, 4) << "values the dialog does not edit stay";
    EXPECT_FALSE(back.BelkinAdapter);
}

TEST_F(SettingsTest, PortVersionAndUpdateState) {
    SettingsStore store(location_);
    EXPECT_FALSE(store.MainKeyExists());
    EXPECT_FALSE(store.ReadAutoUpdate().has_value());
    EXPECT_FALSE(store.ReadLastChecked().has_value());

    store.SavePort(QStringLiteral("COM12"));
    EXPECT_TRUE(store.MainKeyExists());
    store.SavePort(QStringLiteral("/dev/ttyUSB0"));
    Settings s;
    store.LoadMain(s);
    EXPECT_EQ(s.ComPort, 12);
    EXPECT_EQ(s.PortName, QStringLiteral("/dev/ttyUSB0"));

    store.SaveAutoUpdate(false);
    EXPECT_EQ(store.ReadAutoUpdate(), std::optional<bool>(false));

    // 45000.5 as a little-endian IEEE double.
    const double when = 45000.5;
    store.SaveLastChecked(when);
    const QByteArray stored = Stored(QStringLiteral("LastChecked")).toByteArray();
    ASSERT_EQ(stored.size(), 8);
    EXPECT_EQ(stored, QByteArray("\x00\x00\x00\x00\x10\xf9\xe5\x40", 8));
    EXPECT_EQ(store.ReadLastChecked(), std::optional<double>(when));
    store.LoadMain(s);
    EXPECT_EQ(s.LastChecked, std::optional<double>(when));

    store.SaveVersion(QStringLiteral("2.9.0.1"));
    store.LoadMain(s);
    EXPECT_EQ(s.CurVersion, QStringLiteral("2.9.0.1"));
}

TEST(DateConvention, FollowsMeasure) {
    struct Case {
        int measure;
        bool dayFirst;
        const char* pattern;
        const char* qtDateTime;
    };
    const Case cases[] = {
        {0, false, "mm/dd/yyyy", "MM/dd/yyyy HH:mm"},
        {1, true, "dd/mm/yyyy", "dd/MM/yyyy HH:mm"},
        {2, true, "dd/mm/yyyy", "dd/MM/yyyy HH:mm"},
    };
    for (const Case& c : cases) {
        const DateConvention d = DateConventionFor(c.measure);
        EXPECT_EQ(d.dayFirst, c.dayFirst);
        EXPECT_EQ(d.shortDatePattern, QString::fromLatin1(c.pattern));
        EXPECT_EQ(d.dateTimePattern, QString::fromLatin1(c.pattern) + QStringLiteral(" hh:nn"));
        EXPECT_EQ(d.qtDateTimeFormat, QString::fromLatin1(c.qtDateTime));
        EXPECT_EQ(d.dateSeparator, u'/');
    }
    const QDateTime t(QDate(2015, 3, 5), QTime(9, 41));
    EXPECT_EQ(t.toString(DateConventionFor(1).qtDateTimeFormat), QStringLiteral("05/03/2015 09:41"));
    EXPECT_EQ(t.toString(DateConventionFor(0).qtDateTimeFormat), QStringLiteral("03/05/2015 09:41"));
}

TEST(IntervalText, FifteenWhenNotANumber) {
    EXPECT_EQ(IntervalFromText(QStringLiteral("5")), 5);
    EXPECT_EQ(IntervalFromText(QStringLiteral(" 60 ")), 60);
    EXPECT_EQ(IntervalFromText(QStringLiteral("")), 15);
    EXPECT_EQ(IntervalFromText(QStringLiteral("1.5")), 15);
    EXPECT_EQ(IntervalFromText(QStringLiteral("abc")), 15);
}

TEST_F(SettingsTest, FileAssociationWritesExactlyThePackagedFiles) {
    const QString desktop = Path(QStringLiteral("xdg/applications/corvanta.desktop"));
    const QString mime = Path(QStringLiteral("xdg/mime/packages/corvanta-cvd.xml"));
    location_.programFile = Path(QStringLiteral("My Programs/$corvanta"));
    ASSERT_TRUE(RegisterFileAssociation(location_, QStringLiteral(".cvd")).ok());

    EXPECT_EQ(ReadAll(mime), ReadAll(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/corvanta-cvd.xml")));
    QByteArray expected = ReadAll(QStringLiteral(CORVANTA_SOURCE_DIR "/resources/corvanta.desktop"));
    ASSERT_TRUE(expected.contains("\nExec=corvanta %f\n"));
    expected.replace("\nExec=corvanta %f\n",
                     "\nExec=\"" + Path(QStringLiteral("My Programs/\\\\$corvanta")).toUtf8() + "\" %f\n");
    EXPECT_EQ(ReadAll(desktop), expected);
    EXPECT_TRUE(ReadAll(desktop).contains("MimeType=application/x-corvanta-cvd;"));
    EXPECT_TRUE(ReadAll(mime).contains("<glob pattern=\"*.cvd\"/>"));

    EXPECT_FALSE(RegisterFileAssociation(location_, QStringLiteral(".txt")).ok());
    ASSERT_TRUE(UnregisterFileAssociation(location_, QStringLiteral(".cvd")).ok());
    EXPECT_FALSE(QFileInfo::exists(desktop));
    EXPECT_FALSE(QFileInfo::exists(mime));
    EXPECT_TRUE(UnregisterFileAssociation(location_, QStringLiteral(".cvd")).ok()) << "nothing left to remove";

    // The start-up load follows AssocCVD.
    ASSERT_TRUE(RegisterFileAssociation(location_, QStringLiteral(".cvd")).ok());
    WriteIni("[General]\nassocCVD=0\n");
    LoadAll();
    EXPECT_FALSE(QFileInfo::exists(desktop));
    WriteIni("[General]\nassocCVD=1\n");
    LoadAll();
    EXPECT_TRUE(QFileInfo::exists(desktop));
    EXPECT_TRUE(QFileInfo::exists(mime));
}

}  // namespace
}  // namespace corvanta
