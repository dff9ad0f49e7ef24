#include "library_add_flow.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace corvanta {

namespace {

// Failed files and warning lines named in the summary text; more are counted.
constexpr int kDetailLinesShown = 8;

QString Counted(int n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : many));
}

// The lines of the files added with warnings and of their studies not added, at most `shown`.
QString WarningLines(const AddSummary& summary, int shown) {
    QStringList lines;
    for (const FileAddReport& file : summary.files) {
        if (!file.HasWarnings()) continue;
        const QString path = QDir::toNativeSeparators(file.path);
        for (const RefusedStudy& refused : file.refused)
            lines << QStringLiteral("%1: %2; not added").arg(path, refused.reason);
        for (const QString& warning : file.warnings) lines << QStringLiteral("%1: warning: %2").arg(path, warning);
    }
    QString text;
    for (qsizetype i = 0; i < lines.size() && i < shown; ++i) text += u'\n' + lines[i];
    if (lines.size() > shown) text += QStringLiteral("\n... and %1 more warnings").arg(lines.size() - shown);
    return text;
}

}  // namespace

QStringList StudyFilesToAdd(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files << path;
            continue;
        }
        QStringList found;
        QDirIterator it(path, {QStringLiteral("*.cvd"), QStringLiteral("*.CVD")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) found << it.next();
        found.sort();
        files += found;
    }
    files.removeDuplicates();
    return files;
}

QString NoStudyFileFoundText() { return QStringLiteral("no study data file (.cvd) was found there"); }

QString AddSummaryLine(const AddSummary& summary) {
    if (!summary.stopped.ok()) return StoppedAddText(summary);
    QString text = QStringLiteral("added %1, %2 unchanged, %3 failed")
                       .arg(Counted(summary.added, "study", "studies"))
                       .arg(summary.unchanged)
                       .arg(summary.failed);
    if (summary.withWarnings > 0) text += QStringLiteral(", %1 with warnings").arg(summary.withWarnings);
    if (summary.studiesNotAdded > 0)
        text += QStringLiteral(", %1 not added").arg(Counted(summary.studiesNotAdded, "study", "studies"));
    if (summary.updated > 0)
        text += QStringLiteral(" (%1 re-labelled: updated, earlier file kept)").arg(summary.updated);
    if (summary.replaced > 0)
        text += QStringLiteral(" (%1 held from %2: replaced, earlier file kept)")
                    .arg(summary.replaced)
                    .arg(summary.replaced == 1 ? QStringLiteral("a damaged file") : QStringLiteral("damaged files"));
    return text;
}

QString AddSummaryText(const AddSummary& summary) {
    QString text = AddSummaryLine(summary);
    int shown = 0;
    for (const FileAddReport& file : summary.files) {
        if (file.status.ok()) continue;
        if (shown++ == kDetailLinesShown) {
            text += QStringLiteral("\n... and %1 more failed").arg(summary.failed - kDetailLinesShown);
            break;
        }
        text += QStringLiteral("\n%1: %2").arg(QDir::toNativeSeparators(file.path), file.status.message());
    }
    return text + WarningLines(summary, kDetailLinesShown);
}

}  // namespace corvanta
