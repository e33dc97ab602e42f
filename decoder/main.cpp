// The picture decoder: decodes the pictures of the formats whose decoder's memory or time
// the application cannot bound in its own process, each in a process of its own that is
// confined before it is handed a byte and held to the memory the picture was admitted
// for. Started by the application as "glimmerdeck-decoder serve" (see
// library/images/DecoderProtocol.h); it takes no other arguments.
#include "Server.h"

#include <cstring>

int main(int argc, char** argv) {
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "serve") == 0) return glimmerdeck::decoder::serve();
    return 64;
}
