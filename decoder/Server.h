// The decoder server: started once by the application, it hands each picture to a
// process of its own, forked and confined ahead of time so that a picture waits for
// neither a fork nor a confinement; the process that answered a picture's size is handed
// its decode.
#pragma once

namespace glimmerdeck::decoder {

// Serves the requests that come on DecoderServerFd until the application closes it (it
// quit, or died). Answers the exit status.
int serve();

}  // namespace glimmerdeck::decoder
