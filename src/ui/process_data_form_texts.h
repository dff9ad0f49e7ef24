#pragma once

// The data summary window's centre texts while it shows no study.

#include <QString>

namespace corvanta {

inline const QString kReadingText = QStringLiteral("Reading data, please wait...");
inline const QString kNoTallyDataText = QStringLiteral("There is no tally data available.");

}  // namespace corvanta
