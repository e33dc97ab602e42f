/*
 * Supplies the per-unit data of the text layer and converts between encodings. Each conversion
 * table is filled on first request under its own lock and then published through a global pointer;
 * the two combined tables are composed from the accent table and a case table, which they request
 * themselves. The per-unit mappers fetch their table through the same builders, so they need no
 * set-up call. Character sets are bitmaps made from ICU's general categories and kept in
 * function-local statics, and the letter set also yields the first and last letter. The converters
 * at the end wrap ICU and report errors as status numbers.
 */
#include "text/CharacterTables.h"

#include "text/TextEncodings.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <atomic>
#include <mutex>
#include <new>

namespace orvel {

// Set only by buildOnce, through an atomic_ref. They are constant-initialized, so a builder called
// during another file's static initialization finds null and not an unset value.
ConversionTable _upperCharsTable = nullptr;
ConversionTable _lowerCharsTable = nullptr;
ConversionTable _umlautsCharsTable = nullptr;
ConversionTable _upperUmlautsCharsTable = nullptr;
ConversionTable _lowerUmlautsCharsTable = nullptr;

namespace {

// One entry for each value of a 16-bit unit, so indexing with a unichar can't leave the table.
constexpr std::size_t TableSize = 65536;

// Builds a table once. The global pointer is published (with release order) only
// after the last entry is written; a failed allocation leaves it null so that the
// next call tries again.
template <typename Fill>
ConversionTable buildOnce(ConversionTable& global, std::mutex& lock, Fill fill) {
    std::atomic_ref<ConversionTable> published(global);
    // Acquire pairs with the release store below: whoever sees the pointer also sees all the
    // entries. After the first build this load is the whole cost.
    if (ConversionTable t = published.load(std::memory_order_acquire)) return t;
    std::lock_guard guard(lock);
    // Another thread may have built the table while this one waited. Relaxed order is enough
    // because the mutex already orders the two.
    if (ConversionTable t = published.load(std::memory_order_relaxed)) return t;
    unichar* table = new (std::nothrow) unichar[TableSize];
    if (!table) return nullptr;
    if (!fill(table)) {
        delete[] table;
        return nullptr;
    }
    // From here on readers use the table without a lock, so it must not be changed or freed.
    published.store(table, std::memory_order_release);
    return table;
}

// Maps each member of a category set through a full, locale-free case mapping and
// keeps the result only when it is exactly one unit.
bool fillCaseTable(unichar* table, std::uint32_t categories, bool upper) {
    for (std::uint32_t c = 0; c < TableSize; ++c) {
        // Every entry starts as its own index, so units outside the categories and mappings that
        // fail or change the length stay as they are.
        table[c] = static_cast<unichar>(c);
        if (!(U_GET_GC_MASK(c) & categories)) continue;
        const UChar source = static_cast<UChar>(c);
        // Four units suffice, as the full mapping of one character has at most three. U+00E9
        // becomes U+00C9 in upper case, but U+00DF gives "SS", so n is 2 and the entry remains
        // U+00DF.
        UChar result[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = upper ? u_strToUpper(result, 4, &source, 1, "", &status)
                                : u_strToLower(result, 4, &source, 1, "", &status);
        if (U_SUCCESS(status) && n == 1) table[c] = result[0];
    }
    return true;
}

// A letter without its diacritical marks: canonical decomposition, combining marks
// dropped, kept when exactly one unit remains. Case is untouched.
bool fillUmlautsTable(unichar* table) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || !nfd) return false;
    for (std::uint32_t c = 0; c < TableSize; ++c) {
        table[c] = static_cast<unichar>(c);
        // Surrogates are in neither category and keep their identity entry.
        if (!(U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK))) continue;
        icu::UnicodeString full;
        if (!nfd->getDecomposition(static_cast<UChar32>(c), full)) continue;  // already bare
        full.remove();
        status = U_ZERO_ERROR;
        nfd->normalize(icu::UnicodeString(static_cast<UChar32>(c)), full, status);
        if (U_FAILURE(status)) continue;
        UChar kept = 0;
        int32_t count = 0;
        for (int32_t i = 0; i < full.length() && count < 2; ++i) {
            const UChar u = full.charAt(i);
            // U+1EA4 decomposes to "A", U+0302, U+0301; both marks are skipped and "A" is kept.
            // U+AC00 gives two letters and stays whole, and a decomposition outside the BMP counts
            // as two units and is not used either.
            if (U_GET_GC_MASK(u) & U_GC_M_MASK) continue;
            kept = u;
            ++count;
        }
        // A count of 0 means that only marks were left, as with U+0344, which therefore maps to
        // itself.
        if (count == 1) table[c] = kept;
    }
    return true;
}

// One lock for each table: a combined builder holds its own while it calls the base builders,
// which take theirs. A single shared std::mutex would deadlock there. Base builders call no other
// builder, so the locks are taken in one direction only.
std::mutex upperLock, lowerLock, umlautsLock, upperUmlautsLock, lowerUmlautsLock;

}  // namespace

// Only lowercase letters are mapped, so the titlecase letter U+01C5 keeps its form here, while the
// lower-case table turns it into U+01C6.
ConversionTable initUpperCharsTable() {
    return buildOnce(_upperCharsTable, upperLock, [](unichar* t) { return fillCaseTable(t, U_GC_LL_MASK, true); });
}

ConversionTable initLowerCharsTable() {
    return buildOnce(_lowerCharsTable, lowerLock,
                     [](unichar* t) { return fillCaseTable(t, U_GC_LU_MASK | U_GC_LT_MASK, false); });
}

ConversionTable initUmlautsCharsTable() {
    return buildOnce(_umlautsCharsTable, umlautsLock, fillUmlautsTable);
}

ConversionTable initUpperUmlautsCharsTable() {
    return buildOnce(_upperUmlautsCharsTable, upperUmlautsLock, [](unichar* t) {
        ConversionTable upper = initUpperCharsTable();
        ConversionTable umlauts = initUmlautsCharsTable();
        // If a base table is lacking, this one is not published and the next call tries again.
        if (!upper || !umlauts) return false;
        // Folding must come before the case step. U+01F0 folds to "j" and then gives "J"; the
        // upper-case table alone would leave it, since its full mapping has two units, and folding
        // afterwards would end at "j".
        for (std::size_t c = 0; c < TableSize; ++c) t[c] = upper[umlauts[c]];
        return true;
    });
}

ConversionTable initLowerUmlautsCharsTable() {
    return buildOnce(_lowerUmlautsCharsTable, lowerUmlautsLock, [](unichar* t) {
        ConversionTable lower = initLowerCharsTable();
        ConversionTable umlauts = initUmlautsCharsTable();
        if (!lower || !umlauts) return false;
        // The same order as above: U+0130 folds to "I" and then gives "i", while its direct lower
        // case has two units and is not in the table.
        for (std::size_t c = 0; c < TableSize; ++c) t[c] = lower[umlauts[c]];
        return true;
    });
}

namespace {
inline unichar through(ConversionTable table, std::uint32_t c) {
    // The cast drops the high bits, so 0x10041 is looked up as 0x0041. Without a table the unit
    // comes back unchanged.
    const unichar u = static_cast<unichar>(c);
    return table ? table[u] : u;
}
}  // namespace

unichar toUpper(std::uint32_t c) { return through(initUpperCharsTable(), c); }
unichar toLower(std::uint32_t c) { return through(initLowerCharsTable(), c); }
unichar umlautsToAscii(std::uint32_t c) { return through(initUmlautsCharsTable(), c); }
unichar umlautsToUpperAscii(std::uint32_t c) { return through(initUpperUmlautsCharsTable(), c); }
unichar umlautsToLowerAscii(std::uint32_t c) { return through(initLowerUmlautsCharsTable(), c); }

// Only what folds into ASCII survives: U+00E9 gives "e", but U+00F8 has no decomposition and gives
// a space. If the accent table can't be built, accented letters become spaces too.
unichar toAscii(std::uint32_t c) {
    const unichar u = umlautsToAscii(c);
    return u < 0x80 ? u : u' ';
}

unichar toUpperAscii(std::uint32_t c) {
    const unichar u = umlautsToAscii(c);
    if (u > 0x7F) return u' ';
    // After folding only ASCII is left, so arithmetic replaces a second table: U+00E9 folds to
    // 0x65 and becomes 0x45. Unlike umlautsToUpperAscii, which maps U+00F8 to U+00D8, this
    // function gives a space for it.
    return (u >= u'a' && u <= u'z') ? static_cast<unichar>(u - 0x20) : u;
}

unichar toLowerAscii(std::uint32_t c) {
    const unichar u = umlautsToAscii(c);
    if (u > 0x7F) return u' ';
    return (u >= u'A' && u <= u'Z') ? static_cast<unichar>(u + 0x20) : u;
}

QByteArray bitmapForCategories(std::uint32_t categoryMask, std::initializer_list<unichar> added) {
    QByteArray bitmap(CharacterSetRepSize, '\0');
    char* bits = bitmap.data();
    // A zero mask can match no category, so the scan of all units is skipped and only `added`
    // counts.
    if (categoryMask) {
        for (std::uint32_t c = 0; c < TableSize; ++c) {
            if (U_GET_GC_MASK(c) & categoryMask) bits[c >> 3] = static_cast<char>(bits[c >> 3] | (1 << (c & 7)));
        }
    }
    // Setting a bit twice does no harm, so `added` may repeat members of the categories. U+0041
    // lands in byte 8, bit 1.
    for (unichar c : added) bits[c >> 3] = static_cast<char>(bits[c >> 3] | (1 << (c & 7)));
    return bitmap;
}

CharacterSetRep makeCharacterSetRep(const QByteArray& bitmap) {
    // The array starts zeroed, so a bitmap shorter than 8,192 bytes leaves the remaining units
    // outside the set; a longer one is cut. The caller gets null when memory runs out.
    auto* rep = new (std::nothrow) std::uint8_t[CharacterSetRepSize]();
    if (!rep) return nullptr;
    std::memcpy(rep, bitmap.constData(), static_cast<std::size_t>(std::min<qsizetype>(bitmap.size(), CharacterSetRepSize)));
    return rep;
}

namespace {
// Function-local statics give the once-only guard: concurrent first callers wait
// for the one that builds the set.
#define ORVEL_CHARACTER_SET(name, mask, ...)                                            \
    CharacterSetRep name() {                                                            \
        static const CharacterSetRep rep = makeCharacterSetRep(bitmapForCategories(mask, {__VA_ARGS__})); \
        return rep;                                                                     \
    }
}  // namespace

// Each static keeps the result of its first call, null included, so unlike the tables a failed set
// is not built again and callers have to test for null. Titlecase letters count as upper and not
// as lower.
ORVEL_CHARACTER_SET(digitCharacterSetRep, U_GC_ND_MASK)
ORVEL_CHARACTER_SET(upperCharacterSetRep, U_GC_LU_MASK | U_GC_LT_MASK)
ORVEL_CHARACTER_SET(lowerCharacterSetRep, U_GC_LL_MASK)
ORVEL_CHARACTER_SET(alphaCharacterSetRep, U_GC_L_MASK | U_GC_M_MASK)
ORVEL_CHARACTER_SET(alphaNumCharacterSetRep, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)
ORVEL_CHARACTER_SET(spaceCharacterSetRep, U_GC_ZS_MASK, 0x0000, 0x0009)
ORVEL_CHARACTER_SET(whiteCharacterSetRep, U_GC_Z_MASK, 0x000A, 0x000B, 0x000C, 0x000D, 0x0085, 0x0000, 0x0003,
                    0x0009, 0x00A0, 0x2028, 0x2029, 0xFEFF, 0xFFFC)
ORVEL_CHARACTER_SET(emptyCharacterSetRep, 0)

#undef ORVEL_CHARACTER_SET

namespace {
// 0 means "not yet computed", so a set without members is scanned again each time.
std::atomic<unichar> firstAlpha{0}, lastAlpha{0};
}  // namespace

unichar firstAlphaCharacter() {
    // Relaxed order is enough: the value stands alone, and threads that race here compute the same
    // one.
    if (unichar cached = firstAlpha.load(std::memory_order_relaxed)) return cached;
    CharacterSetRep rep = alphaCharacterSetRep();
    if (!rep) return 0;
    for (std::uint32_t byte = 0; byte < CharacterSetRepSize; ++byte) {
        if (!rep[byte]) continue;
        for (int bit = 0; bit < 8; ++bit) {
            if (rep[byte] & (1 << bit)) {
                // Undoes the bitmap's indexing: byte 8, bit 1 gives 8 * 8 + 1 = 65, the letter
                // "A".
                const unichar c = static_cast<unichar>(byte * 8 + bit);
                firstAlpha.store(c, std::memory_order_relaxed);
                return c;
            }
        }
    }
    return 0;
}

unichar lastAlphaCharacter() {
    if (unichar cached = lastAlpha.load(std::memory_order_relaxed)) return cached;
    CharacterSetRep rep = alphaCharacterSetRep();
    if (!rep) return 0;
    // The same scan from the top down. The counters are signed so that the test for >= 0 can end
    // the loops; bit 4 of byte 8187 stands for 65500, or U+FFDC.
    for (int byte = CharacterSetRepSize - 1; byte >= 0; --byte) {
        if (!rep[byte]) continue;
        for (int bit = 7; bit >= 0; --bit) {
            if (rep[byte] & (1 << bit)) {
                const unichar c = static_cast<unichar>(byte * 8 + bit);
                lastAlpha.store(c, std::memory_order_relaxed);
                return c;
            }
        }
    }
    return 0;
}

void initUnicodeConverters() {
    // The UTF-8 and UTF-16 conversions below are stateless; the once-only set-up
    // only makes sure ICU has loaded its converter data before the first call.
    static std::once_flag once;
    std::call_once(once, [] { (void)knownEncodings(); });
}

int convertEncodingToUnicode(const void* bytes, std::uint64_t count, std::uint32_t encoding, unichar* output,
                             std::uint64_t capacity, std::uint64_t* unitsWritten) {
    initUnicodeConverters();
    auto store = [&](std::uint64_t n) {
        if (unitsWritten) *unitsWritten = n;
    };
    const char* name = icuConverterNameForEncoding(encoding);
    UErrorCode status = U_ZERO_ERROR;
    // The name is tested first because ucnv_open takes a null name as a request for the default
    // converter.
    UConverter* converter = name ? ucnv_open(name, &status) : nullptr;
    if (!converter || U_FAILURE(status)) {
        if (converter) ucnv_close(converter);
        store(0);
        return ConversionNoConverter;
    }
    // Malformed input ends the conversion; what came before it stays counted.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    UChar* target = reinterpret_cast<UChar*>(output);
    UChar* const targetStart = target;
    const char* source = static_cast<const char*>(bytes);
    const char* const sourceEnd = source + count;
    status = U_ZERO_ERROR;
    if (output && capacity > 0 && count > 0) {
        // ICU's limits are 32-bit pointer differences on some paths: feed at most 1 GiB per step.
        while (U_SUCCESS(status) && source < sourceEnd && target < targetStart + capacity) {
            const char* chunkEnd = sourceEnd - source > (1 << 30) ? source + (1 << 30) : sourceEnd;
            UChar* targetLimit = targetStart + capacity;
            // The flush argument is true only for the last chunk. A character split between two
            // chunks stays pending in the converter, while one cut off at the very end of the
            // input is an error.
            ucnv_toUnicode(converter, &target, targetLimit, &source, chunkEnd, nullptr, chunkEnd == sourceEnd,
                           &status);
        }
    } else if (count > 0) {
        // Bytes without room for output count as a full buffer and answer ConversionStopped with 0
        // units; empty input answers ConversionComplete.
        status = U_BUFFER_OVERFLOW_ERROR;
    }
    // The loop can also end without an error because the output is exactly full. Bytes still
    // unread then mean that the conversion is not complete.
    if (U_SUCCESS(status) && count > 0 && source < sourceEnd) status = U_BUFFER_OVERFLOW_ERROR;
    ucnv_close(converter);
    // Runs after a stop as well, so the caller learns how many units before the error are usable.
    store(static_cast<std::uint64_t>(target - targetStart));
    return U_SUCCESS(status) ? ConversionComplete : ConversionStopped;
}

int convertUnicodeToUTF8(const unichar* units, std::uint64_t count, char* output, std::uint64_t capacity,
                         std::uint64_t* bytesWritten) {
    initUnicodeConverters();
    // Cleared before the first exit, so a failed call reports 0 bytes even if part of the output
    // was written.
    if (bytesWritten) *bytesWritten = 0;
    // ICU takes both lengths as int32_t; larger values would be cut by the casts below.
    if (count > INT32_MAX || capacity > INT32_MAX) return U_INDEX_OUTOFBOUNDS_ERROR;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(output, static_cast<int32_t>(capacity), &length, reinterpret_cast<const UChar*>(units),
                static_cast<int32_t>(count), &status);
    // Output that exactly fills the buffer leaves no room for a terminator, which counts as
    // success: U+00E9 into a capacity of 2 gives 2 bytes and status 0. Callers must go by the
    // count and not look for a closing zero.
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return status;
    if (bytesWritten) *bytesWritten = static_cast<std::uint64_t>(length);
    return 0;
}

int convertUTF8ToUnicode(const char* bytes, std::uint64_t count, unichar* output, std::uint64_t capacity,
                         std::uint64_t* unitsWritten) {
    initUnicodeConverters();
    // Unlike convertEncodingToUnicode, malformed input leaves the count at 0, so nothing that came
    // before the error is reported.
    if (unitsWritten) *unitsWritten = 0;
    if (count > INT32_MAX || capacity > INT32_MAX) return U_INDEX_OUTOFBOUNDS_ERROR;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(reinterpret_cast<UChar*>(output), static_cast<int32_t>(capacity), &length, bytes,
                  static_cast<int32_t>(count), &status);
    // As in the other direction, an exact fit is a success without a terminator: the three bytes
    // of U+20AC fit a capacity of 1.
    if (status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return status;
    if (unitsWritten) *unitsWritten = static_cast<std::uint64_t>(length);
    return 0;
}

}  // namespace orvel
