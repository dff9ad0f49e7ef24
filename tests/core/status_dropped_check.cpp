// Compiled, not run: a caller that drops a Status or a StatusOr must not build. The check builds
// this file three ways (see CMakeLists.txt): using both results, which must compile, and dropping
// either, which must fail under -Werror.
#include "status.h"

corvanta::Status Work();
corvanta::StatusOr<int> Count();

void Caller() {
#if defined(DROP_STATUS)
    Work();
#elif defined(DROP_STATUS_OR)
    Count();
#else
    if (!Work().ok()) return;
    if (!Count().ok()) return;
#endif
}
