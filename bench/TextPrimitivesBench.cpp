// Our buffer finds, short no-case compares and CRC32 beside the standard library,
// Qt, ICU and zlib, on the same input in the same run. Our CRC32 is zlib's with the
// register inverted around each call (it starts at 0 with no final XOR); the zlib row
// makes the same value with one call and the inversions written out, so it shows what
// our chunking and checks cost.
// Before any timing every row of a group must give the same answer (the same find
// position, the same comparison signs, the same CRC), or the program fails naming it.
#include "text/BufferPrimitives.h"
#include "text/CRC32.h"

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <QStringView>
#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

using namespace orvel;

namespace {

// 1 Mi units of mixed-case text with the needle only at the very end.
const QString& haystack() {
    // Built once, on the first call, and shared by reference afterwards. The fixed seed gives the
    // same text in each run, so figures from different runs stay comparable.
    static const QString text = [] {
        QString s;
        s.reserve(1 << 20);
        std::mt19937 rng(7);
        // The letters, the space and both angle brackets of the needle occur in the alphabet, so a
        // search meets false starts all through the text instead of skipping straight to the end.
        const char16_t alphabet[] = u"abcdefghij klmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ äöü,.<>/=\"";
        // One less than the array size, so that the literal's terminating null is never drawn.
        const int n = static_cast<int>(std::size(alphabet)) - 1;
        while (s.size() < (1 << 20) - 16) s.append(QChar(alphabet[rng() % n]));
        // The loop stops at 1048560 units (1 Mi less 16). The 14 units added here start at that
        // index and bring the text to 1048574 units, within the reserved space.
        s.append(QStringLiteral("<meta refresh>"));
        return s;
    }();
    return text;
}
const char needleChars[] = "<meta refresh>";
// The same text is spelled out again at the end of haystack() and, in upper case with its length
// of 14, in the no-case rows and allAgree(). Change them together, or the finds no longer end at
// the planned match.
const QString needle = QString::fromLatin1(needleChars);

void FindCaseSensitive_Ours(benchmark::State& state) {
    const QString& h = haystack();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fastContainsUnichars(unitsOf(h), h.size(), unitsOf(needle), needle.size()));
    }
    // Two bytes per UTF-16 unit. The whole text counts as processed because the match sits at its
    // very end.
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}
void FindCaseSensitive_StdU16StringView(benchmark::State& state) {
    const QString& h = haystack();
    // The views borrow the buffers of the static haystack and the global needle, which outlive the
    // row.
    const std::u16string_view hv(unitsOf(h), static_cast<size_t>(h.size()));
    const std::u16string_view nv(unitsOf(needle), static_cast<size_t>(needle.size()));
    for (auto _ : state) benchmark::DoNotOptimize(hv.find(nv));
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}
void FindCaseSensitive_QStringView(benchmark::State& state) {
    const QString& h = haystack();
    for (auto _ : state) benchmark::DoNotOptimize(QStringView(h).indexOf(needle, 0, Qt::CaseSensitive));
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}
void FindCaseInsensitive_Ours(benchmark::State& state) {
    const QString& h = haystack();
    // Called ahead of the loop, so its cost stays out of the timing; allAgree() likewise calls it
    // before its first no-case search.
    initUpperCharsTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            fastCaseInsensitiveUnicharsContainChars(unitsOf(h), h.size(), "<META REFRESH>", 14));
    }
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}
void FindCaseInsensitive_QStringView(benchmark::State& state) {
    const QString& h = haystack();
    // Made before the loop, so that building the string is not timed with the search.
    const QString upperNeedle = QStringLiteral("<META REFRESH>");
    for (auto _ : state) benchmark::DoNotOptimize(QStringView(h).indexOf(upperNeedle, 0, Qt::CaseInsensitive));
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}

// Tag names of 2 to 10 units against lower-case literals, the markup handlers' hot path.
struct TagPair {
    QString tag;
    const char* literal;
    // The literal again as UTF-16, converted ahead of time because the Qt and ICU rows compare two
    // UTF-16 strings.
    QString literalString;
};
const std::vector<TagPair>& tagPairs() {
    static const std::vector<TagPair> pairs = [] {
        std::vector<TagPair> v;
        const char* names[] = {"a", "br", "img", "href", "IFRAME", "script", "Noscript", "blockquote", "TD", "Meta"};
        // Paired with the names by index. Some pairs are equal but for case (IFRAME and iframe),
        // one is a prefix of its literal (href and hrefs), and the first differs in its last unit.
        const char* literals[] = {"ab", "br", "img", "hrefs", "iframe", "script", "noscript", "blockquote", "td", "meta"};
        for (int i = 0; i < 10; ++i) {
            QString name = QString::fromLatin1(names[i]);
            // Lengthens "a" to "ax", which then meets "ab": equal lengths, with the difference at
            // the second unit.
            if (name.size() < 2) name += u'x';
            v.push_back({name, literals[i], QString::fromLatin1(literals[i])});
        }
        return v;
    }();
    return pairs;
}
void ShortNoCaseCompare_Ours(benchmark::State& state) {
    const auto& pairs = tagPairs();
    initUpperCharsTable();
    for (auto _ : state) {
        for (const TagPair& p : pairs) {
            // The literal's length is measured inside the timed loop, so this row includes the
            // strlen; the peers read a length already stored in the QString.
            benchmark::DoNotOptimize(fastCaseInsensitiveCompareUnicharsWithChars(
                unitsOf(p.tag), p.tag.size(), p.literal, static_cast<qsizetype>(std::strlen(p.literal))));
        }
    }
    // One item is one comparison, so each iteration counts ten.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
void ShortNoCaseCompare_QStringView(benchmark::State& state) {
    const auto& pairs = tagPairs();
    for (auto _ : state) {
        for (const TagPair& p : pairs) {
            benchmark::DoNotOptimize(QStringView(p.tag).compare(p.literalString, Qt::CaseInsensitive));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
void ShortNoCaseCompare_IcuStrCaseCompare(benchmark::State& state) {
    const auto& pairs = tagPairs();
    for (auto _ : state) {
        for (const TagPair& p : pairs) {
            // Set afresh for each call, since ICU functions do nothing when handed a status that
            // already holds a failure.
            UErrorCode status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(u_strCaseCompare(unitsOf(p.tag), static_cast<int32_t>(p.tag.size()),
                                                      unitsOf(p.literalString),
                                                      static_cast<int32_t>(p.literalString.size()),
                                                      U_FOLD_CASE_DEFAULT, &status));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}

const QByteArray& crcInput() {
    // The umlauts take two bytes each in UTF-8, so this is longer than the haystack's unit count;
    // the CRC rows therefore report the byte array's own size.
    static const QByteArray bytes = haystack().toUtf8();
    return bytes;
}
void CRC32_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CRC32(crcInput().constData(), crcInput().size()));
    state.SetBytesProcessed(state.iterations() * crcInput().size());
}
// Ours in one zlib call: the register inverted going in and coming out.
uLong zlibCRC(const QByteArray& bytes) {
    // zlib inverts the value it is given and the value it returns. Passing all ones makes the
    // register start at 0, and the XOR undoes the final inversion: for empty input zlib hands back
    // 0xFFFFFFFF and the result is 0.
    return ::crc32(0xFFFFFFFFu, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())) ^
           0xFFFFFFFFu;
}
void CRC32_Zlib(benchmark::State& state) {
    const QByteArray& bytes = crcInput();
    for (auto _ : state) benchmark::DoNotOptimize(zlibCRC(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Each row's answer once, outside the timing; false, with the row named, when a peer's
// answer differs from ours.
bool same(const std::string& row, long long ours, long long theirs) {
    if (ours == theirs) return true;
    std::fprintf(stderr, "%s answers %lld where ours answers %lld\n", row.c_str(), theirs, ours);
    return false;
}
// Comparison functions promise only the sign of their result, not its size, so 22 and 1 must both
// become 1 before they are compared; -3 becomes -1.
int sign(long long v) { return (v > 0) - (v < 0); }
// Running each search, comparison and CRC here also builds the static inputs, so no timed loop
// pays for that. After the first mismatch the && chains skip the remaining checks, so only one row
// is named.
bool allAgree() {
    const QString& h = haystack();
    const std::u16string_view hv(unitsOf(h), static_cast<size_t>(h.size()));
    const std::u16string_view nv(unitsOf(needle), static_cast<size_t>(needle.size()));
    const unichar* found = fastContainsUnichars(unitsOf(h), h.size(), unitsOf(needle), needle.size());
    // Turns the pointer into an index, with -1 for no match as QStringView::indexOf reports it.
    // The expected index is 1048560.
    const long long at = found ? found - unitsOf(h) : -1;
    initUpperCharsTable();
    const unichar* foundNoCase =
        fastCaseInsensitiveUnicharsContainChars(unitsOf(h), h.size(), "<META REFRESH>", 14);
    const long long atNoCase = foundNoCase ? foundNoCase - unitsOf(h) : -1;
    bool ok = same("FindCaseSensitive_StdU16StringView", at,
                   hv.find(nv) == hv.npos ? -1 : static_cast<long long>(hv.find(nv))) &&
              same("FindCaseSensitive_QStringView", at, QStringView(h).indexOf(needle, 0, Qt::CaseSensitive)) &&
              same("FindCaseInsensitive_QStringView", atNoCase,
                   QStringView(h).indexOf(QStringLiteral("<META REFRESH>"), 0, Qt::CaseInsensitive)) &&
              same("CRC32_Zlib", CRC32(crcInput().constData(), crcInput().size()), zlibCRC(crcInput()));
    for (const TagPair& p : tagPairs()) {
        const int ours = sign(fastCaseInsensitiveCompareUnicharsWithChars(
            unitsOf(p.tag), p.tag.size(), p.literal, static_cast<qsizetype>(std::strlen(p.literal))));
        UErrorCode status = U_ZERO_ERROR;
        const int icu = u_strCaseCompare(unitsOf(p.tag), static_cast<int32_t>(p.tag.size()), unitsOf(p.literalString),
                                         static_cast<int32_t>(p.literalString.size()), U_FOLD_CASE_DEFAULT, &status);
        const std::string pair = " (sign, " + p.tag.toStdString() + " against " + p.literal + ")";
        // An ICU failure is passed on as 2, which lies outside the -1 to 1 that sign() gives and
        // so can never pass for agreement.
        ok = ok &&
             same("ShortNoCaseCompare_QStringView" + pair, ours,
                  sign(QStringView(p.tag).compare(p.literalString, Qt::CaseInsensitive))) &&
             same("ShortNoCaseCompare_IcuStrCaseCompare" + pair, ours, U_SUCCESS(status) ? sign(icu) : 2);
    }
    return ok;
}

}  // namespace

BENCHMARK(FindCaseSensitive_Ours);
BENCHMARK(FindCaseSensitive_StdU16StringView);
BENCHMARK(FindCaseSensitive_QStringView);
BENCHMARK(FindCaseInsensitive_Ours);
BENCHMARK(FindCaseInsensitive_QStringView);
BENCHMARK(ShortNoCaseCompare_Ours);
BENCHMARK(ShortNoCaseCompare_QStringView);
BENCHMARK(ShortNoCaseCompare_IcuStrCaseCompare);
BENCHMARK(CRC32_Ours);
BENCHMARK(CRC32_Zlib);

int main(int argc, char** argv) {
    // Runs before the command line is read, so a disagreement ends the program with a failure
    // status whatever rows were asked for.
    if (!allAgree()) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    // Must follow Initialize, which takes the library's own flags out of argv; whatever remains is
    // reported as unknown.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
