/*
 * Keeps the process-wide pointer to the running host, null until one is set, without owning it.
 */
#include "pinnet/PinnetHost.h"

namespace glimmerdeck {

namespace {
PinnetHost* currentHost = nullptr;
}  // namespace

PinnetHost* PinnetHost::current() { return currentHost; }

void PinnetHost::setCurrent(PinnetHost* host) { currentHost = host; }

}  // namespace glimmerdeck
