#include "update_description.h"

#include <QUrl>

#include <cstdint>
#include <optional>

namespace corvanta::updater {

namespace {

// A whole text as a decimal integer (optional sign), 0 when it is anything else or overflows.
int64_t NumberOrZero(const QString& text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) return 0;
    // toLongLong accepts surrounding blanks; a version component with them is not a number.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) return 0;
    return value;
}

// The value after `keyword` starting at `from` and running up to the next LF (or the end).
QString ValueAt(const QString& text, qsizetype from) {
    const qsizetype end = text.indexOf(u'\n', from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

std::optional<QByteArray> HexDigest(const QString& field) {
    if (field.size() != 64) return std::nullopt;
    for (const QChar c : field) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return std::nullopt;
    }
    return QByteArray::fromHex(field.toLatin1());
}

// "address TAB name [TAB sha256]".
UpdateEntry EntryFromValue(const QString& value) {
    UpdateEntry entry;
    const qsizetype tab = value.indexOf(u'\t');
    if (tab < 0) {
        // Without a tab the whole value is the address; the empty file name that remains is one
        // CheckFileName() refuses.
        entry.address = value;
        return entry;
    }
    entry.address = value.left(tab);
    const QString rest = value.mid(tab + 1);
    const qsizetype secondTab = rest.indexOf(u'\t');
    if (secondTab < 0) {
        entry.fileName = rest;
    } else {
        entry.fileName = rest.left(secondTab);
        entry.checksumField = rest.mid(secondTab + 1);
        // A malformed digest leaves sha256 unset while checksumField keeps the text, so a bad
        // checksum can still be told from an absent one.
        if (const auto digest = HexDigest(entry.checksumField)) entry.sha256 = *digest;
    }
    return entry;
}

std::vector<UpdateEntry> AllEntries(const QString& text, const QString& keyword, qsizetype skip) {
    std::vector<UpdateEntry> entries;
    qsizetype at = text.indexOf(keyword);
    while (at >= 0) {
        const qsizetype valueStart = at + keyword.size() + skip;
        // With a skip of 1, a keyword at the very end of the text would put the start one past the
        // end; the clamp makes that an empty value.
        entries.push_back(EntryFromValue(ValueAt(text, std::min(valueStart, text.size()))));
        at = text.indexOf(keyword, at + keyword.size());
    }
    return entries;
}

QString FirstValue(const QString& text, const QString& keyword) {
    const qsizetype at = text.indexOf(keyword);
    return at < 0 ? QString() : ValueAt(text, at + keyword.size());
}

}  // namespace

UpdateArguments SplitCommandLine(const QString& commandLine) {
    UpdateArguments arguments;
    if (commandLine.isEmpty()) return arguments;
    QString* const fields[] = {&arguments.appName, &arguments.currentVersion, &arguments.programPath,
                               &arguments.descriptionAddress};
    std::size_t index = 0;
    bool insideQuotes = false;
    for (const QChar c : commandLine) {
        if (index >= std::size(fields)) break;
        if (c == u'"') {
            insideQuotes = !insideQuotes;
        } else if (c == u' ' && !insideQuotes) {
            ++index;
        } else {
            fields[index]->append(c);
        }
    }
    return arguments;
}

QString QuotedCommandLine(const QStringList& arguments) {
    QStringList quoted;
    quoted.reserve(arguments.size());
    // Every argument is quoted, even an empty one, so that spaces inside it do not split it and an
    // empty one still holds its position for SplitCommandLine().
    for (const QString& argument : arguments) quoted.append(u'"' + argument + u'"');
    return quoted.join(u' ');
}

UpdateDescription ParseDescription(const QString& text) {
    UpdateDescription description;
    description.version = FirstValue(text, QStringLiteral("Version: "));
    description.released = FirstValue(text, QStringLiteral("Released: "));
    description.archives = AllEntries(text, QStringLiteral("Archive: "), 0);
    // The value of a raw-file entry starts one character after the keyword's trailing space.
    description.rawFiles = AllEntries(text, QStringLiteral("Raw: "), 1);
    return description;
}

bool needUpdate(const QString& currentVersion, const QString& latestVersion) {
    QString current = currentVersion;
    QString latest = latestVersion;
    for (;;) {
        // Each round cuts the leading component off both strings and compares them as numbers, not
        // text: for 1.9.0 against 1.10.0 the first round finds 1 and 1, the second 9 < 10 and
        // returns true.
        const qsizetype currentDot = current.indexOf(u'.');
        if (currentDot < 0) break;
        const int64_t c = NumberOrZero(current.left(currentDot));
        current.remove(0, currentDot + 1);
        const qsizetype latestDot = latest.indexOf(u'.');
        if (latestDot < 0) break;
        const int64_t l = NumberOrZero(latest.left(latestDot));
        latest.remove(0, latestDot + 1);
        if (c < l) return true;
    }
    return NumberOrZero(current) < NumberOrZero(latest);
}

namespace {
Status BadName(QString reason) { return Status(StatusCode::kInvalid, std::move(reason)); }
}  // namespace

Status CheckFileName(const QString& fileName) {
    if (fileName.isEmpty()) return BadName(QStringLiteral("no file name"));
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (fileName == QLatin1String(".") || fileName.contains(QLatin1String("..")))
        return BadName(QStringLiteral("it refers to a parent folder"));
    for (const QChar c : fileName) {
        if (c == u'/' || c == u'\\') return BadName(QStringLiteral("it holds a folder separator"));
        if (c == u':') return BadName(QStringLiteral("it names a drive"));
        // This covers tab and LF, which separate the fields and lines of the install journal; a
        // name holding one would make its entry unreadable.
        if (c.category() == QChar::Other_Control) return BadName(QStringLiteral("it holds a control character"));
    }
    return Status::Ok();
}

Status CheckAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) return BadName(QStringLiteral("is not a valid address"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return BadName(QStringLiteral("is not an http or https address"));
    if (url.host().isEmpty()) return BadName(QStringLiteral("names no server"));
    return Status::Ok();
}

}  // namespace corvanta::updater
