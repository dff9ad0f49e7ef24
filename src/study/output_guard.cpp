#include "output_guard.h"

#include "save_target.h"
#include "study_file.h"

#include <QFile>
#include <QFileInfo>

namespace corvanta {

namespace {

// A text field of the unit information as the unit writes it: printable characters up to the
// first NUL, at least one.
bool IsPrintableField(const char* text, std::size_t size) {
    std::size_t length = 0;
    while (length < size && text[length] != '\0') {
        const unsigned char c = static_cast<unsigned char>(text[length]);
        if (c < 0x20 || c > 0x7E) return false;
        ++length;
    }
    return length > 0 && length < size;
}

}  // namespace

bool IsStudyDataFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return false;
    if (info.suffix().compare(QLatin1String("cvd"), Qt::CaseInsensitive) == 0) return true;
    // A SQLite database (a count library, its backup) says so in its first bytes; its pages may
    // hold anything where a study file keeps its unit information.
    if (QFile file(path); file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16))
        return false;
    // No magic number: a file is taken for one when the reader accepts its headers and its unit
    // information holds the texts a unit writes ("Quadrelite", "V3.04"), which no export begins with.
    UnitData unit;
    StudyFileContext context;
    context.confirmNewerVersion = [](const StudyMessage&) { return true; };
    if (!ReadStudyFile(path, context, unit).status.ok()) return false;
    const UnitInfo& u = unit.unitInfo;
    return IsPrintableField(u.model, sizeof u.model) && IsPrintableField(u.firmwareVersion, sizeof u.firmwareVersion) &&
           u.firmwareVersion[0] == 'V' && u.firmwareVersion[1] >= '0' && u.firmwareVersion[1] <= '9';
}

Status CheckOutputTarget(const QString& output, const QString& input) {
    if (!input.isEmpty() && IsSameFile(output, input))
        return Status(StatusCode::kRefused, QStringLiteral("it is the study data file being read (%1)").arg(input));
    if (IsStudyDataFile(output))
        return Status(StatusCode::kRefused, QStringLiteral("it is a study data file, which an export never replaces"));
    return Status::Ok();
}

}  // namespace corvanta
