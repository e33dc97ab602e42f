// The link engine marking 1,000 page names over 1 Mi units of text, beside one
// precompiled QRegularExpression alternation of the same names between word
// boundaries, in the same run. Each reports the number of matches it found.
#include "interface/Highlighting.h"

#include <benchmark/benchmark.h>

#include <QRegularExpression>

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

void BM_LinkEngine(benchmark::State& state) {
    const AttributedString base(text());
    const AttributedString::Attributes attributes{{LinkAttributeName, QStringLiteral("Talvesk")}};
    qsizetype matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AttributedString marked = base;
        state.ResumeTiming();
        highlightLinks(marked, &linkNames(), false, {0, marked.length()}, attributes, nullptr);
        state.PauseTiming();
        matches = 0;
        for (const AttributedString::Run& run : marked.runs())
            if (run.attributes.contains(LinkAttributeName)) ++matches;
        state.ResumeTiming();
    }
    state.counters["matches"] = double(matches);
    state.SetBytesProcessed(int64_t(state.iterations()) * TextUnits * 2);
}
BENCHMARK(BM_LinkEngine)->Unit(benchmark::kMillisecond);

void BM_RegularExpressionPeer(benchmark::State& state) {
    QStringList escaped;
    for (const QString& name : linkNames()) escaped.append(QRegularExpression::escape(name));
    QRegularExpression expression(QStringLiteral("\\b(?:%1)\\b").arg(escaped.join(u'|')));
    expression.optimize();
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

}  // namespace

BENCHMARK_MAIN();
