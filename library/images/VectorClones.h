// Pixel loops built twice, for processors with AVX2 and for the rest, the loader
// picking one: the same code, the same answers, more samples per instruction. The
// thread sanitizer is not ready when the loader runs the picking function, so its
// builds keep the one default form.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define GLIMMERDECK_VECTOR_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GLIMMERDECK_VECTOR_CLONES
#endif
#endif
#ifndef GLIMMERDECK_VECTOR_CLONES
#define GLIMMERDECK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
