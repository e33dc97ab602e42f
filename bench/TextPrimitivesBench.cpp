// Our buffer finds, short no-case compares and CRC32 beside the standard library,
// Qt, ICU and zlib, on the same input in the same run. Our CRC32 is zlib's with the
// register inverted around each call (it starts at 0 with no final XOR), so the
// plain zlib call shows what that handling costs.
#include "text/BufferPrimitives.h"
#include "text/CRC32.h"

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <QStringView>
#include <zlib.h>
#include <random>
#include <string_view>

using namespace orvel;

namespace {

// 1 Mi units of mixed-case text with the needle only at the very end.
const QString& haystack() {
    static const QString text = [] {
        QString s;
        s.reserve(1 << 20);
        std::mt19937 rng(7);
        const char16_t alphabet[] = u"abcdefghij klmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ äöü,.<>/=\"";
        const int n = static_cast<int>(std::size(alphabet)) - 1;
        while (s.size() < (1 << 20) - 16) s.append(QChar(alphabet[rng() % n]));
        s.append(QStringLiteral("<meta refresh>"));
        return s;
    }();
    return text;
}
const char needleChars[] = "<meta refresh>";
const QString needle = QString::fromLatin1(needleChars);

void FindCaseSensitive_Ours(benchmark::State& state) {
    const QString& h = haystack();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fastContainsUnichars(unitsOf(h), h.size(), unitsOf(needle), needle.size()));
    }
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}
void FindCaseSensitive_StdU16StringView(benchmark::State& state) {
    const QString& h = haystack();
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
    initUpperCharsTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            fastCaseInsensitiveUnicharsContainChars(unitsOf(h), h.size(), "<META REFRESH>", 14));
    }
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}
void FindCaseInsensitive_QStringView(benchmark::State& state) {
    const QString& h = haystack();
    const QString upperNeedle = QStringLiteral("<META REFRESH>");
    for (auto _ : state) benchmark::DoNotOptimize(QStringView(h).indexOf(upperNeedle, 0, Qt::CaseInsensitive));
    state.SetBytesProcessed(state.iterations() * haystack().size() * 2);
}

// Tag names of 2 to 10 units against lower-case literals, the markup handlers' hot path.
struct TagPair {
    QString tag;
    const char* literal;
    QString literalString;
};
const std::vector<TagPair>& tagPairs() {
    static const std::vector<TagPair> pairs = [] {
        std::vector<TagPair> v;
        const char* names[] = {"a", "br", "img", "href", "IFRAME", "script", "Noscript", "blockquote", "TD", "Meta"};
        const char* literals[] = {"ab", "br", "img", "hrefs", "iframe", "script", "noscript", "blockquote", "td", "meta"};
        for (int i = 0; i < 10; ++i) {
            QString name = QString::fromLatin1(names[i]);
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
            benchmark::DoNotOptimize(fastCaseInsensitiveCompareUnicharsWithChars(
                unitsOf(p.tag), p.tag.size(), p.literal, static_cast<qsizetype>(std::strlen(p.literal))));
        }
    }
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
    static const QByteArray bytes = haystack().toUtf8();
    return bytes;
}
void CRC32_Ours(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(CRC32(crcInput().constData(), crcInput().size()));
    state.SetBytesProcessed(state.iterations() * crcInput().size());
}
void CRC32_Zlib(benchmark::State& state) {
    const QByteArray& bytes = crcInput();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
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
BENCHMARK_MAIN();
