// Sorting 100,000 file names with our natural compares beside strverscmp(3) and
// QCollator in numeric mode, on the same names in the same run. Before timing, our
// order is checked against strverscmp's.
#include "text/PathStrings.h"

#include <benchmark/benchmark.h>

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace orvel;

namespace {

// Sets the length of the shared list, the item count behind each row's rate, and the floor in
// ordersAgree, which wants at least half of it, 50,000 names, free of leading zeros.
constexpr int NameCount = 100000;

// Camera frames, photos and documents: prefixes in mixed case, numbers with and
// without leading zeros, dates, a few accented names.
const QStringList& names() {
    // Built on the first call and kept until the program ends, so the views and pointers that the
    // rows take into it stay valid.
    static const QStringList list = [] {
        // The fixed seed gives one build the same names on each run, so figures from separate runs
        // can be compared.
        std::mt19937 rng(42);
        const char16_t* prefixes[] = {u"img", u"IMG_", u"Photo ", u"frame-", u"cam", u"Scan", u"\u00E9t\u00E9-",
                                      u"report v", u"track", u"DSC"};
        QStringList l;
        l.reserve(NameCount);
        for (int i = 0; i < NameCount; ++i) {
            QString name = QString::fromUtf16(prefixes[rng() % std::size(prefixes)]);
            switch (rng() % 4) {
            case 0: name += QString::number(rng() % 100000); break;
            // Padded to six digits while the value stays below 100000, so at least one zero leads:
            // 42 becomes 000042.
            case 1: name += QStringLiteral("%1").arg(rng() % 100000, 6, 10, QLatin1Char('0')); break;
            case 2:
                // Days stop at 28, which exists in every month. Only a date with month and day
                // both of 10 or more, such as 2003-11-20, has no leading zero.
                name += QStringLiteral("%1-%2-%3")
                            .arg(2000 + rng() % 25)
                            .arg(1 + rng() % 12, 2, 10, QLatin1Char('0'))
                            .arg(1 + rng() % 28, 2, 10, QLatin1Char('0'));
                break;
            // Two digit runs in one name, as in 12.7, so a compare may have to go past the first
            // number to find a difference.
            default: name += QString::number(rng() % 1000) + u'.' + QString::number(rng() % 100); break;
            }
            name += rng() % 2 ? QStringLiteral(".jpg") : QStringLiteral(".png");
            l.append(name);
        }
        return l;
    }();
    return list;
}

const std::vector<std::string>& utf8Names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> l;
        for (const QString& n : names()) l.push_back(n.toStdString());
        return l;
    }();
    return list;
}

// Each run sorts views of the same names, as strverscmp sorts pointers to them.
template <typename Less>
void sortNames(benchmark::State& state, Less less) {
    // Less is a template parameter, so each row's lambda gets its own std::sort, which can inline
    // the compare.
    std::vector<QStringView> views;
    for (const QString& n : names()) views.emplace_back(n);
    for (auto _ : state) {
        // Every iteration must start from the unsorted order; sorting views in place would leave
        // later iterations sorted input. The copy is inside the timing, as it is in the rows that
        // don't use this helper.
        std::vector<QStringView> copy = views;
        std::sort(copy.begin(), copy.end(), less);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * NameCount);
}

void SortNatural_Ours(benchmark::State& state) {
    sortNames(state, [](QStringView a, QStringView b) { return compareWithLastPathComponent(a, b) < 0; });
}

// The same names packed one after another in one buffer, as the peer's short names lie
// inside their vector: what is left of the ratio is the compare itself.
void SortNatural_OursPackedNames(benchmark::State& state) {
    static const std::u16string packed = [] {
        std::u16string all;
        for (const QString& n : names()) all.append(reinterpret_cast<const char16_t*>(n.utf16()), n.size());
        return all;
    }();
    std::vector<QStringView> views;
    // Offset of the next name in the buffer: names of 10 and 12 units give views starting at 0, 10
    // and 22. This loop must walk names() in the order used for packing.
    qsizetype at = 0;
    for (const QString& n : names()) {
        views.emplace_back(packed.data() + at, n.size());
        at += n.size();
    }
    for (auto _ : state) {
        std::vector<QStringView> copy = views;
        std::sort(copy.begin(), copy.end(),
                  [](QStringView a, QStringView b) { return compareWithLastPathComponent(a, b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * NameCount);
}

void SortNaturalNoCase_Ours(benchmark::State& state) {
    sortNames(state,
              [](QStringView a, QStringView b) { return caseInsensitiveCompareWithLastPathComponent(a, b) < 0; });
}

void SortNatural_Strverscmp(benchmark::State& state) {
    // The pointers borrow from the static list, which is complete before the first is taken and
    // isn't changed afterwards.
    std::vector<const char*> pointers;
    for (const std::string& n : utf8Names()) pointers.push_back(n.c_str());
    for (auto _ : state) {
        std::vector<const char*> copy = pointers;
        std::sort(copy.begin(), copy.end(), [](const char* a, const char* b) { return strverscmp(a, b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * NameCount);
}

QCollator numericCollator(Qt::CaseSensitivity sensitivity) {
    // A named locale keeps the collation rules independent of the user's settings.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(sensitivity);
    return collator;
}

void SortNatural_QCollator(benchmark::State& state) {
    // Made once outside the timed loop and captured by reference, so its setup isn't measured.
    const QCollator collator = numericCollator(Qt::CaseSensitive);
    sortNames(state, [&collator](QStringView a, QStringView b) { return collator.compare(a, b) < 0; });
}

void SortNaturalNoCase_QCollator(benchmark::State& state) {
    const QCollator collator = numericCollator(Qt::CaseInsensitive);
    sortNames(state, [&collator](QStringView a, QStringView b) { return collator.compare(a, b) < 0; });
}

// Our order and strverscmp's agree except where a digit run starts with "0", which
// strverscmp reads as a fraction: both sorts must give the same sequence of the other
// names, and the same names in all.
bool hasLeadingZero(const std::string& name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A zero counts only where a digit run begins: IMG_007 and 3.07 match, cam100 doesn't, and
        // a lone 0 does. The cast is needed because the bytes of accented letters may be negative
        // as char, which isdigit doesn't accept.
        if (name[i] == '0' && (i == 0 || !std::isdigit(static_cast<unsigned char>(name[i - 1])))) return true;
    }
    return false;
}

bool ordersAgree() {
    std::vector<QStringView> ours(names().begin(), names().end());
    std::sort(ours.begin(), ours.end(),
              [](QStringView a, QStringView b) { return compareWithLastPathComponent(a, b) < 0; });
    // A copy, because it is sorted twice here while the rows need the shared list unsorted.
    std::vector<std::string> theirs = utf8Names();
    std::sort(theirs.begin(), theirs.end(),
              [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
    std::vector<std::string> oursAll, oursPlain, theirsPlain;
    for (QStringView n : ours) oursAll.push_back(n.toString().toStdString());
    for (const std::string& n : oursAll)
        if (!hasLeadingZero(n)) oursPlain.push_back(n);
    for (const std::string& n : theirs)
        if (!hasLeadingZero(n)) theirsPlain.push_back(n);
    // Byte order on both sides turns the comparison into one of contents, duplicates included. It
    // must follow the filtering above, since it destroys the natural orders that the plain lists
    // preserve.
    std::sort(oursAll.begin(), oursAll.end());
    std::sort(theirs.begin(), theirs.end());
    // The size condition stops the check from passing on too few names. By the generator's odds
    // about 54 in 100 names qualify: nearly all plain and dotted numbers, about a sixth of the
    // dates and no padded ones.
    if (oursAll != theirs || oursPlain != theirsPlain || oursPlain.size() < NameCount / 2) {
        std::fprintf(stderr, "our natural order differs from strverscmp's\n");
        return false;
    }
    return true;
}

}  // namespace

BENCHMARK(SortNatural_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SortNatural_Strverscmp)->Unit(benchmark::kMillisecond);
BENCHMARK(SortNatural_OursPackedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(SortNatural_QCollator)->Unit(benchmark::kMillisecond);
BENCHMARK(SortNaturalNoCase_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SortNaturalNoCase_QCollator)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Runs before any row and also fills both static lists, so a wrong order ends the program with
    // status 1 and no figures.
    if (!ordersAgree()) return 1;
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left, such as a mistyped filter, ends the
    // program instead of running every row.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
