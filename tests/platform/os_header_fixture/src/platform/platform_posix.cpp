// The platform layer may include system headers.
#include <unistd.h>
