#include "label_flow.h"

#include "header_editing.h"
#include "save_target.h"
#include "study_header.h"
#include "windows1252.h"

#include <QSaveFile>

#include <vector>

namespace corvanta {

namespace {

// The field keeps a closing NUL.
constexpr qsizetype kMostLabelBytes = static_cast<qsizetype>(kHeaderTextSize) - 1;

}  // namespace

Status CheckLabelText(const QString& text, const QString& what) {
    const QByteArray bytes = ToWindows1252(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isNull())
            return Status(StatusCode::kInvalid, QStringLiteral("%1 cannot hold a NUL character").arg(what));
    }
    // A character outside the code page comes back as "?" (a pair of surrogates as one).
    if (FromWindows1252(bytes) != text) {
        QString outside;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            const QString character = text.mid(i, pair ? 2 : 1);
            if (ToWindows1252(character) == "?" && character != QLatin1String("?")) {
                outside = character;
                break;
            }
            if (pair) ++i;
        }
        return Status(StatusCode::kInvalid, QStringLiteral("%1 holds \"%2\", a character the study file cannot "
                                                           "store (its texts are Windows-1252)")
                                                .arg(what, outside));
    }
    if (bytes.size() > kMostLabelBytes)
        return Status(StatusCode::kInvalid, QStringLiteral("%1 is %2 characters long; the study file holds at most "
                                                           "%3")
                                                .arg(what)
                                                .arg(bytes.size())
                                                .arg(kMostLabelBytes));
    return Status::Ok();
}

Status CheckLabels(const StudyLabels& labels) {
    if (labels.location)
        if (Status s = CheckLabelText(*labels.location, QStringLiteral("--location")); !s.ok()) return s;
    if (labels.comments)
        if (Status s = CheckLabelText(*labels.comments, QStringLiteral("--comments")); !s.ok()) return s;
    return Status::Ok();
}

Status SetStudyLabels(StudyDocument& document, const StudyLabels& labels, std::optional<int> onlyStudy) {
    if (Status checked = CheckLabels(labels); !checked.ok()) return checked;
    StudyList& studies = document.Data().studies;
    const int count = static_cast<int>(studies.size());
    if (onlyStudy && (*onlyStudy < 0 || *onlyStudy >= count))
        return Status(StatusCode::kInvalid, QStringLiteral("there is no study %1: the file holds %2 stud%3")
                                                .arg(*onlyStudy + 1)
                                                .arg(count)
                                                .arg(count == 1 ? QStringLiteral("y") : QStringLiteral("ies")));
    if (labels.Empty()) return Status::Ok();
    if (!onlyStudy) {
        // "Edit for All Studies": the main header holds the labels every study shares.
        StudyHeader& main = document.Unit().mainHeader;
        if (labels.location) SetHeaderLocation(main, *labels.location);
        if (labels.comments) SetHeaderComments(main, *labels.comments);
    }
    // The header list as confirmed: every row the study's labels, the chosen ones changed.
    std::vector<HeaderListRow> rows;
    rows.reserve(studies.size());
    for (int i = 0; i < count; ++i) {
        const StudyHeader& header = studies[static_cast<std::size_t>(i)].header;
        HeaderListRow row{HeaderLocation(header), HeaderComments(header)};
        if (!onlyStudy || *onlyStudy == i) {
            if (labels.location) row.location = *labels.location;
            if (labels.comments) row.comments = *labels.comments;
        }
        rows.push_back(std::move(row));
    }
    ApplyHeaderList(document.Unit(), studies, rows);
    return Status::Ok();
}

Status SaveLabelledFile(StudyDocument& document, const QString& path) {
    if (Status problem = SaveTargetProblem(path); !problem.ok()) return problem;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Status(StatusCode::kCannotOpen, file.errorString());
    return document.WriteWholeDownload(file, document.Data().studyCount() >= 2);
}

}  // namespace corvanta
