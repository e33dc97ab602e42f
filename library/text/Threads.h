// The number of processors, for sizing work across threads.
#pragma once

namespace orvel {

// Processors configured in the machine, and those online now; at least 1.
int numberOfCPUs();
int numberOfAvailableCPUs();

}  // namespace orvel
