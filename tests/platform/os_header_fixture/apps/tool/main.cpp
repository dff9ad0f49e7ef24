// Standard headers only: allowed anywhere.
#include <csetjmp>
#include <cstdio>
#include <string>
