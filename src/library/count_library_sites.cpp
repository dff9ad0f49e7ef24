// The count library's sites: the intersections its studies were made at (site_names.h says how a
// location finds its site).
#include "count_library_impl.h"
#include "library_tables.h"
#include "site_names.h"

#include <QVariant>

#include <cmath>

namespace corvanta {

namespace {

QVariant Big(int64_t n) { return QVariant::fromValue<qlonglong>(n); }

Status NoSite(int64_t id) {
    return Status(StatusCode::kNotFound, QStringLiteral("the library holds no site %1").arg(id));
}

constexpr ReadColumn<SiteRow> kSiteColumns[] = {
    {"id", [](const QVariant& v, SiteRow& r) { r.id = v.toLongLong(); }},
    {"name", [](const QVariant& v, SiteRow& r) { r.name = v.toString(); }},
    {"aliases", [](const QVariant& v, SiteRow& r) { r.aliases = v.toString().split(u'\n', Qt::SkipEmptyParts); }},
    {"lat",
     [](const QVariant& v, SiteRow& r) {
         if (!v.isNull()) r.lat = v.toDouble();
     }},
    {"lon",
     [](const QVariant& v, SiteRow& r) {
         if (!v.isNull()) r.lon = v.toDouble();
     }},
    {"node",
     [](const QVariant& v, SiteRow& r) {
         if (!v.isNull()) r.node = v.toLongLong();
     }},
    {"legs", [](const QVariant& v, SiteRow& r) { r.legs = v.toString().split(u'\n', Qt::SkipEmptyParts); }},
};

QString SiteSelect() {
    return QStringLiteral("SELECT ") + SelectList(SiteTable(), "t", kSiteColumns) +
           QStringLiteral(", (SELECT COUNT(*) FROM study s WHERE s.site_id = t.id) FROM site t");
}

}  // namespace

Status CheckSiteChanges(const SiteChanges& c) {
    auto invalid = [](const QString& text) { return Status(StatusCode::kInvalid, text); };
    if (c.name && SiteKey(*c.name).isEmpty()) return invalid(QStringLiteral("a site's name needs a word"));
    for (const QString& alias : c.aliases)
        if (SiteKey(alias).isEmpty()) return invalid(QStringLiteral("an alias needs a word"));
    if (c.lat.has_value() != c.lon.has_value())
        return invalid(QStringLiteral("a site's place needs both its latitude and its longitude"));
    if (c.lat && !(std::isfinite(*c.lat) && *c.lat >= -90 && *c.lat <= 90))
        return invalid(QStringLiteral("latitude %1 is not within -90..90").arg(*c.lat));
    if (c.lon && !(std::isfinite(*c.lon) && *c.lon >= -180 && *c.lon <= 180))
        return invalid(QStringLiteral("longitude %1 is not within -180..180").arg(*c.lon));
    if (c.node && *c.node < 1) return invalid(QStringLiteral("node %1 is not a positive whole number").arg(*c.node));
    return Status::Ok();
}

Status CountLibrary::Impl::EnsureSite(const LibraryStudy& s, int64_t& siteId) {
    const QString key = SiteKeyFor(s.location, s.unitSerial);
    StatusOr<QSqlQuery*> held = Run(QStringLiteral("SELECT site_id FROM site_name WHERE name_key = ?"), {key});
    if (!held.ok()) return AddStepFailure(held.status());
    if ((*held)->next()) {
        siteId = (*held)->value(0).toLongLong();
        (*held)->finish();
        return Status::Ok();
    }
    if (Status ended = RowsEnded(**held); !ended.ok()) return AddStepFailure(ended);
    (*held)->finish();
    RowSource source;
    source.study = &s;
    const StatusOr<QSqlQuery*> made =
        Run(InsertSql(SiteTable()) + QStringLiteral(" RETURNING id"), RowValues(SiteTable(), source));
    if (!made.ok()) return AddStepFailure(made.status());
    if (!(*made)->next()) return Status::Error(QStringLiteral("the new site was given no id"));
    siteId = (*made)->value(0).toLongLong();
    (*made)->finish();
    source.siteId = siteId;
    const StatusOr<QSqlQuery*> named = Run(InsertSql(SiteNameTable()), RowValues(SiteNameTable(), source));
    if (!named.ok()) return AddStepFailure(named.status());
    (*named)->finish();
    return Status::Ok();
}

Status CountLibrary::Sites(std::vector<SiteRow>& sites) {
    sites.clear();
    if (!IsOpen()) return Status::Error(QStringLiteral("the library is not open"));
    const StatusOr<QSqlQuery*> listed = d_->Run(SiteSelect() + QStringLiteral(" ORDER BY t.name, t.id"), {});
    if (!listed.ok()) return listed.status();
    QSqlQuery* q = *listed;
    while (q->next()) {
        SiteRow row;
        ReadRow(*q, 0, kSiteColumns, row);
        row.studies = q->value(static_cast<int>(std::size(kSiteColumns))).toLongLong();
        sites.push_back(std::move(row));
    }
    Status ended = RowsEnded(*q);
    q->finish();
    if (!ended.ok()) sites.clear();
    return ended;
}

namespace {

// Runs `work` in a transaction of its own: all of it stays, or none.
template <typename Connection, typename Work>
Status InTransaction(Connection& d, Work work) {
    if (Status s = d.Exec(QString::fromLatin1(d.dialect->begin)); !s.ok()) return s;
    Status s = work();
    if (s.ok()) s = d.Exec(QStringLiteral("COMMIT"));
    if (!s.ok() && !d.Lost()) static_cast<void>(d.Exec(QStringLiteral("ROLLBACK")));
    return s;
}

template <typename Connection>
Status ReadSite(Connection& d, int64_t id, SiteRow& site) {
    const StatusOr<QSqlQuery*> read = d.Run(SiteSelect() + QStringLiteral(" WHERE t.id = ?"), {Big(id)});
    if (!read.ok()) return read.status();
    QSqlQuery* q = *read;
    if (!q->next()) {
        const Status ended = RowsEnded(*q);
        q->finish();
        return ended.ok() ? NoSite(id) : ended;
    }
    ReadRow(*q, 0, kSiteColumns, site);
    site.studies = q->value(static_cast<int>(std::size(kSiteColumns))).toLongLong();
    q->finish();
    return Status::Ok();
}

// Makes `name` find site `id`; refused when it finds another site already.
template <typename Connection>
Status AddSiteName(Connection& d, const QString& name, int64_t id) {
    const QString key = SiteKey(name);
    const StatusOr<QSqlQuery*> held = d.Run(QStringLiteral("SELECT site_id FROM site_name WHERE name_key = ?"), {key});
    if (!held.ok()) return held.status();
    QSqlQuery* q = *held;
    if (q->next()) {
        const int64_t other = q->value(0).toLongLong();
        q->finish();
        if (other == id) return Status::Ok();
        return Status(
            StatusCode::kRefused,
            QStringLiteral("\"%1\" names site %2 already (merge the two sites to make them one)").arg(name).arg(other));
    }
    if (Status ended = RowsEnded(*q); !ended.ok()) return ended;
    q->finish();
    const StatusOr<QSqlQuery*> added =
        d.Run(QStringLiteral("INSERT INTO site_name (name_key, site_id) VALUES (?, ?)"), {key, Big(id)});
    if (!added.ok()) return added.status();
    (*added)->finish();
    return Status::Ok();
}

QStringList Joined(QStringList names, const QStringList& more, const QString& without) {
    for (const QString& n : more)
        if (!names.contains(n) && n != without) names << n;
    return names;
}

QVariant Optional(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double)); }
QVariant Optional(const std::optional<int64_t>& v) { return v ? Big(*v) : QVariant(QMetaType(QMetaType::LongLong)); }

template <typename Connection>
Status WriteSite(Connection& d, const SiteRow& site) {
    const StatusOr<QSqlQuery*> written =
        d.Run(QStringLiteral("UPDATE site SET name = ?, aliases = ?, lat = ?, lon = ?, node = ? WHERE id = ?"),
              {site.name, site.aliases.join(u'\n'), Optional(site.lat), Optional(site.lon), Optional(site.node),
               Big(site.id)});
    if (!written.ok()) return written.status();
    (*written)->finish();
    return Status::Ok();
}

}  // namespace

Status CountLibrary::SetSite(int64_t id, const SiteChanges& changes) {
    if (Status s = CheckSiteChanges(changes); !s.ok()) return s;
    if (Status s = CheckWritable(); !s.ok()) return s;
    Impl& d = *d_;
    return InTransaction(d, [&]() -> Status {
        SiteRow site;
        if (Status s = ReadSite(d, id, site); !s.ok()) return s;
        QStringList names = changes.aliases;
        if (changes.name && *changes.name != site.name) {
            names << *changes.name;
            site.aliases = Joined(site.aliases, {site.name}, changes.name->simplified());
            site.name = changes.name->simplified();
        }
        for (const QString& name : names)
            if (Status s = AddSiteName(d, name, id); !s.ok()) return s;
        QStringList aliases;
        for (const QString& a : changes.aliases) aliases << a.simplified();
        site.aliases = Joined(site.aliases, aliases, site.name);
        if (changes.lat) site.lat = changes.lat;
        if (changes.lon) site.lon = changes.lon;
        if (changes.node) site.node = changes.node;
        return WriteSite(d, site);
    });
}

Status CountLibrary::MergeSites(int64_t into, int64_t from) {
    if (into == from)
        return Status(StatusCode::kInvalid, QStringLiteral("site %1 cannot be merged with itself").arg(into));
    if (Status s = CheckWritable(); !s.ok()) return s;
    Impl& d = *d_;
    return InTransaction(d, [&]() -> Status {
        SiteRow kept;
        SiteRow gone;
        if (Status s = ReadSite(d, into, kept); !s.ok()) return s;
        if (Status s = ReadSite(d, from, gone); !s.ok()) return s;
        kept.aliases = Joined(kept.aliases, Joined({gone.name}, gone.aliases, QString()), kept.name);
        if (!kept.lat) {
            kept.lat = gone.lat;
            kept.lon = gone.lon;
        }
        if (!kept.node) kept.node = gone.node;
        for (const char* sql :
             {"UPDATE study SET site_id = ? WHERE site_id = ?", "UPDATE site_name SET site_id = ? WHERE site_id = ?"}) {
            const StatusOr<QSqlQuery*> moved = d.Run(QString::fromLatin1(sql), {Big(into), Big(from)});
            if (!moved.ok()) return moved.status();
            (*moved)->finish();
        }
        const StatusOr<QSqlQuery*> removed = d.Run(QStringLiteral("DELETE FROM site WHERE id = ?"), {Big(from)});
        if (!removed.ok()) return removed.status();
        (*removed)->finish();
        return WriteSite(d, kept);
    });
}

Status CountLibrary::AssignStudy(int64_t study, int64_t site) {
    if (Status s = CheckWritable(); !s.ok()) return s;
    Impl& d = *d_;
    return InTransaction(d, [&]() -> Status {
        SiteRow held;
        if (Status s = ReadSite(d, site, held); !s.ok()) return s;
        const StatusOr<QSqlQuery*> placed =
            d.Run(QStringLiteral("UPDATE study SET site_id = ? WHERE id = ? RETURNING id"), {Big(site), Big(study)});
        if (!placed.ok()) return placed.status();
        const bool found = (*placed)->next();
        (*placed)->finish();
        if (!found) return Status(StatusCode::kNotFound, QStringLiteral("the library holds no study %1").arg(study));
        return Status::Ok();
    });
}

}  // namespace corvanta
