// A file outside the platform layer that calls the system itself.
#include <cstdio>

#ifdef __linux__
#include <sys/stat.h>
#endif
