// Wildcard matching of file names beside fnmatch(3) and a precompiled Qt
// wildcard expression; word counting beside ICU's character categories under the
// same rule; and patterns full of stars against texts of three lengths, which a
// backtracking matcher would take exponential time over.
#include "text/Separation.h"
#include "text/WildcardMatching.h"

#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <unicode/uchar.h>

#include <QRegularExpression>
#include <QString>
#include <random>
#include <string>
#include <vector>

using namespace orvel;

namespace {

// 100,000 file names in the shapes a picture folder holds.
struct Names {
    std::vector<QString> strings;
    std::vector<std::string> bytes;
};

const Names& names() {
    static const Names all = [] {
        Names n;
        std::mt19937 rng(42);
        const char* stems[] = {"IMG_", "DSC", "photo-", "webcam_", "Screenshot 2023-0", "holiday.", "scan"};
        const char* extensions[] = {".jpg", ".JPG", ".jpeg", ".png", ".gif", ".tiff", ".txt", ".plist"};
        for (int i = 0; i < 100000; ++i) {
            std::string name = stems[rng() % std::size(stems)];
            const int digits = 2 + static_cast<int>(rng() % 5);
            for (int d = 0; d < digits; ++d) name += static_cast<char>('0' + rng() % 10);
            if (rng() % 3 == 0) name += "_edit";
            name += extensions[rng() % std::size(extensions)];
            n.bytes.push_back(name);
            n.strings.push_back(QString::fromStdString(name));
        }
        return n;
    }();
    return all;
}

const char patternBytes[] = "*_[0-9]?3*.jp*g";
const QString pattern = QString::fromLatin1(patternBytes);

// Each peer matches exactly and ignoring case (fnmatch folds ASCII only, which is
// all these names hold).
void NameMatch_Ours(benchmark::State& state, bool noCase) {
    const Names& n = names();
    initUpperCharsTable();
    for (auto _ : state) {
        int hits = 0;
        for (const QString& name : n.strings) {
            hits += noCase ? isCaseInsensitiveLikeUnixWildcard(name, pattern) : isLikeUnixWildcard(name, pattern);
        }
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.strings.size()));
}
void NameMatch_Fnmatch(benchmark::State& state, bool noCase) {
    const Names& n = names();
    const int flags = FNM_NOESCAPE | (noCase ? FNM_CASEFOLD : 0);
    for (auto _ : state) {
        int hits = 0;
        for (const std::string& name : n.bytes) hits += fnmatch(patternBytes, name.c_str(), flags) == 0;
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.bytes.size()));
}
void NameMatch_QRegularExpression(benchmark::State& state, bool noCase) {
    const Names& n = names();
    QRegularExpression expression(QRegularExpression::wildcardToRegularExpression(pattern),
                                  noCase ? QRegularExpression::CaseInsensitiveOption
                                         : QRegularExpression::NoPatternOption);
    expression.optimize();
    for (auto _ : state) {
        int hits = 0;
        for (const QString& name : n.strings) hits += expression.match(name).hasMatch();
        benchmark::DoNotOptimize(hits);
        state.counters["hits"] = hits;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n.strings.size()));
}

// 1 MiB of prose-like text (512 Ki units): words, numbers with points and
// commas, punctuation and line breaks.
const QString& prose() {
    static const QString text = [] {
        std::mt19937 rng(5);
        const char* words[] = {"the",   "camera", "refreshes", "every", "3.5",   "seconds", "Grüße", "1,000",
                               "image", "window", "e-mail",    "U.S.A", "floats", "über",   "desktop", "picture"};
        const char* gaps[] = {" ", " ", " ", ", ", ". ", "\n", " (", ") ", "; ", " \u2014 "};
        QString s;
        s.reserve(1 << 19);
        while (s.size() < (1 << 19) - 32) {
            s += QString::fromUtf8(words[rng() % std::size(words)]);
            s += QString::fromUtf8(gaps[rng() % std::size(gaps)]);
        }
        return s;
    }();
    return text;
}

void WordCount_Ours(benchmark::State& state) {
    const QString& text = prose();
    initSeparators();
    for (auto _ : state) {
        const qsizetype count = numberOfWordsOfCharacters(unitsOf(text), text.size());
        benchmark::DoNotOptimize(count);
        state.counters["words"] = static_cast<double>(count);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
// ICU given our rule: a word is a run of units that are not separators, a separator
// being a unit of ICU's space, punctuation, symbol, control, format or unassigned
// categories, one of the few others our set adds (a BOM-like or superscript unit, a
// surrogate, the private range from U+F400), unless it is a "," or "." between two
// ASCII digits. Its count must equal ours; a word break iterator counts other things
// ("U.S.A" as one word, for one).
bool icuSeparator(const UChar* s, int64_t i, int64_t n) {
    constexpr uint32_t categories = U_GC_Z_MASK | U_GC_P_MASK | U_GC_S_MASK | U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CN_MASK;
    const UChar c = s[i];
    bool member = (U_GET_GC_MASK(c) & categories) != 0 || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xF400 && c <= 0xF8FF);
    if (!member) {
        switch (c) {
        case 0x00B2: case 0x00B3: case 0x00B9: case 0x00BC: case 0x00BD: case 0x0085: member = true; break;
        default: break;
        }
    }
    if (!member) return false;
    const auto digit = [](UChar u) { return u >= u'0' && u <= u'9'; };
    return !((c == u',' || c == u'.') && i > 0 && i < n - 1 && digit(s[i - 1]) && digit(s[i + 1]));
}

void WordCount_IcuCategoriesSameRule(benchmark::State& state) {
    const QString& text = prose();
    const UChar* s = reinterpret_cast<const UChar*>(unitsOf(text));
    const int64_t n = text.size();
    for (auto _ : state) {
        int64_t count = 0;
        bool inWord = false;
        for (int64_t i = 0; i < n; ++i) {
            const bool separator = icuSeparator(s, i, n);
            if (!separator && !inWord) ++count;
            inWord = !separator;
        }
        benchmark::DoNotOptimize(count);
        state.counters["words"] = static_cast<double>(count);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// 20 stars against a text of `state.range(0)` units, with no match at the end: each
// star could take any split, and only a matcher that remembers just its last star
// stays linear in the text's length.
void ManyStars_Ours(benchmark::State& state) {
    const QString text(state.range(0), u'a');
    QString stars;
    for (int i = 0; i < 20; ++i) stars += QStringLiteral("*a");
    stars += QStringLiteral("*b");
    for (auto _ : state) benchmark::DoNotOptimize(isLikeUnixWildcard(text, stars));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The same with a long literal tail after the last star: the worst case of
// (text length x pattern length) steps.
void ManyStarsLongTail_Ours(benchmark::State& state) {
    const QString text(state.range(0), u'a');
    QString stars;
    for (int i = 0; i < 20; ++i) stars += QStringLiteral("*a");
    stars += QStringLiteral("*") + QString(100, u'a') + QStringLiteral("b");
    for (auto _ : state) benchmark::DoNotOptimize(isLikeUnixWildcard(text, stars));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(NameMatch_Ours, exact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_Fnmatch, exact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_QRegularExpression, exact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_Ours, noCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_Fnmatch, noCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_QRegularExpression, noCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK(WordCount_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(WordCount_IcuCategoriesSameRule)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyStars_Ours)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyStarsLongTail_Ours)->Arg(16 << 10)->Arg(256 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
