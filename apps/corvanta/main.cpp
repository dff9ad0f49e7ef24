// Corvanta's entry: recovering an interrupted update, the command line, one copy per user, the
// update checks, the main window and, with --demo, a virtual unit served in this process.

#include "command_line.h"
#include "corvanta_version.h"
#include "file_association.h"
#include "main_form.h"
#include "port_discovery.h"
#include "pty_unit.h"
#include "settings.h"
#include "single_instance.h"
#include "status.h"
#include "update_checks.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QProxyStyle>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Hints (tool tips) appear after three seconds.
class CorvantaStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_ToolTip_WakeUpDelay) return 3000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void printError(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// What the program answers before the application object exists, without a display: --help,
// --version, a command line that cannot be used, --register-file-types. The exit code when it
// answered; nothing when the program is to start normally.
std::optional<int> AnswerWithoutDisplay(int argc, char* argv[]) {
    QStringList rawArguments;
    for (int i = 1; i < argc; ++i) rawArguments << QString::fromLocal8Bit(argv[i]);
    const QString answer = corvanta::EarlyAnswer(rawArguments, QStringLiteral(CORVANTA_VERSION_TEXT));
    if (!answer.isEmpty()) {
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const corvanta::Status early = corvanta::CheckArgumentsEarly(rawArguments); !early.ok()) {
        printError(QStringLiteral("corvanta: ") + early.message() + QLatin1Char('\n') + corvanta::UsageText());
        return 1;
    }
    // Asked for by name (a program run from a build tree registers nothing otherwise).
    if (rawArguments.contains(QStringLiteral("--register-file-types"))) {
        QCoreApplication core(argc, argv);
        corvanta::SettingsLocation location = corvanta::SettingsLocation::System();
        if (const corvanta::Status registered = corvanta::RegisterFileAssociation(location, QStringLiteral(".cvd"));
            !registered.ok()) {
            printError(QStringLiteral("corvanta: the .cvd file type could not be registered in ") +
                       location.xdgDataHome + QStringLiteral(": ") + registered.message() + QLatin1Char('\n'));
            return 1;
        }
        std::fputs((QStringLiteral(".cvd files now open with ") + location.programFile + QLatin1Char('\n'))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
    // --help and --version answer before the application object exists: they need no display;
    // nor does refusing a command line that cannot be used.
    if (const std::optional<int> code = AnswerWithoutDisplay(argc, argv)) return *code;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvanta"));
    QApplication::setOrganizationName(QStringLiteral("Stelvora"));

    // An install the updater could not finish is finished or undone first, before this copy
    // hands over to a running one or reads anything from the program folder; while an update
    // is being installed there, the updater starts Corvanta again when it is done.
    if (!corvanta::RecoverInterruptedUpdate(QApplication::applicationFilePath())) return 0;

    // The command line: exactly one file name becomes the file to open.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const corvanta::StatusOr<corvanta::CommandLine> parsed = corvanta::ParseCommandLine(arguments);
    if (!parsed.ok()) {
        printError(QStringLiteral("corvanta: ") + parsed.message() + QLatin1Char('\n') + corvanta::UsageText());
        return 1;
    }
    const corvanta::CommandLine& commandLine = *parsed;
    if (commandLine.help) {
        std::fputs(corvanta::UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    }

    // One copy per user: a second copy brings the first to the front, hands it the file named on
    // its command line, and ends.
    corvanta::SingleInstance instance;
    const auto role = instance.Start(commandLine.fileToOpen);
    if (role.ok() && *role == corvanta::SingleInstance::Role::Second) return 0;
    if (!role.ok())
        printError(QStringLiteral("corvanta: cannot watch for a second copy: ") + role.message() + QLatin1Char('\n'));

    // The program's version.
    const QString programVersion = QStringLiteral(CORVANTA_VERSION_TEXT);
    QApplication::setApplicationVersion(programVersion);
    QApplication::setStyle(new CorvantaStyle);
    QApplication::setWindowIcon(corvanta::ApplicationIcon());

    // The update checks may start the updater and end the program here. An updater that cannot be
    // started is told of, and the program goes on.
    const corvanta::SettingsLocation location = corvanta::SettingsLocation::System();
    const auto updaterStarted = [](const corvanta::StatusOr<corvanta::updater::UpdateCheck>& checked) {
        if (!checked.ok()) corvanta::ShowUpdateFailure(checked.status());
        return checked.ok() && *checked == corvanta::updater::UpdateCheck::kUpdaterStarted;
    };
    if (updaterStarted(corvanta::UpdateTheUpdater(location))) return 0;
    if (updaterStarted(corvanta::WeeklyUpdateCheck(location, programVersion))) return 0;

    // The virtual unit of --demo, tried before every other port.
    QStringList firstPorts;
    std::unique_ptr<corvanta::sim::PtyUnit> demoUnit;
    if (commandLine.demo) {
        demoUnit = std::make_unique<corvanta::sim::PtyUnit>(corvanta::sim::UnitOptions{});
        demoUnit->LoadSampleStudies();
        if (const corvanta::Status started = demoUnit->Start(); started.ok()) {
            firstPorts.append(demoUnit->PortName());
        } else {
            QMessageBox::warning(nullptr, QStringLiteral("Corvanta"),
                                 QStringLiteral("The demonstration unit could not be started:\n") + started.message());
            demoUnit.reset();
        }
    }
    firstPorts.append(commandLine.ports);

    // The windows.
    corvanta::TMainForm::Options options;
    options.programVersion = programVersion;
    options.fileToOpen = commandLine.fileToOpen;
    options.extraPorts = corvanta::ExtraPorts(firstPorts, qEnvironmentVariable("CORVANTA_PORTS"));
    options.location = location;

    corvanta::TMainForm mainForm(std::move(options));
    QObject::connect(&instance, &corvanta::SingleInstance::activationRequested, &mainForm,
                     &corvanta::TMainForm::BringToFront);
    QObject::connect(&instance, &corvanta::SingleInstance::openRequested, &mainForm,
                     &corvanta::TMainForm::OpenFileFromAnotherCopy);
    mainForm.show();
    const int result = app.exec();
    (void)result;
    return 0;
}
