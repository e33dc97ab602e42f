// Vector scans for one or a few units, shared by the buffer primitives and the
// markup tokenizer: both spend most of their time looking for a handful of units
// in long runs of ordinary text.
#pragma once

#include "platform/Foundation.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel {

// The first index in [from, end) whose unit is `c`, or `end`.
inline qsizetype scanUnit(const unichar* s, qsizetype from, qsizetype end, unichar c) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= end; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted));
        if (mask) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; i < end; ++i) {
        if (s[i] == c) return i;
    }
    return end;
}

// How many units in [from, end) are `c`.
inline quint64 countUnit(const unichar* s, qsizetype from, qsizetype end, unichar c) {
    quint64 count = 0;
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; i + 8 <= end; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted)));
        count += static_cast<quint64>(__builtin_popcount(mask)) / 2;  // two mask bits a unit
    }
#endif
    for (; i < end; ++i) count += s[i] == c;
    return count;
}

// The first index in [from, end) whose unit is one of a, b, c or d, or `end`.
inline qsizetype scanUnits(const unichar* s, qsizetype from, qsizetype end, unichar a, unichar b, unichar c,
                           unichar d) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c)), vd = _mm_set1_epi16(static_cast<short>(d));
    for (; i + 8 <= end; i += 8) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, va), _mm_cmpeq_epi16(chunk, vb)),
                                          _mm_or_si128(_mm_cmpeq_epi16(chunk, vc), _mm_cmpeq_epi16(chunk, vd)));
        const int mask = _mm_movemask_epi8(hits);
        if (mask) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; i < end; ++i) {
        const unichar u = s[i];
        if (u == a || u == b || u == c || u == d) return i;
    }
    return end;
}

// The first index p in [from, end) where unit p is `a` and unit p + 1 is `b`, or
// `end`. Reads the units up to and including index `end`.
inline qsizetype scanUnitPair(const unichar* s, qsizetype from, qsizetype end, unichar a, unichar b) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i + 8 <= end; i += 8) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(first, va), _mm_cmpeq_epi16(second, vb)));
        if (mask) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; i < end; ++i) {
        if (s[i] == a && s[i + 1] == b) return i;
    }
    return end;
}

// The first index p in [from, end - n] where the n units of `needle` (n >= 2) stand,
// or -1. Candidates are the positions holding both the needle's first and its last
// unit, eight at a time; only they are compared whole.
inline qsizetype scanNeedle(const unichar* s, qsizetype from, qsizetype end, const unichar* needle, qsizetype n) {
    const qsizetype last = end - n;  // the last position a match can start at
    const unichar first = needle[0], final = needle[n - 1];
    auto matchesAt = [&](qsizetype p) {
        return std::memcmp(s + p + 1, needle + 1, static_cast<std::size_t>(n - 2) * sizeof(unichar)) == 0;
    };
    qsizetype p = from;
#if defined(__SSE2__)
    const __m128i vFirst = _mm_set1_epi16(static_cast<short>(first));
    const __m128i vFinal = _mm_set1_epi16(static_cast<short>(final));
    for (; p + 8 <= last + 1; p += 8) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(head, vFirst), _mm_cmpeq_epi16(tail, vFinal))));
        while (mask) {
            const qsizetype candidate = p + (__builtin_ctz(mask) >> 1);
            if (matchesAt(candidate)) return candidate;
            mask &= mask - 1;  // the unit's two mask bits
            mask &= mask - 1;
        }
    }
#endif
    for (; p <= last; ++p) {
        if (s[p] == first && s[p + n - 1] == final && matchesAt(p)) return p;
    }
    return -1;
}

}  // namespace orvel
