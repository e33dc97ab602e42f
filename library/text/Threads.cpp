/*
 * Asks `sysconf` for the configured and online processor counts, answering 1 for failed or
 * out-of-range results.
 */
#include "text/Threads.h"

#include <unistd.h>

namespace orvel {

namespace {
int atLeastOne(long n) { return n > 0 && n < 1L << 30 ? int(n) : 1; }
}  // namespace

int numberOfCPUs() { return atLeastOne(::sysconf(_SC_NPROCESSORS_CONF)); }
int numberOfAvailableCPUs() { return atLeastOne(::sysconf(_SC_NPROCESSORS_ONLN)); }

}  // namespace orvel
