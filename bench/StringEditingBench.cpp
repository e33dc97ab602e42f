// In-place removal and replace on texts of 1 Mi and 4 Mi units, ours beside
// QString::remove / QString::replace in the same run. The two sizes show whether
// the time grows linearly with the text. Each edit first checks that both leave the
// same text.
#include "text/StringEditing.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <utility>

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

// Each edit, ours and Qt's; both must leave the same text.
struct Edit {
    const char* name;
    void (*ours)(QString&);
    void (*qt)(QString&);
};
const Edit edits[] = {
    {"RemoveUnit", [](QString& s) { removeCharacters(s, u' '); }, [](QString& s) { s.remove(QChar(u' ')); }},
    {"DeleteString", [](QString& s) { deleteString(s, u"the "); },
     [](QString& s) { s.remove(QStringLiteral("the ")); }},
    {"ReplaceSameLength", [](QString& s) { replaceString(s, u"camera", u"CAMERA"); },
     [](QString& s) { s.replace(QStringLiteral("camera"), QStringLiteral("CAMERA")); }},
    {"ReplaceLonger", [](QString& s) { replaceString(s, u" ", u"&nbsp;"); },
     [](QString& s) { s.replace(QStringLiteral(" "), QStringLiteral("&nbsp;")); }},
    {"ReplaceNoCase", [](QString& s) { replaceString(s, u"the", u"a", false); },
     [](QString& s) { s.replace(QStringLiteral("the"), QStringLiteral("a"), Qt::CaseInsensitive); }},
};

bool editsAgree() {
    for (const Edit& e : edits) {
        QString ours = text(1 << 20), qt = ours;
        ours.detach();
        qt.detach();
        e.ours(ours);
        e.qt(qt);
        if (ours != qt) {
            std::fprintf(stderr, "%s: our text (%lld units) differs from Qt's (%lld units)\n", e.name,
                         static_cast<long long>(ours.size()), static_cast<long long>(qt.size()));
            return false;
        }
    }
    return true;
}

void registerAll() {
    for (const Edit& e : edits) {
        for (const auto& [peer, edit] : {std::pair{"_Ours", e.ours}, std::pair{"_QString", e.qt}}) {
            benchmark::RegisterBenchmark((std::string(e.name) + peer).c_str(),
                                         [edit = edit](benchmark::State& state) { run(state, edit); })
                ->Arg(1 << 20)
                ->Arg(4 << 20)
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Keep the big buffers on the heap and reuse them between iterations. Above
    // glibc's default mmap threshold every result buffer is a fresh mapping whose
    // page faults (dear on a virtual machine) swamp the edit itself, for Qt and for
    // us alike; the figures then show the allocator instead of the algorithm.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (!editsAgree()) return 1;
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
