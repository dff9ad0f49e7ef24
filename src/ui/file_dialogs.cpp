/*
 * Wraps Qt's file and folder choosers in plain functions and hands them out as one FileDialogs
 * set. Each file chooser is configured in full before exec() and returns the first selected path,
 * or an empty string when nothing was chosen. The export chooser takes its filter and suffix from
 * the same two functions, which must agree on the extension for a type.
 */
#include "file_dialogs.h"

#include <QFileDialog>

namespace corvanta {

namespace {

QString openStudyFile(QWidget* parent, const QString& directory) {
    QFileDialog dialog(parent, QString(), directory, QString::fromLatin1(kStudyFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A name typed without an extension is looked up with this one.
    dialog.setDefaultSuffix(QStringLiteral("cvd"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString saveStudyFile(QWidget* parent, const QString& directory, const QString& proposedName) {
    QFileDialog dialog(parent, QStringLiteral("Save data as..."), directory, QString::fromLatin1(kStudyFileFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("cvd"));
    // Qt would otherwise ask about an existing file here, and the user would be asked twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString saveExportFile(QWidget* parent, const QString& directory, const QString& proposedName, ExportType type) {
    QFileDialog dialog(parent, QStringLiteral("Export data as..."), directory, ExportFileFilter(type));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(ExportFileSuffix(type));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& directory) {
    return QFileDialog::getExistingDirectory(parent, title, directory);
}

}  // namespace

// Types other than PDF and UTDF fall through to CSV, here and in ExportFileSuffix, so a new type
// with its own extension needs a case in both.
QString ExportFileFilter(ExportType type) {
    if (type == ExportType::Pdf) return QStringLiteral("PDF Files (*.pdf)");
    return type == ExportType::Utdf ? QStringLiteral("UTDF Volume File (*.vol)")
                                    : QStringLiteral("Comma Separated Values (*.csv)");
}

QString ExportFileSuffix(ExportType type) {
    if (type == ExportType::Pdf) return QStringLiteral("pdf");
    return type == ExportType::Utdf ? QStringLiteral("vol") : QStringLiteral("csv");
}

// The order must follow the members of FileDialogs: saveStudyFile and chooseFolder have the same
// signature, so swapping them would still compile.
FileDialogs SystemFileDialogs() { return {openStudyFile, saveStudyFile, chooseFolder, saveExportFile}; }

}  // namespace corvanta
