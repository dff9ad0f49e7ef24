#pragma once
// How a study's location is matched to a site: two spellings of one intersection ("Main St & 1st
// Ave", "MAIN STREET and 1st Avenue", "1st Ave / Main St") give one key.

#include <QString>
#include <QStringList>

namespace corvanta {

// The key of a location or a site's name: case folded; punctuation and runs of blanks made one
// blank; the streets split at "&", "@", "/", "and" and "at" and put in order; the common street
// suffixes and directions in one spelling ("street" -> "st", "north" -> "n", ...). Empty for a
// location of no words.
QString SiteKey(const QString& location);

// The name of the site a study of `location` made by unit `unitSerial` makes: its location with
// its blanks tidied, or for a study without one NoLocationSiteName.
QString SiteNameFor(const QString& location, const QString& unitSerial);
// The key the site of such a study is found by: SiteKey, or for one without a location
// NoLocationSiteKey.
QString SiteKeyFor(const QString& location, const QString& unitSerial);
// The streets of a site's name as it spells them, split where SiteKey splits them.
QStringList SiteStreets(const QString& name);

// The name of the site of the studies of unit `unitSerial` made without a location: each unit's
// such studies make one site, apart from every other unit's.
QString NoLocationSiteName(const QString& unitSerial);
// The key of that site: it matches no location's key (those hold no "#").
QString NoLocationSiteKey(const QString& unitSerial);

}  // namespace corvanta
