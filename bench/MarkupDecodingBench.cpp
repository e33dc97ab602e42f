// Markup decoding beside the bare converters, and the reference decoder beside
// libxml2's HTML parser, on the same input in the same run.
//
// Decoding: the texts of Debian's golang-golang-x-text-dev (candide, rashomon, sunzi,
// unsu-joh-eun-nal in their legacy encodings), each wrapped in a page that declares
// its charset, and the pages of Debian's reference manual (debian-reference-en)
// re-declared and re-encoded. Ours decodes with the declared name given (the usual
// case: the declaration matches, one reading and a scan of the head) and, for
// comparison, with only a Latin-1 default (a first reading, then the declared one).
// The peers convert the same bytes with the encoding known beforehand: ICU's
// ucnv_toUChars and glibc's iconv to UTF-16, each with its converter opened once.
//
// References: a text dense in named and numeric references decoded by ours (on its
// UTF-16 units) and by libxml2's HTML SAX parser as one paragraph, its
// characters callback counting the decoded bytes.
//
// Before timing, every decoder must give the same text of every input.
#include "markup/CharacterSets.h"
#include "markup/HtmlEntities.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <libxml/HTMLparser.h>
#include <unicode/ucnv.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <string>
#include <vector>

using namespace orvel;

namespace {

// One row of the decoding benchmarks: the same encoded bytes, with the name each decoder knows
// their encoding by. The two pointers are borrowed, not owned; inputs() passes string literals,
// which live as long as the program. An Input without pages means its source could not be read,
// and main registers nothing for it.
struct Input {
    std::string label;
    std::vector<QByteArray> pages;
    QString charset;         // as the pages declare it
    const char* icu;         // ICU's converter for it
    const char* iconv;       // glibc's name, or nullptr when glibc has none
    // Sum of the encoded page sizes, not of the decoded text, so the throughput of every decoder
    // is on one scale.
    qint64 bytes = 0;
};

// A file that can't be opened and an empty file give the same empty array, so callers test only
// for emptiness.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Initialised before main starts, while inputs() first reads it when main calls textsAgree.
const QString texts = QStringLiteral("/usr/share/gocode/src/golang.org/x/text/encoding/testdata/");

// The file's bytes go into the page as they are, with no conversion; only the ASCII wrapper is
// added around them. The one charset name serves as label, declaration and hint, so hint and
// declaration can't drift apart.
Input wrappedText(const char* file, const char* charset, const char* icu, const char* iconvName) {
    Input in{std::string(file) + " (" + charset + ")", {}, QString::fromLatin1(charset), icu, iconvName};
    const QByteArray body = fileBytes(texts + QLatin1StringView(file));
    // With no text there is no page and bytes stays 0; textsAgree then has nothing to compare for
    // this row.
    if (body.isEmpty()) return in;
    in.pages.push_back(QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
                       charset + "\"><title>t</title></head><body>\n" + body + "\n</body></html>");
    in.bytes = in.pages.back().size();
    return in;
}

// The manual's pages declaring another charset, written in it by markupData (what
// that charset can't hold becomes numeric references).
Input referencePages(const char* charset, const char* icu, const char* iconvName) {
    Input in{std::string("debian-reference (") + charset + ")", {}, QString::fromLatin1(charset), icu, iconvName};
    const QDir dir(QStringLiteral("/usr/share/debian-reference"));
    for (const QString& name : dir.entryList({QStringLiteral("*.en.html")}, QDir::Files, QDir::Name)) {
        QString page = QString::fromUtf8(fileBytes(dir.filePath(name)));
        // A page can name its charset in the XML declaration and in a meta tag, so both are
        // rewritten. This has to come before markupData, which gets no charset argument and goes
        // by what the page declares. For "utf-8" the replacement only changes the case of the
        // name.
        page.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"%1\"").arg(QLatin1StringView(charset)));
        page.replace(QStringLiteral("charset=UTF-8"), QStringLiteral("charset=") + QLatin1StringView(charset));
        in.pages.push_back(markupData(page));
        in.bytes += in.pages.back().size();
    }
    return in;
}

// Built once, on the first call, and never changed after. main hands the benchmarks pointers to
// the elements, which would dangle if the vector grew or were rebuilt.
const std::vector<Input>& inputs() {
    static const std::vector<Input> all = [] {
        std::vector<Input> v;
        v.push_back(wrappedText("candide-windows-1252.txt", "windows-1252", "windows-1252", "WINDOWS-1252"));
        v.push_back(wrappedText("candide-gb18030.txt", "gb18030", "GB18030", "GB18030"));
        v.push_back(wrappedText("rashomon-euc-jp.txt", "euc-jp", "EUC-JP", "EUC-JP"));
        v.push_back(wrappedText("rashomon-iso-2022-jp.txt", "iso-2022-jp", "ISO-2022-JP", "ISO-2022-JP"));
        // The declared name and the converters' names differ here: both peers are asked for code
        // page 932. A peer whose table maps a character of the text differently from ours would
        // make textsAgree stop the run.
        v.push_back(wrappedText("rashomon-shift-jis.txt", "shift_jis", "windows-932", "CP932"));
        v.push_back(wrappedText("sunzi-bingfa-gb-levels-1-and-2-hz-gb2312.txt", "hz-gb-2312", "HZ", nullptr));
        v.push_back(wrappedText("sunzi-bingfa-simplified-gbk.txt", "gbk", "GBK", "GBK"));
        v.push_back(wrappedText("sunzi-bingfa-traditional-big5.txt", "big5", "Big5", "BIG5"));
        v.push_back(wrappedText("unsu-joh-eun-nal-euc-kr.txt", "euc-kr", "EUC-KR", "EUC-KR"));
        v.push_back(referencePages("utf-8", "UTF-8", "UTF-8"));
        v.push_back(referencePages("windows-1252", "windows-1252", "WINDOWS-1252"));
        v.push_back(referencePages("shift_jis", "windows-932", "CP932"));
        return v;
    }();
    return all;
}

// ---- the same text --------------------------------------------------------------------------
QString icuText(const Input& in, const QByteArray& page) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(in.icu, &status);
    if (U_FAILURE(status)) return QString();
    // Room for two UTF-16 units per input byte and a little more: a page of 1000 bytes gets 2016
    // units. Were it too small, ICU would report an overflow, which counts as failure below.
    std::vector<UChar> out(static_cast<size_t>(page.size()) * 2 + 16);
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()), page.constData(),
                                         static_cast<int32_t>(page.size()), &status);
    ucnv_close(converter);
    // Failure gives a null string, which textsAgree reports as a difference. Success copies the
    // units, so the buffer may go. Malformed bytes are not a failure here: ICU by default writes a
    // substitute character for them.
    return U_FAILURE(status) ? QString() : QString(reinterpret_cast<const QChar*>(out.data()), length);
}

QString iconvText(const Input& in, const QByteArray& page) {
    // The byte order is named so that iconv writes no byte order mark, which would be an extra
    // first unit against the other two texts. It also has to be the machine's own order, since the
    // bytes are read as QChar below.
    iconv_t cd = iconv_open("UTF-16LE", in.iconv);
    if (cd == reinterpret_cast<iconv_t>(-1)) return QString();
    std::vector<char> out(static_cast<size_t>(page.size()) * 4 + 16);
    char* from = const_cast<char*>(page.constData());
    size_t fromLeft = static_cast<size_t>(page.size());
    char* to = out.data();
    size_t toLeft = out.size();
    const size_t done = iconv(cd, &from, &fromLeft, &to, &toLeft);
    iconv_close(cd);
    // Unlike ICU, iconv stops at a malformed sequence and returns -1, so one bad byte makes the
    // whole text null.
    if (done == static_cast<size_t>(-1)) return QString();
    // iconv returns a count of irreversible conversions, not a length, so the length comes from
    // how far it moved `to`: 6 bytes written are 3 units.
    return QString(reinterpret_cast<const QChar*>(out.data()), static_cast<qsizetype>((to - out.data()) / 2));
}

// Before timing: each page decoded by ours, by ICU and by iconv (where glibc has the
// encoding) gives the same text.
bool textsAgree() {
    for (const Input& in : inputs()) {
        for (const QByteArray& page : in.pages) {
            const QString ours = stringWithMarkupData(page, in.charset, TextEncodings::ISOLatin1, Url());
            const QString icu = icuText(in, page);
            // Without a glibc converter our own text stands in, so the iconv comparison holds by
            // itself and only ICU is a real check. iconv_open must not get the null name.
            const QString glibc = in.iconv ? iconvText(in, page) : ours;
            // The test for an empty text is needed because both helpers return a null string on
            // failure, and Qt compares null and empty strings as equal: three failures would
            // otherwise pass as agreement.
            if (ours.isEmpty() || ours != icu || ours != glibc) {
                std::fprintf(stderr, "%s: ours %lld units, ICU %lld, iconv %lld; they differ\n", in.label.c_str(),
                             static_cast<long long>(ours.size()), static_cast<long long>(icu.size()),
                             static_cast<long long>(glibc.size()));
                return false;
            }
        }
    }
    return true;
}

// ---- decoding ----------------------------------------------------------------------------
void Cascade_NameMatchesDeclaration(benchmark::State& state, const Input* in) {
    for (auto _ : state) {
        for (const QByteArray& page : in->pages) {
            benchmark::DoNotOptimize(stringWithMarkupData(page, in->charset, TextEncodings::ISOLatin1, Url()));
        }
    }
    state.SetBytesProcessed(state.iterations() * in->bytes);
}

// The same bytes as in Cascade_NameMatchesDeclaration but with no name given, so the gap between
// the two times is the price of having to learn the encoding from the page.
void Cascade_DeclarationOnly(benchmark::State& state, const Input* in) {
    for (auto _ : state) {
        for (const QByteArray& page : in->pages) {
            benchmark::DoNotOptimize(stringWithMarkupData(page, QString(), TextEncodings::ISOLatin1, Url()));
        }
    }
    state.SetBytesProcessed(state.iterations() * in->bytes);
}

void ICU_ucnv_toUChars(benchmark::State& state, const Input* in) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(in->icu, &status);
    if (U_FAILURE(status)) {
        state.SkipWithError("no ICU converter");
        return;
    }
    // Kept across pages and iterations, so once the largest page has been seen, resize allocates
    // nothing more.
    std::vector<UChar> out;
    for (auto _ : state) {
        for (const QByteArray& page : in->pages) {
            out.resize(static_cast<size_t>(page.size()) * 2 + 16);
            // ICU functions return at once when handed a failed status, so a failure left from one
            // page would make all later pages look free. The converter itself needs no reset, as
            // ucnv_toUChars does that first.
            status = U_ZERO_ERROR;
            benchmark::DoNotOptimize(ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                                   page.constData(), static_cast<int32_t>(page.size()), &status));
        }
    }
    ucnv_close(converter);
    state.SetBytesProcessed(state.iterations() * in->bytes);
}

void Glibc_iconv(benchmark::State& state, const Input* in) {
    iconv_t cd = iconv_open("UTF-16LE", in->iconv);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("no iconv converter");
        return;
    }
    std::vector<char> out;
    for (auto _ : state) {
        for (const QByteArray& page : in->pages) {
            out.resize(static_cast<size_t>(page.size()) * 4 + 16);
            // Returns the descriptor to its initial shift state. A stateful encoding such as
            // ISO-2022-JP could otherwise carry the state at the end of one page into the next.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // iconv advances both pointers and lowers both counts, so all four are set afresh for
            // each page. The cast only satisfies its signature; the input is not written.
            char* from = const_cast<char*>(page.constData());
            size_t fromLeft = static_cast<size_t>(page.size());
            char* to = out.data();
            size_t toLeft = out.size();
            benchmark::DoNotOptimize(iconv(cd, &from, &fromLeft, &to, &toLeft));
        }
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * in->bytes);
}

// ---- references ---------------------------------------------------------------------------
const QByteArray& referenceText() {
    static const QByteArray text = [] {
        QByteArray t;
        // Whole pieces are appended until the text reaches 1,048,576 bytes, so no reference is cut
        // at the end. The piece is pure ASCII, which makes its byte count and its UTF-16 unit
        // count equal.
        const char* piece = "caf&eacute; &lt;b&gt; &#233;&#x4E00; &amp; &nbsp;text &copy; &Auml;rger &#8364;5 "
                            "&quot;quoted&quot; &hellip; ";
        while (t.size() < (1 << 20)) t.append(piece);
        return t;
    }();
    return text;
}

void References_Ours(benchmark::State& state) {
    const QString text = QString::fromUtf8(referenceText());
    // The input's length is enough room, because each reference here decodes to fewer units than
    // it is written with: "&lt;" is four units and becomes one.
    std::vector<unichar> out(static_cast<size_t>(text.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            convertEntities2Characters(unitsOf(text), out.data(), 0, text.size(), true, false, false));
    }
    state.SetBytesProcessed(state.iterations() * referenceText().size());
}

// libxml2 may deliver one text in several calls, so lengths are added up. They are UTF-8 bytes:
// "&#233;" adds 2 and "&#x4E00;" adds 3.
void countCharacters(void* context, const xmlChar*, int length) { *static_cast<qint64*>(context) += length; }

void References_Libxml2SAX(benchmark::State& state) {
    const QByteArray document = "<html><body><p>" + referenceText() + "</p></body></html>";
    // All other callbacks stay null, so libxml2 reports nothing but text and its own tree-building
    // handlers don't run.
    htmlSAXHandler handler{};
    handler.characters = countCharacters;
    qint64 decoded = 0;
    for (auto _ : state) {
        decoded = 0;
        htmlDocPtr doc = htmlSAXParseDoc(reinterpret_cast<const xmlChar*>(document.constData()), "UTF-8", &handler,
                                         &decoded);
        if (doc) xmlFreeDoc(doc);
        benchmark::DoNotOptimize(decoded);
    }
    // Counts the text without the 33 bytes of wrapping tags, to match References_Ours.
    state.SetBytesProcessed(state.iterations() * referenceText().size());
}

// Ours and libxml2 give the same text of the references.
void collectCharacters(void* context, const xmlChar* characters, int length) {
    // Pieces are joined as bytes and decoded once at the end, so the result doesn't depend on
    // where libxml2 splits the text.
    static_cast<QByteArray*>(context)->append(reinterpret_cast<const char*>(characters), length);
}

bool referencesAgree() {
    const QString text = QString::fromUtf8(referenceText());
    std::vector<unichar> out(static_cast<size_t>(text.size()));
    // The return value is the number of units written, and only that part of the buffer is text.
    const qsizetype n = convertEntities2Characters(unitsOf(text), out.data(), 0, text.size(), true, false, false);
    const QString ours(reinterpret_cast<const QChar*>(out.data()), n);
    const QByteArray document = "<html><body><p>" + referenceText() + "</p></body></html>";
    htmlSAXHandler handler{};
    handler.characters = collectCharacters;
    QByteArray theirs;
    if (htmlDocPtr doc = htmlSAXParseDoc(reinterpret_cast<const xmlChar*>(document.constData()), "UTF-8", &handler,
                                         &theirs))
        xmlFreeDoc(doc);
    if (ours != QString::fromUtf8(theirs)) {
        // The two numbers are in different measures and may differ even for equal texts: an e with
        // acute accent is one unit but two bytes.
        std::fprintf(stderr, "the references' text differs: ours %lld units, libxml2 %lld bytes\n",
                     static_cast<long long>(ours.size()), static_cast<long long>(theirs.size()));
        return false;
    }
    return true;
}

}  // namespace

// These two register during static initialisation, before main, but run only if the checks there
// pass.
BENCHMARK(References_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(References_Libxml2SAX)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The checks also load and build all inputs, which keeps file reading and re-encoding out of
    // the timed runs. Any disagreement ends the program with status 1 before a single figure is
    // printed.
    if (!textsAgree() || !referencesAgree()) return 1;
    for (const Input& in : inputs()) {
        // A row whose files are not installed is left out without a message, so a short list of
        // results can mean absent packages.
        if (in.pages.empty()) continue;
        benchmark::RegisterBenchmark(("Cascade_NameMatchesDeclaration/" + in.label).c_str(),
                                     Cascade_NameMatchesDeclaration, &in)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("Cascade_DeclarationOnly/" + in.label).c_str(), Cascade_DeclarationOnly, &in)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("ICU_ucnv_toUChars/" + in.label).c_str(), ICU_ucnv_toUChars, &in)
            ->Unit(benchmark::kMicrosecond);
        // The only guard between a null name and iconv_open in Glibc_iconv, which doesn't test for
        // it.
        if (in.iconv) {
            benchmark::RegisterBenchmark(("Glibc_iconv/" + in.label).c_str(), Glibc_iconv, &in)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
