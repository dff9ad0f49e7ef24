#pragma once

// The columns of the library window's list of studies.

namespace corvanta {

enum Column { ColLocation, ColDate, ColSpan, ColUnit, ColVehicles, ColPeakHour, ColWarnings, ColumnCount };

}  // namespace corvanta
