#include "text/CodePageTables.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvel::detail {

namespace {

// Table values above the units: where the tables end, and a first byte of two.
constexpr std::uint16_t NotPlain = 0xFFFF;
constexpr std::uint16_t Lead = 0xFFFE;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

ConverterHandle openStopping(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterHandle converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// What the converter makes of `bytes` with more input to follow: the one unit it gives
// at once, with nothing left pending; Lead when it takes them all and waits for more;
// NotPlain for anything else.
std::uint16_t probe(UConverter* converter, const char* bytes, int count) {
    ucnv_reset(converter);
    std::array<UChar, 4> out{};
    UChar* target = out.data();
    const char* source = bytes;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, out.data() + out.size(), &source, bytes + count, nullptr, false, &status);
    if (U_FAILURE(status) || source != bytes + count) return NotPlain;
    const int pending = ucnv_toUCountPending(converter, &status);
    if (U_FAILURE(status)) return NotPlain;
    const auto produced = target - out.data();
    if (produced == 1 && pending == 0 && !U16_IS_SURROGATE(out[0]) && out[0] < Lead) return out[0];
    if (produced == 0 && pending == count) return Lead;
    return NotPlain;
}

}  // namespace

class CodePageTables {
public:
    explicit CodePageTables(std::string name) : name_(std::move(name)) {}

    // The one-byte table; false when the converter can't be opened.
    bool build() {
        const ConverterHandle converter = openStopping(name_.c_str());
        if (!converter) return false;
        int exceptions = 0;
        asciiExceptions_.fill(0x80);  // a byte the vector scan stops at anyway
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            single_[static_cast<std::size_t>(b)] = probe(converter.get(), &byte, 1);
            if (b < 0x80 && single_[static_cast<std::size_t>(b)] != b) {
                if (exceptions < int(asciiExceptions_.size())) asciiExceptions_[std::size_t(exceptions)] = static_cast<unsigned char>(b);
                ++exceptions;
            }
        }
        asciiRuns_ = exceptions <= int(asciiExceptions_.size());
        for (int lead = 0; lead < 256; ++lead) {
            if (single_[static_cast<std::size_t>(lead)] != Lead) continue;
            if (!pairs_) pairs_ = std::make_unique<std::uint16_t[]>(std::size_t{1} << 16);
            std::uint16_t* row = pairs_.get() + (std::size_t(lead) << 8);
            for (int t = 0; t < 256; ++t) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(t)};
                const std::uint16_t u = probe(converter.get(), bytes, 2);
                row[t] = u == Lead ? NotPlain : u;  // longer sequences are the converter's
            }
        }
        return true;
    }

    // Whether ASCII text may be copied a run at a time: bytes below 0x80 decode to
    // themselves, but for the few asciiExceptions (some code pages swap control codes).
    bool asciiRuns() const { return asciiRuns_; }
    const std::array<unsigned char, 4>& asciiExceptions() const { return asciiExceptions_; }
    std::uint16_t single(unsigned char b) const { return single_[b]; }

    // The unit of the two-byte character lead, trail (lead a Lead in the one-byte table).
    std::uint16_t pair(unsigned char lead, unsigned char trail) const { return pairs_[std::size_t{lead} << 8 | trail]; }

private:
    std::string name_;
    std::array<std::uint16_t, 256> single_{};
    bool asciiRuns_ = false;
    std::array<unsigned char, 4> asciiExceptions_{};
    std::unique_ptr<std::uint16_t[]> pairs_;  // by lead and trail, the rows of the leads only
};

const CodePageTables* codePageTables(const char* icuName) {
    if (!icuName) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CodePageTables>> made;  // null: not a plain code page
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(icuName);
    if (found != made.end()) return found->second.get();
    std::unique_ptr<CodePageTables> tables;
    if (const ConverterHandle converter = openStopping(icuName)) {
        const UConverterType type = ucnv_getType(converter.get());
        if (type == UCNV_SBCS || type == UCNV_DBCS || type == UCNV_MBCS) {
            tables = std::make_unique<CodePageTables>(icuName);
            if (!tables->build()) tables.reset();
        }
    }
    return made.emplace(icuName, std::move(tables)).first->second.get();
}

qsizetype decodeWithTables(const CodePageTables& tables, QByteArrayView bytes, unichar* output, qsizetype* written) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    const bool asciiRuns = tables.asciiRuns();
#if defined(__SSE2__)
    const auto& ex = tables.asciiExceptions();
    const __m128i zero = _mm_setzero_si128();
    const __m128i e0 = _mm_set1_epi8(static_cast<char>(ex[0])), e1 = _mm_set1_epi8(static_cast<char>(ex[1]));
    const __m128i e2 = _mm_set1_epi8(static_cast<char>(ex[2])), e3 = _mm_set1_epi8(static_cast<char>(ex[3]));
#endif
    qsizetype i = 0, w = 0;
    while (i < n) {
#if defined(__SSE2__)
        if (asciiRuns && s[i] < 0x80 && i + 1 < n && s[i + 1] < 0x80) {
            // A run of ASCII text, sixteen bytes at a time. A block that holds another
            // byte is widened whole all the same and kept up to that byte, which the
            // tables then decode: accented letters now and then don't end the run.
            while (i + 16 <= n) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                const __m128i other = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, e0), _mm_cmpeq_epi8(v, e1)),
                                                   _mm_or_si128(_mm_cmpeq_epi8(v, e2), _mm_cmpeq_epi8(v, e3)));
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, other)));
                // w <= i, so the sixteen units fit in the room of the sixteen bytes.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(output + w), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(output + w + 8), _mm_unpackhi_epi8(v, zero));
                if (mask) {
                    i += __builtin_ctz(mask);
                    w += __builtin_ctz(mask);
                    break;
                }
                i += 16;
                w += 16;
            }
            if (i == n) break;
        }
#endif
        const unsigned char c = s[i];
        const std::uint16_t u = tables.single(c);
        if (u < Lead) {
            output[w++] = u;
            ++i;
            continue;
        }
        if (u != Lead || i + 1 == n) break;
        const std::uint16_t v = tables.pair(c, s[i + 1]);
        if (v >= Lead) break;
        output[w++] = v;
        i += 2;
    }
    *written = w;
    return i;
}

// ASCII, the escape into the double-byte set and the one back out, that set's
// characters (two bytes from 0x21 to 0x7E each), and HZ's written tilde: each as the
// converter reads it from its starting state, or behind the escape in.
class ShiftTables {
public:
    ShiftTables(std::string name, std::string in, std::string out, std::string literalTilde)
        : name_(std::move(name)), in_(std::move(in)), out_(std::move(out)), tilde_(std::move(literalTilde)) {}

    // False when the converter can't be opened or the escapes don't act as expected.
    bool build() {
        const ConverterHandle converter = openStopping(name_.c_str());
        if (!converter) return false;
        auto gives = [&](const std::string& bytes, UChar* unit) {  // nothing or one unit, nothing pending
            ucnv_reset(converter.get());
            std::array<UChar, 4> out{};
            UChar* target = out.data();
            const char* source = bytes.data();
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(converter.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(),
                           nullptr, false, &status);
            const int pending = ucnv_toUCountPending(converter.get(), &status);
            if (U_FAILURE(status) || pending != 0 || source != bytes.data() + bytes.size()) return -1;
            const auto produced = target - out.data();
            if (unit && produced == 1) *unit = out[0];
            return static_cast<int>(produced);
        };
        for (int b = 0; b < 0x80; ++b) {
            UChar u = 0;
            const std::string byte(1, static_cast<char>(b));
            ascii_[static_cast<std::size_t>(b)] =
                byte[0] != in_[0] && gives(byte, &u) == 1 && u < NotPlain ? u : NotPlain;
        }
        if (gives(in_, nullptr) != 0 || gives(in_ + "\x30\x21" + out_ + "A", nullptr) != 2) return false;
        UChar u = 0;
        if (!tilde_.empty() && (gives(tilde_, &u) != 1 || u != u'~')) tilde_.clear();
        pairs_ = std::make_unique<std::uint16_t[]>(94 * 94);
        for (int lead = 0x21; lead < 0x7F; ++lead) {
            for (int trail = 0x21; trail < 0x7F; ++trail) {
                const std::string bytes = in_ + char(lead) + char(trail);
                u = 0;
                const bool one = gives(bytes, &u) == 1 && !U16_IS_SURROGATE(u) && u < NotPlain;
                pairs_[std::size_t(lead - 0x21) * 94 + std::size_t(trail - 0x21)] = one ? u : NotPlain;
            }
        }
        return true;
    }

    qsizetype decode(const unsigned char* s, qsizetype n, unichar* output, qsizetype* written) const {
        auto at = [&](qsizetype i, const std::string& sequence) {
            return s[i] == static_cast<unsigned char>(sequence[0]) && n - i >= qsizetype(sequence.size()) &&
                   std::memcmp(s + i, sequence.data(), sequence.size()) == 0;
        };
        // `ground` is where the converter, started afresh, reads on as it would within
        // the whole: behind an ASCII character read in ASCII.
        qsizetype i = 0, w = 0, ground = 0, groundWritten = 0;
        bool ascii = true, empty = false;  // empty: no character since the last escape
        while (i < n) {
            if (ascii) {
                const unsigned char b = s[i];
                if (b < 0x80 && ascii_[b] != NotPlain) {
                    output[w++] = ascii_[b];
                    ground = ++i;
                    groundWritten = w;
                    empty = false;
                    continue;
                }
                if (!tilde_.empty() && at(i, tilde_)) {
                    output[w++] = u'~';
                    ground = i += qsizetype(tilde_.size());
                    groundWritten = w;
                    empty = false;
                    continue;
                }
                if (empty || !at(i, in_)) break;  // an escape right behind another is the converter's
                i += qsizetype(in_.size());
                ascii = false;
                empty = true;
                continue;
            }
            if (at(i, out_)) {
                if (empty) break;
                i += qsizetype(out_.size());
                ascii = true;
                empty = true;
                continue;
            }
            if (i + 1 == n) break;
            const unsigned lead = s[i] - 0x21u, trail = s[i + 1] - 0x21u;
            if (lead >= 94 || trail >= 94) break;
            const std::uint16_t u = pairs_[lead * 94 + trail];
            if (u == NotPlain) break;
            output[w++] = u;
            i += 2;
            empty = false;
        }
        if (i == n && ascii) {
            *written = w;
            return n;
        }
        *written = groundWritten;
        return ground;
    }

private:
    std::string name_, in_, out_, tilde_;
    std::array<std::uint16_t, 128> ascii_{};
    std::unique_ptr<std::uint16_t[]> pairs_;  // 94 by 94 from 0x21, 0x21
};

const ShiftTables* shiftTables(const char* icuName) {
    if (!icuName) return nullptr;
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<ShiftTables>> made;  // null: not one of the two
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = made.find(icuName);
    if (found != made.end()) return found->second.get();
    std::unique_ptr<ShiftTables> tables;
    if (const ConverterHandle converter = openStopping(icuName)) {
        UErrorCode status = U_ZERO_ERROR;
        const std::string canonical = ucnv_getName(converter.get(), &status);
        if (ucnv_getType(converter.get()) == UCNV_HZ) {
            tables = std::make_unique<ShiftTables>(icuName, "~{", "~}", "~~");
        } else if (U_SUCCESS(status) && canonical == "ISO_2022,locale=ja,version=0") {
            tables = std::make_unique<ShiftTables>(icuName, "\x1B$B", "\x1B(B", "");
        }
        if (tables && !tables->build()) tables.reset();
    }
    return made.emplace(icuName, std::move(tables)).first->second.get();
}

qsizetype decodeWithShiftTables(const ShiftTables& tables, QByteArrayView bytes, unichar* output, qsizetype* written) {
    return tables.decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), output, written);
}

}  // namespace orvel::detail
