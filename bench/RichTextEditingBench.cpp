// Rich text of 1 Mi and 4 Mi units with one attribute run per 105 units (10,000 runs
// at 1 Mi), edited by ours and, beside it in the same run, by QTextDocument through
// QTextCursor: replacements through the mutable-string view, a walk over the
// attribute runs, and collapsing runs of line feeds. The two sizes show whether the
// time grows linearly with the text.
//
// Before any timing each edit's result is compared with QTextDocument's, or the program
// fails naming the row: the same text after the replacements and after the collapse,
// and the walks see the same font and colour at every place. QTextDocument's walk
// counts more runs, since its line feeds end blocks and so split runs.
#include "richtext/AttributedStringEditing.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <malloc.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>

using namespace orvel;

namespace {

constexpr qsizetype UnitsPerRun = 105;

struct Piece {
    QString text;
    int style;  // 0..3
};

// Words with line feeds after some of them (one, two or three in a row), cut into
// pieces that each get one of four styles in turn.
const QList<Piece>& pieces(qsizetype units) {
    static std::map<qsizetype, QList<Piece>> all;
    QList<Piece>& list = all[units];
    if (list.isEmpty()) {
        const char* words[] = {"the", "camera", "picture", "a", "webcam", "of", "image", "frame", "window", "desk"};
        std::mt19937 rng(5);
        QString text;
        text.reserve(units + 32);
        while (text.size() < units) {
            text += QString::fromLatin1(words[rng() % std::size(words)]);
            const unsigned r = rng() % 40;
            text += r < 4 ? QStringLiteral("\n") : r == 4 ? QStringLiteral("\n\n\n") : r < 7 ? QStringLiteral("\n\n")
                                                                                      : QStringLiteral(" ");
        }
        text.truncate(units);
        for (qsizetype i = 0; i < units; i += UnitsPerRun)
            list.append({text.mid(i, UnitsPerRun), int((i / UnitsPerRun) % 4)});
    }
    return list;
}

void ensureApplication() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_rich_text";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

QFont styleFont(int style) {
    QFont f(QStringLiteral("Serif"));
    f.setPointSizeF(style == 3 ? 14 : 12);
    f.setWeight(style == 1 ? QFont::Bold : QFont::Normal);
    return f;
}

QColor styleColor(int style) { return style == 2 ? QColor(200, 0, 0) : QColor(0, 0, 0); }

const AttributedString& ours(qsizetype units) {
    static std::map<qsizetype, AttributedString> all;
    AttributedString& s = all[units];
    if (s.isEmpty()) {
        ensureApplication();
        AttributedString::Attributes styles[4];
        for (int k = 0; k < 4; ++k) {
            const QColor c = styleColor(k);
            styles[k] = {{FontAttributeName, QVariant::fromValue(styleFont(k))},
                         {ForegroundColorAttributeName,
                          QVariant::fromValue(Color::deviceRGB(c.redF(), c.greenF(), c.blueF()))}};
        }
        for (const Piece& piece : pieces(units)) s.append(AttributedString(piece.text, styles[piece.style]));
    }
    return s;
}

const QTextDocument& theirs(qsizetype units) {
    static std::map<qsizetype, std::unique_ptr<QTextDocument>> all;
    std::unique_ptr<QTextDocument>& document = all[units];
    if (!document) {
        ensureApplication();
        document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        QTextCursor cursor(document.get());
        QTextCharFormat formats[4];
        for (int k = 0; k < 4; ++k) {
            formats[k].setFont(styleFont(k));
            formats[k].setForeground(styleColor(k));
        }
        for (const Piece& piece : pieces(units)) cursor.insertText(piece.text, formats[piece.style]);
    }
    return *document;
}

// Each iteration edits a fresh copy; the copy itself is not timed.
template <typename Edit>
void runOurs(benchmark::State& state, Edit edit) {
    const AttributedString& input = ours(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<AttributedString>(input);
        state.ResumeTiming();
        edit(*s);
        benchmark::DoNotOptimize(s->length());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * input.length());
}

template <typename Edit>
void runTheirs(benchmark::State& state, Edit edit) {
    const QTextDocument& input = theirs(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<QTextDocument> document(input.clone());
        document->setUndoRedoEnabled(false);
        state.ResumeTiming();
        edit(*document);
        benchmark::DoNotOptimize(document->characterCount());
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void replaceOurs(AttributedString& s) { replaceString(s, u"camera", u"picture"); }
void replaceTheirs(QTextDocument& document) {
    const QString target = QStringLiteral("camera"), replacement = QStringLiteral("picture");
    QTextCursor cursor(&document);
    for (;;) {
        cursor = document.find(target, cursor, QTextDocument::FindCaseSensitively);
        if (cursor.isNull()) break;
        cursor.insertText(replacement);
    }
}
void Replace_Ours(benchmark::State& state) { runOurs(state, replaceOurs); }
void Replace_QTextDocument(benchmark::State& state) { runTheirs(state, replaceTheirs); }

void AttributeWalk_Ours(benchmark::State& state) {
    runOurs(state, [](AttributedString& s) {
        qsizetype runs = 0;
        for (qsizetype i = 0; i < s.length(); ++runs) {
            Range range;
            const AttributedString::Attributes attributes = s.attributesAt(i, &range, {i, s.length() - i});
            benchmark::DoNotOptimize(attributes.size());
            i = range.end();
        }
        benchmark::DoNotOptimize(runs);
    });
}

void AttributeWalk_QTextDocument(benchmark::State& state) {
    runTheirs(state, [](QTextDocument& document) {
        qsizetype runs = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it, ++runs) {
                const QTextCharFormat format = it.fragment().charFormat();
                benchmark::DoNotOptimize(format.properties().size());
            }
        }
        benchmark::DoNotOptimize(runs);
    });
}

void removeFeedsOurs(AttributedString& s) { removeMultipleFeeds(s); }
// Line feeds are block boundaries there: every empty block between two others goes.
void removeFeedsTheirs(QTextDocument& document) {
    QTextCursor cursor(&document);
    while (!cursor.atEnd()) {
        const QTextBlock block = cursor.block();
        if (block.length() == 1 && block.previous().isValid() && block.next().isValid()) {
            cursor.deletePreviousChar();
        } else if (!cursor.movePosition(QTextCursor::NextBlock)) {
            break;
        }
    }
}
void RemoveMultipleFeeds_Ours(benchmark::State& state) { runOurs(state, removeFeedsOurs); }
void RemoveMultipleFeeds_QTextDocument(benchmark::State& state) { runTheirs(state, removeFeedsTheirs); }

// One edit on fresh copies of both sides; false, with the row named, when the texts differ.
template <typename Ours, typename Theirs>
bool sameText(const char* row, qsizetype units, Ours editOurs, Theirs editTheirs) {
    AttributedString mine(ours(units));
    std::unique_ptr<QTextDocument> document(theirs(units).clone());
    editOurs(mine);
    editTheirs(*document);
    const QString peer = document->toPlainText();
    if (mine.string() == peer) return true;
    qsizetype at = 0;
    while (at < mine.length() && at < peer.size() && mine.string()[at] == peer[at]) ++at;
    std::fprintf(stderr, "%s/%lld: texts differ from unit %lld (ours %lld units, QTextDocument %lld)\n", row,
                 static_cast<long long>(units), static_cast<long long>(at), static_cast<long long>(mine.length()),
                 static_cast<long long>(peer.size()));
    return false;
}

// Every fragment QTextDocument's walk visits lies inside one of our runs and has its
// font size, weight and colour.
bool sameRuns(qsizetype units) {
    const AttributedString& mine = ours(units);
    const QTextDocument& document = theirs(units);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            Range range;
            const AttributedString::Attributes attributes =
                mine.attributesAt(fragment.position(), &range, {0, mine.length()});
            const QFont font = attributes.value(FontAttributeName).value<QFont>();
            const QColor colour = attributes.value(ForegroundColorAttributeName).value<Color>().qColor();
            const QTextCharFormat format = fragment.charFormat();
            if (fragment.position() + fragment.length() > range.end() ||
                format.font().pointSizeF() != font.pointSizeF() || format.font().weight() != font.weight() ||
                format.foreground().color().rgb() != colour.rgb()) {
                std::fprintf(stderr, "AttributeWalk_QTextDocument/%lld: the run at %d differs from ours\n",
                             static_cast<long long>(units), fragment.position());
                return false;
            }
        }
    }
    return true;
}

bool allAgree() {
    for (qsizetype units : {qsizetype(1) << 20, qsizetype(4) << 20}) {
        if (!sameText("Replace_QTextDocument", units, replaceOurs, replaceTheirs) || !sameRuns(units) ||
            !sameText("RemoveMultipleFeeds_QTextDocument", units, removeFeedsOurs, removeFeedsTheirs))
            return false;
    }
    return true;
}

}  // namespace

#define SIZES ->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(Replace_Ours) SIZES;
BENCHMARK(Replace_QTextDocument) SIZES;
BENCHMARK(AttributeWalk_Ours) SIZES;
BENCHMARK(AttributeWalk_QTextDocument) SIZES;
BENCHMARK(RemoveMultipleFeeds_Ours) SIZES;
BENCHMARK(RemoveMultipleFeeds_QTextDocument) SIZES;

int main(int argc, char** argv) {
    // Big buffers stay on the heap between iterations, as in the plain editing bench.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (!allAgree()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
