// Wildcard matching of file names beside fnmatch(3) and a precompiled Qt
// wildcard expression; word counting beside an ICU word break iterator; and
// patterns full of stars against a long text, which a backtracking matcher
// would take exponential time over.
#include "text/Separation.h"
#include "text/WildcardMatching.h"

#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QRegularExpression>
#include <QString>
#include <memory>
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
void WordCount_IcuBreakIterator(benchmark::State& state) {
    const QString& text = prose();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU word break iterator");
        return;
    }
    const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(unitsOf(text)), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        words->setText(alias);
        int64_t count = 0;
        for (int32_t end = words->next(); end != icu::BreakIterator::DONE; end = words->next()) {
            if (words->getRuleStatus() != UBRK_WORD_NONE) ++count;
        }
        benchmark::DoNotOptimize(count);
        state.counters["words"] = static_cast<double>(count);
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// 20 stars against 64 Ki units, with no match at the end: each star could take
// any split, and only a matcher that remembers just its last star stays linear.
void ManyStars_Ours(benchmark::State& state) {
    const QString text(65536, u'a');
    QString stars;
    for (int i = 0; i < 20; ++i) stars += QStringLiteral("*a");
    stars += QStringLiteral("*b");
    for (auto _ : state) benchmark::DoNotOptimize(isLikeUnixWildcard(text, stars));
}
// The same with a long literal tail after the last star: the worst case of
// (text length x pattern length) steps.
void ManyStarsLongTail_Ours(benchmark::State& state) {
    const QString text(65536, u'a');
    QString stars;
    for (int i = 0; i < 20; ++i) stars += QStringLiteral("*a");
    stars += QStringLiteral("*") + QString(100, u'a') + QStringLiteral("b");
    for (auto _ : state) benchmark::DoNotOptimize(isLikeUnixWildcard(text, stars));
}

}  // namespace

BENCHMARK_CAPTURE(NameMatch_Ours, exact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_Fnmatch, exact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_QRegularExpression, exact, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_Ours, noCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_Fnmatch, noCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(NameMatch_QRegularExpression, noCase, true)->Unit(benchmark::kMillisecond);
BENCHMARK(WordCount_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(WordCount_IcuBreakIterator)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyStars_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyStarsLongTail_Ours)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
