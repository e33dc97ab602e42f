// In-place removal and replace on texts of 1 Mi and 4 Mi units, ours beside
// QString::remove / QString::replace in the same run. The two sizes show whether
// the time grows linearly with the text.
#include "text/StringEditing.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <malloc.h>
#include <map>
#include <random>

using namespace orvel;

namespace {

// Words of mixed case separated by single spaces, with some punctuation.
const QString& text(qsizetype units) {
    static std::map<qsizetype, QString> texts;
    QString& s = texts[units];
    if (s.isEmpty()) {
        const char* words[] = {"the", "The", "camera", "picture", "a", "webcam", "THE", "of", "image,", "frame."};
        std::mt19937 rng(11);
        s.reserve(units + 16);
        while (s.size() < units) {
            s += QString::fromLatin1(words[rng() % std::size(words)]);
            s += u' ';
        }
        s.truncate(units);
    }
    return s;
}

// Each iteration edits a fresh, unshared copy; the copy itself is not timed.
template <typename Edit>
void run(benchmark::State& state, Edit edit) {
    const QString& input = text(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QString s = input;
        s.detach();
        state.ResumeTiming();
        edit(s);
        benchmark::DoNotOptimize(s.constData());
    }
    state.SetItemsProcessed(state.iterations() * input.size());
}

void RemoveUnit_Ours(benchmark::State& state) {
    run(state, [](QString& s) { removeCharacters(s, u' '); });
}
void RemoveUnit_QString(benchmark::State& state) {
    run(state, [](QString& s) { s.remove(QChar(u' ')); });
}
void DeleteString_Ours(benchmark::State& state) {
    run(state, [](QString& s) { deleteString(s, u"the "); });
}
void DeleteString_QString(benchmark::State& state) {
    const QString target = QStringLiteral("the ");
    run(state, [&](QString& s) { s.remove(target); });
}
void ReplaceSameLength_Ours(benchmark::State& state) {
    run(state, [](QString& s) { replaceString(s, u"camera", u"CAMERA"); });
}
void ReplaceSameLength_QString(benchmark::State& state) {
    const QString target = QStringLiteral("camera"), replacement = QStringLiteral("CAMERA");
    run(state, [&](QString& s) { s.replace(target, replacement); });
}
void ReplaceLonger_Ours(benchmark::State& state) {
    run(state, [](QString& s) { replaceString(s, u" ", u"&nbsp;"); });
}
void ReplaceLonger_QString(benchmark::State& state) {
    const QString target = QStringLiteral(" "), replacement = QStringLiteral("&nbsp;");
    run(state, [&](QString& s) { s.replace(target, replacement); });
}
void ReplaceNoCase_Ours(benchmark::State& state) {
    run(state, [](QString& s) { replaceString(s, u"the", u"a", false); });
}
void ReplaceNoCase_QString(benchmark::State& state) {
    const QString target = QStringLiteral("the"), replacement = QStringLiteral("a");
    run(state, [&](QString& s) { s.replace(target, replacement, Qt::CaseInsensitive); });
}

}  // namespace

#define SIZES ->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMicrosecond)
BENCHMARK(RemoveUnit_Ours) SIZES;
BENCHMARK(RemoveUnit_QString) SIZES;
BENCHMARK(DeleteString_Ours) SIZES;
BENCHMARK(DeleteString_QString) SIZES;
BENCHMARK(ReplaceSameLength_Ours) SIZES;
BENCHMARK(ReplaceSameLength_QString) SIZES;
BENCHMARK(ReplaceLonger_Ours) SIZES;
BENCHMARK(ReplaceLonger_QString) SIZES;
BENCHMARK(ReplaceNoCase_Ours) SIZES;
BENCHMARK(ReplaceNoCase_QString) SIZES;

int main(int argc, char** argv) {
    // Keep the big buffers on the heap and reuse them between iterations. Above
    // glibc's default mmap threshold every result buffer is a fresh mapping whose
    // page faults (dear on a virtual machine) swamp the edit itself, for Qt and for
    // us alike; the figures then show the allocator instead of the algorithm.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
