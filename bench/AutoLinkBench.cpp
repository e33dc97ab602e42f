// The link engine marking 1,000 page names over 1 Mi units of text, beside one
// JIT-compiled QRegularExpression alternation of the same names between word
// boundaries, in the same run. Before any timing both must find the same places:
// the ranges our engine marks as links equal the expression's matches, or the
// program fails. Each row reports the number of matches it found.
#include "richtext/Highlighting.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace orvel;

namespace {

constexpr qsizetype TextUnits = 1 << 20;
constexpr int NameCount = 1000;

const QStringList& linkNames() {
    static const QStringList names = [] {
        // Page names of two or three syllables, some of them two words long.
        const char* syllables[] = {"ka", "lo", "mi", "ru", "se", "ta", "ne", "vo", "di", "pa", "gu", "ze"};
        QStringList out;
        for (int i = 0; out.size() < NameCount; ++i) {
            QString name = QString::fromLatin1(syllables[i % 12]) + QString::fromLatin1(syllables[(i / 12) % 12]);
            if (i >= 144) name += QString::fromLatin1(syllables[(i / 144) % 12]);
            name[0] = name[0].toUpper();
            if (i % 3 == 0) name += QStringLiteral(" River");
            out.append(name);
        }
        return out;
    }();
    return names;
}

// Prose of common words with a name every 50 words or so.
const QString& text() {
    static const QString out = [] {
        const QStringList words{"the", "river", "runs", "under", "Kalo", "bridge", "and", "River", "town", "of",
                                "camera", "picture", "morning", "light", "Kalomi"};
        std::mt19937 random(33);
        QString s;
        s.reserve(TextUnits + 64);
        while (s.size() < TextUnits) {
            if (random() % 50 == 0) s += linkNames()[int(random() % NameCount)];
            else s += words[int(random() % words.size())];
            s += random() % 12 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        s.truncate(TextUnits);
        return s;
    }();
    return out;
}

const AttributedString::Attributes& linkAttributes() {
    static const AttributedString::Attributes attributes{{LinkAttributeName, QStringLiteral("Talvesk")}};
    return attributes;
}

// The ranges our engine marked, in order.
QList<Range> linkRanges(const AttributedString& marked) {
    QList<Range> ranges;
    for (qsizetype i = 0; i < marked.runs().size(); ++i)
        if (marked.runs()[i].attributes.contains(LinkAttributeName))
            ranges.append({marked.runs()[i].start, marked.runEnd(i) - marked.runs()[i].start});
    return ranges;
}

const QRegularExpression& peerExpression() {
    static const QRegularExpression expression = [] {
        QStringList escaped;
        for (const QString& name : linkNames()) escaped.append(QRegularExpression::escape(name));
        QRegularExpression out(QStringLiteral("\\b(?:%1)\\b").arg(escaped.join(u'|')));
        out.optimize();  // compiles, and with the JIT on, to machine code
        return out;
    }();
    return expression;
}

void BM_LinkEngine(benchmark::State& state) {
    const AttributedString base(text());
    qsizetype matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AttributedString marked = base;
        state.ResumeTiming();
        highlightLinks(marked, &linkNames(), false, {0, marked.length()}, linkAttributes(), nullptr);
        state.PauseTiming();
        matches = linkRanges(marked).size();
        state.ResumeTiming();
    }
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * TextUnits * 2);
}
BENCHMARK(BM_LinkEngine)->Unit(benchmark::kMillisecond);

void BM_RegularExpressionPeer(benchmark::State& state) {
    const QRegularExpression& expression = peerExpression();
    qsizetype matches = 0;
    for (auto _ : state) {
        matches = 0;
        auto it = expression.globalMatch(text());
        while (it.hasNext()) {
            it.next();
            ++matches;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * TextUnits * 2);
}
BENCHMARK(BM_RegularExpressionPeer)->Unit(benchmark::kMillisecond);

bool sameMatches() {
    AttributedString marked(text());
    highlightLinks(marked, &linkNames(), false, {0, marked.length()}, linkAttributes(), nullptr);
    const QList<Range> ours = linkRanges(marked);
    QList<Range> theirs;
    for (auto it = peerExpression().globalMatch(text()); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        theirs.append({match.capturedStart(), match.capturedLength()});
    }
    if (ours == theirs) return true;
    std::fprintf(stderr, "the link engine marked %lld ranges, the expression matched %lld\n", qint64(ours.size()),
                 qint64(theirs.size()));
    for (qsizetype i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        if (ours[i] == theirs[i]) continue;
        std::fprintf(stderr, "first difference: %lld+%lld, expression %lld+%lld\n", qint64(ours[i].location),
                     qint64(ours[i].length), qint64(theirs[i].location), qint64(theirs[i].length));
        break;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // The peer as a programmer would run it: compiled to machine code (the default of
    // release builds, made explicit).
    qputenv("QT_ENABLE_REGEXP_JIT", "1");
    if (!sameMatches()) return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
