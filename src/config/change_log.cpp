#include "change_log.h"

#include <QFile>
#include <QFileInfo>

namespace corvanta {

namespace {

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace() || c.category() == QChar::Other_Control;
}

std::optional<ChangeKind> KindOf(const QString& line) {
    if (line.size() < 2 || line[1] != u' ') return std::nullopt;
    switch (line[0].unicode()) {
        case u'+':
            return ChangeKind::Added;
        case u'*':
            return ChangeKind::Changed;
        case u'$':
            return ChangeKind::Noted;
        case u'!':
            return ChangeKind::Important;
        default:
            return std::nullopt;
    }
}

// The version a "Version" line names: the text after "Version " up to a "(", without blanks.
QString VersionOfLine(const QString& line) {
    QString version = line.mid(8);
    if (const qsizetype bracket = version.indexOf(u'('); bracket >= 0) version.truncate(bracket);
    return version.trimmed();
}

}  // namespace

RgbColour ChangeKindColour(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Added:
            return RgbColour{128, 0, 128};
        case ChangeKind::Changed:
            return RgbColour{0, 0, 0};
        case ChangeKind::Noted:
            return RgbColour{255, 0, 255};
        case ChangeKind::Important:
            return RgbColour{255, 0, 0};
    }
    return RgbColour{0, 0, 0};
}

QString TrimChangeLogLine(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && IsBlankOrControl(line[begin])) ++begin;
    while (end > begin && IsBlankOrControl(line[end - 1])) --end;
    return line.mid(begin, end - begin);
}

QString ChangeLogPath(const QString& programDir) { return programDir + kChangeLogFileName; }

std::optional<QStringList> ReadChangeLog(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return ChangeLogLines(file.readAll());
}

QStringList ChangeLogLines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

std::vector<ChangeLogEntry> ChangesSince(const QStringList& lines, const QString& previousVersion) {
    std::vector<ChangeLogEntry> entries;
    std::optional<ChangeLogEntry> pending;
    bool inSection = false;
    auto emitPending = [&] {
        if (pending) entries.push_back(std::move(*pending));
        pending.reset();
    };
    for (const QString& raw : lines) {
        const QString line = TrimChangeLogLine(raw);
        if (line.startsWith(QLatin1String("Version"))) {
            emitPending();
            if (VersionOfLine(line) == previousVersion) return entries;
            inSection = true;
            continue;
        }
        if (!inSection || line.isEmpty()) continue;
        if (const std::optional<ChangeKind> kind = KindOf(line)) {
            emitPending();
            pending = ChangeLogEntry{*kind, line.mid(2)};
        } else if (pending) {
            pending->text += u' ';
            pending->text += line;
        }
    }
    emitPending();
    return entries;
}

QString ChangesSinceHeading(const QString& previousVersion) {
    return QStringLiteral("Changes since version ") + previousVersion;
}

}  // namespace corvanta
