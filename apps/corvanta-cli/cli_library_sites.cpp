// corvanta-cli library sites [--json]
//               library site set ID [--name TEXT] [--lat X --lon Y] [--node N] [--alias TEXT]...
//               library site merge ID ID
//               library assign STUDY_ID SITE_ID
// each with [--db URL]: the library's sites, the intersections its studies were made at.

#include "cli_library.h"

#include "count_library.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvanta::cli {

namespace {

QJsonValue Number(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

QString Cell(const std::optional<double>& v) { return v ? QString::number(*v, 'g', 10) : QStringLiteral("-"); }

// "--alias A --alias B": every value of a repeated option, taken out of `args`.
bool TakeRepeated(QStringList& args, const QString& name, QStringList& values, QString& bad) {
    for (qsizetype i = 0; i < args.size();) {
        if (args[i] == name) {
            if (i + 1 >= args.size()) {
                bad = QStringLiteral("%1 needs a value").arg(name);
                return false;
            }
            values << args[i + 1];
            args.remove(i, 2);
        } else if (args[i].startsWith(name + u'=')) {
            values << args.takeAt(i).mid(name.size() + 1);
        } else {
            ++i;
        }
    }
    return true;
}

std::optional<double> Degrees(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

// The changes `site set` asks for, each value checked.
StatusOr<SiteChanges> ChangesOf(const Options& options, const QStringList& aliases) {
    SiteChanges changes;
    if (options.Has(QStringLiteral("--name"))) changes.name = options.Value(QStringLiteral("--name"));
    for (const char* name : {"--lat", "--lon"}) {
        const QString option = QLatin1String(name);
        if (!options.Has(option)) continue;
        const std::optional<double> value = Degrees(options.Value(option));
        if (!value) return BadInput(QStringLiteral("%1 \"%2\" is not a number").arg(option, options.Value(option)));
        (option == QLatin1String("--lat") ? changes.lat : changes.lon) = value;
    }
    if (options.Has(QStringLiteral("--node"))) {
        const std::optional<int64_t> node = StudyId(options.Value(QStringLiteral("--node")));
        if (!node)
            return BadInput(QStringLiteral("--node \"%1\" is not a positive whole number")
                                .arg(options.Value(QStringLiteral("--node"))));
        changes.node = node;
    }
    changes.aliases = aliases;
    if (!changes.name && !changes.lat && !changes.lon && !changes.node && aliases.isEmpty())
        return UsageFailure(QStringLiteral("library site set needs --name, --lat and --lon, --node or --alias"));
    if (Status s = CheckSiteChanges(changes); !s.ok()) return BadInput(s.message());
    return changes;
}

Status RunSiteSet(QStringList args) {
    QStringList aliases;
    QString bad;
    if (!TakeRepeated(args, QStringLiteral("--alias"), aliases, bad)) return UsageFailure(bad);
    const StatusOr<Options> parsed =
        ParseOptions(args,
                     {QStringLiteral("--db"), QStringLiteral("--name"), QStringLiteral("--lat"),
                      QStringLiteral("--lon"), QStringLiteral("--node")},
                     {});
    if (!parsed.ok()) return parsed.status();
    if (parsed->positional.size() != 1) return UsageFailure(QStringLiteral("library site set needs one site ID"));
    const std::optional<int64_t> id = StudyId(parsed->positional.first());
    if (!id) return BadInput(QStringLiteral("\"%1\" is not a site ID").arg(parsed->positional.first()));
    const StatusOr<SiteChanges> changes = ChangesOf(*parsed, aliases);
    if (!changes.ok()) return changes.status();
    CountLibrary library;
    if (Status s = OpenLibrary(*parsed, library); !s.ok()) return s;
    if (Status s = library.SetSite(*id, *changes); !s.ok()) return LibraryFailure(s);
    return Status::Ok();
}

// Two IDs of the command `what`, each checked.
StatusOr<std::pair<int64_t, int64_t>> TwoIds(const Options& options, const QString& what, const char* first,
                                             const char* second) {
    if (options.positional.size() != 2)
        return UsageFailure(
            QStringLiteral("%1 needs %2 and %3").arg(what, QLatin1String(first), QLatin1String(second)));
    std::pair<int64_t, int64_t> ids;
    for (int i = 0; i < 2; ++i) {
        const std::optional<int64_t> id = StudyId(options.positional[i]);
        if (!id)
            return BadInput(QStringLiteral("\"%1\" is not a %2")
                                .arg(options.positional[i], QLatin1String(i == 0 ? first : second)));
        (i == 0 ? ids.first : ids.second) = *id;
    }
    return ids;
}

Status RunSiteMerge(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db")}, {});
    if (!parsed.ok()) return parsed.status();
    const auto ids = TwoIds(*parsed, QStringLiteral("library site merge"), "a site ID", "a site ID");
    if (!ids.ok()) return ids.status();
    CountLibrary library;
    if (Status s = OpenLibrary(*parsed, library); !s.ok()) return s;
    if (Status s = library.MergeSites(ids->first, ids->second); !s.ok()) return LibraryFailure(s);
    return Status::Ok();
}

}  // namespace

Status RunSites(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db")}, {QStringLiteral("--json")});
    if (!parsed.ok()) return parsed.status();
    if (!parsed->positional.isEmpty()) return UsageFailure(QStringLiteral("library sites takes no argument"));
    CountLibrary library;
    if (Status s = OpenLibrary(*parsed, library); !s.ok()) return s;
    std::vector<SiteRow> sites;
    if (Status s = library.Sites(sites); !s.ok()) return LibraryFailure(s);
    if (parsed->Has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const SiteRow& site : sites)
            array.append(QJsonObject{
                {QStringLiteral("id"), static_cast<qint64>(site.id)},
                {QStringLiteral("name"), site.name},
                {QStringLiteral("aliases"), QJsonArray::fromStringList(site.aliases)},
                {QStringLiteral("lat"), Number(site.lat)},
                {QStringLiteral("lon"), Number(site.lon)},
                {QStringLiteral("node"), site.node ? QJsonValue(static_cast<qint64>(*site.node)) : QJsonValue()},
                {QStringLiteral("studies"), static_cast<qint64>(site.studies)}});
        Out(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Status::Ok();
    }
    Out(QStringLiteral("ID\tSTUDIES\tLAT\tLON\tNODE\tNAME\tALIASES"));
    for (const SiteRow& site : sites)
        Out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7")
                .arg(site.id)
                .arg(site.studies)
                .arg(Cell(site.lat), Cell(site.lon), site.node ? QString::number(*site.node) : QStringLiteral("-"),
                     site.name,
                     site.aliases.isEmpty() ? QStringLiteral("-") : site.aliases.join(QStringLiteral("; "))));
    return Status::Ok();
}

Status RunSite(const QStringList& args) {
    const QString word = args.value(0);
    if (word == QLatin1String("set")) return RunSiteSet(args.mid(1));
    if (word == QLatin1String("merge")) return RunSiteMerge(args.mid(1));
    return UsageFailure(QStringLiteral("library site needs set or merge"));
}

Status RunAssign(const QStringList& args) {
    const StatusOr<Options> parsed = ParseOptions(args, {QStringLiteral("--db")}, {});
    if (!parsed.ok()) return parsed.status();
    const auto ids = TwoIds(*parsed, QStringLiteral("library assign"), "a study ID", "a site ID");
    if (!ids.ok()) return ids.status();
    CountLibrary library;
    if (Status s = OpenLibrary(*parsed, library); !s.ok()) return s;
    if (Status s = library.AssignStudy(ids->first, ids->second); !s.ok()) return LibraryFailure(s);
    return Status::Ok();
}

}  // namespace corvanta::cli
