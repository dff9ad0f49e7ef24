#pragma once
// CountLibrary: one connection to a count library (SQLite file or PostgreSQL database) and what
// can be done with it: add a decoded file, search studies, write the long CSV of chosen studies,
// give a stored file back.
//
// Threads: a connection belongs to the thread that opened it; every call must come from that
// thread. Several CountLibrary objects (one per thread or per program) may use one database at
// once: identity is decided by the database's keys, never by a look before an insert.

#include "library_study.h"
#include "library_url.h"
#include "status.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvanta {

// What adding one file did to each of its studies.
enum class StudyAddKind {
    Added,      // a study the library did not hold
    Updated,    // a re-labelled study: updated, its earlier file kept as a revision
    Unchanged,  // already held as it is (or held whole, and read now from a damaged file)
    Replaced,   // held from a damaged file, read now from one without warnings: replaced by it,
                // the earlier file kept as a revision
};
struct StudyAddOutcome {
    StudyAddKind kind = StudyAddKind::Added;
    int64_t studyId = 0;
    QString location;
};
struct FileAddOutcome {
    std::vector<StudyAddOutcome> studies;
    // The connection went away while the file's add was being committed: the server may have
    // kept it or not, and nobody can tell until it answers again (adding it again is safe).
    bool inDoubt = false;
    int Count(StudyAddKind kind) const;
};

// A search; empty members do not restrict it.
struct StudyFilter {
    QString location;    // a part of the location, any case
    QString from;        // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM[:SS]": studies starting at or after
    QString to;          // studies starting on or before (a bare date: up to its end)
    QString unitSerial;  // exactly
    int64_t siteId = 0;  // studies of this site; 0 for any
};

// The longest part of a location a search takes, in characters: far beyond any location a unit
// holds, and well within what every engine's pattern matching takes.
constexpr qsizetype kMaxLocationFilter = 1000;

// Refuses (kInvalid) a filter that cannot be searched for: a location longer than
// kMaxLocationFilter. Dates are checked by the search itself.
Status CheckStudyFilter(const StudyFilter& filter);

// One study as the list shows it.
struct StudyRow {
    int64_t id = 0;
    QString location;
    QString start;  // "YYYY-MM-DD HH:MM:SS"
    QString stop;
    QString unitSerial;
    QString unitId;
    int64_t vehicles = 0;
    int revisions = 0;     // earlier files kept for it
    QString peakHour;      // "07:30-08:30": the vehicle peak hour at 15 minutes; empty without one
    QStringList warnings;  // what is wrong with the file it was read from (LibraryStudy::warnings)
    int64_t siteId = 0;
    QString site;   // the site's name
    QString flags;  // the count checks' findings, a JSON array (LibraryStudy::flags)
};

// One intersection kept over the years.
struct SiteRow {
    int64_t id = 0;
    QString name;
    QStringList aliases;
    std::optional<double> lat;  // WGS 84 degrees
    std::optional<double> lon;
    std::optional<int64_t> node;  // the UTDF INTID
    QStringList legs;             // the street of each leg
    int64_t studies = 0;
};

// What `SetSite` changes; empty members are left as they are.
struct SiteChanges {
    std::optional<QString> name;
    std::optional<double> lat;  // with lon: both or neither
    std::optional<double> lon;
    std::optional<int64_t> node;
    QStringList aliases;  // added to the site's
};
// Refuses (kInvalid) changes that cannot be kept: a blank name or alias, a latitude outside
// -90..90, a longitude outside -180..180, one without the other, a node below 1.
Status CheckSiteChanges(const SiteChanges& changes);

// A stored file and the study's number within it.
struct StoredFile {
    QString name;
    QByteArray bytes;
    int studyInFile = 1;
};

// The long CSV's choices.
struct LongCsvOptions {
    int intervalMinutes = 15;
    // Names of data types 1..4 for the data_type column.
    std::array<QString, 4> dataTypeNames = {QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"),
                                            QStringLiteral("Bicycles"), QStringLiteral("Other")};
};

// The long CSV's header line (without its line end).
QByteArray LongCsvHeader();

// How a library is opened.
enum class LibraryOpenMode {
    // For adding: a library that is not there yet is made (with its folders, or its tables in an
    // empty PostgreSQL database).
    kCreate,
    // For reading: the library must be there already; nothing is made ("there is no library at
    // ..."). A library file this program may not write (another user's, on a read-only disk) is
    // opened read-only.
    kExisting,
};

// What `library check` found.
struct LibraryCheckResult {
    std::vector<std::pair<QString, int64_t>> tables;  // each table and its rows
    QStringList problems;                             // empty: the library is sound
};

class CountLibrary {
public:
    CountLibrary();
    ~CountLibrary();
    CountLibrary(const CountLibrary&) = delete;
    CountLibrary& operator=(const CountLibrary&) = delete;

    // Connects to the library at `url` and brings its schema to this program's version (with
    // kCreate creating it in an empty database or a new SQLite file; with kExisting a missing
    // library fails with kNotFound). A library of a newer schema is refused, and so is the
    // upgrade of a damaged or read-only one. SQLite is opened in WAL mode with a busy time-out of
    // `busyTimeoutMs`. A server that cannot be reached fails with the client library's own words.
    Status Open(const LibraryUrl& url, LibraryOpenMode mode = LibraryOpenMode::kCreate, int busyTimeoutMs = 30000);
    bool IsOpen() const;
    // Opened read-only: every write is refused.
    bool IsReadOnly() const;
    // Ends the connection. A SQLite library's log (the -wal file) is first written into the
    // library file as far as other programs reading it allow, so that the .sqlite file alone
    // holds every committed study. The destructor does the same.
    void Close();
    // Whether this connection may write: not read-only, and (SQLite) the file passes SQLite's
    // quick check, once per connection. The adds ask it themselves; callers ask first to say
    // it once instead of once per file.
    Status CheckWritable();
    const LibraryUrl& Url() const { return url_; }

    // Adds the studies of a decoded file in one transaction: new studies are added, re-labelled
    // ones updated with the earlier file kept as a revision, ones held with warnings replaced
    // the same way when this file has none, the rest left as they are. The file's
    // bytes are stored when a study needs them. On failure nothing of the file stays.
    Status AddFile(const LibraryFile& file, FileAddOutcome& outcome);

    // Adds several decoded files in one transaction, each file under its own savepoint, which
    // costs one commit instead of one per file. A crash still leaves no half study: the batch
    // goes in whole or not at all. A file that fails inside the batch, and every file of a batch
    // whose commit fails, is added again alone (AddFile), so one file's failure loses none of the
    // others. Returns each file's status; `outcomes` in the order of `files`.
    std::vector<Status> AddFiles(const std::vector<const LibraryFile*>& files, std::vector<FileAddOutcome>& outcomes);

    // Whether the connection to the database went away while in use (a PostgreSQL server shut
    // down or out of reach): nothing more can be done on it, and adds stop (their failures then
    // carry kIo and say why in words).
    bool ConnectionLost() const;

    // The studies that match, newest first. A filter that cannot be searched for
    // (CheckStudyFilter) is refused.
    Status List(const StudyFilter& filter, std::vector<StudyRow>& rows);
    // The rows of the given ids, in the given order; an unknown id fails naming it.
    Status Rows(const std::vector<int64_t>& ids, std::vector<StudyRow>& rows);

    // The long CSV of the given studies, in the given order: one row per study, interval and
    // column. Intervals follow the standard export: the first at the study's start minute, the
    // others on whole multiples of the interval from midnight, up to its stop minute. Written in
    // kDataCsvFormat (csv_writer.h: UTF-8, CR LF).
    Status LongCsv(const std::vector<int64_t>& ids, const LongCsvOptions& options, QByteArray& csv);

    // Every site, by name, with its studies counted.
    Status Sites(std::vector<SiteRow>& sites);
    // Changes site `id` (CheckSiteChanges first). A new name or alias that already names another
    // site is refused (kRefused) naming it; the name replaced stays an alias, so that studies
    // of that spelling go on joining the site.
    Status SetSite(int64_t id, const SiteChanges& changes);
    // Site `from`'s studies, names and aliases join site `into` and `from` is removed; `into`
    // keeps its coordinates and node, taking `from`'s where it has none.
    Status MergeSites(int64_t into, int64_t from);
    // Places study `study` at site `site`.
    Status AssignStudy(int64_t study, int64_t site);

    // The file study `id` was last read from.
    Status GetFile(int64_t id, StoredFile& file);

    // Ids of studies whose stored volumes or columns do not add up to what their row says, or
    // whose file or layout is missing (none in a sound library).
    Status IncompleteStudies(std::vector<int64_t>& ids);

    // The number of studies; -1 when it cannot be read (CountStudies says why).
    int64_t StudyCount();
    Status CountStudies(int64_t& count);

    // A full check: SQLite's integrity check, and on both engines every table's rows, every key
    // between them and every study complete. A problem found goes into `result`; a failure to
    // run the check is the Status.
    Status Check(LibraryCheckResult& result);

    // A consistent copy of a SQLite library in one file at `path`, taken through SQLite's online
    // backup while other programs go on reading and adding. Written beside `path` under another
    // name and renamed over it when whole and checked: an earlier file at `path` is never left
    // half-written. PostgreSQL is refused (kRefused): its server's own tools back it up.
    Status Backup(const QString& path);

private:
    struct Impl;
    // The work of Open once the driver is chosen (count_library_open.cpp).
    Status OpenSqlite(Impl& impl, LibraryOpenMode mode, int busyTimeoutMs);
    Status BringSchemaUp(Impl& impl, LibraryOpenMode mode);
    // The work of AddFile inside a transaction the caller opened and ends.
    Status AddFileInTransaction(const LibraryFile& file, FileAddOutcome& outcome);

    std::unique_ptr<Impl> d_;
    LibraryUrl url_;
};

}  // namespace corvanta
