#include "update_checks.h"

namespace corvanta {

bool UpdateTheUpdater() { return false; }

bool WeeklyUpdateCheck(const QString& programVersion) {
    (void)programVersion;
    return false;
}

}  // namespace corvanta
