// A shared library opened when first used rather than by the loader at every launch,
// its functions looked up by name.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>

namespace orvel {

class LibraryOnFirstUse {
public:
    explicit LibraryOnFirstUse(const char* soname) : _handle(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}

    // A library or function that is missing ends the process, as the loader would have
    // refused to start it.
    template <typename Function>
    Function entry(const char* name) const {
        void* function = _handle ? ::dlsym(_handle, name) : nullptr;
        if (!function) {
            const char* why = ::dlerror();
            std::fprintf(stderr, "%s\n", why ? why : name);
            std::abort();
        }
        return reinterpret_cast<Function>(function);
    }

private:
    void* _handle;
};

}  // namespace orvel
