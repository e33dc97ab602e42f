// Our markup tokenizer beside libxml2's HTML SAX parser and gumbo, on the same
// input in the same run, each doing the same work: count the start tags and read
// every href value. Throughput is counted over the input's UTF-8 bytes; our
// scan runs on text already decoded to UTF-16 and, separately, with the decoding.
// Beside them, our link list (htmlLinksBaseURL): the links of A and AREA tags,
// cleaned and de-duplicated, which does more than the peers' href collection.
//
// Inputs: the HTML pages of Debian's reference manual (debian-reference-en) and
// adversarial pages of about 1 MB (unclosed script openers, remark chains inside
// scripts, unclosed quotes), each unclosed one beside its closed form. Before timing,
// ours and libxml2 must find the same start tags and href values on the manual's pages
// and on the closed forms: those rows compare like for like. On the unclosed forms the
// two read different things (libxml2 takes all after the first unclosed "<script>" as
// its text, and an unclosed quote up to the next quote), and gumbo builds the whole
// document tree and walks it (its element count on the manual's pages is not ours):
// each row's label says what that side does there, and "other work" where it is not
// what ours does.
#include "markup/HtmlEntities.h"
#include "markup/LinkLists.h"
#include "markup/MarkupTokenizer.h"
#include "markup/TagAttributes.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orvel;

namespace {

struct Input {
    std::vector<QByteArray> pages;  // UTF-8
    std::vector<QString> decoded;
    qint64 bytes = 0;
};

Input makeInput(std::vector<QByteArray> pages) {
    Input in;
    for (QByteArray& p : pages) {
        in.bytes += p.size();
        in.decoded.push_back(QString::fromUtf8(p));
        in.pages.push_back(std::move(p));
    }
    return in;
}

const Input& referencePages() {
    static const Input input = [] {
        std::vector<QByteArray> pages;
        const QDir dir(QStringLiteral("/usr/share/debian-reference"));
        for (const QString& name : dir.entryList({QStringLiteral("*.en.html")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly)) pages.push_back(f.readAll());
        }
        return makeInput(std::move(pages));
    }();
    return input;
}

Input repeated(const char* piece, const char* opening = "") {
    QByteArray page(opening);
    while (page.size() < (1 << 20)) page.append(piece);
    return makeInput({page});
}
const Input& scriptOpeners() {
    static const Input input = repeated("<script>");
    return input;
}
const Input& remarkChains() {
    static const Input input = repeated("<script><!-</script>");
    return input;
}
const Input& openQuotes() {
    static const Input input = repeated("<p><a href='x>y");
    return input;
}
// The closed forms, which both read the same way. The page opens its body itself so
// that libxml2 adds no elements of its own.
const Input& closedScripts() {
    static const Input input = repeated("<script></script>", "<html><body>");
    return input;
}
const Input& closedQuotes() {
    static const Input input = repeated("<p><a href='x'>y</a>", "<html><body>");
    return input;
}

struct Counts {
    qint64 startTags = 0;
    qint64 hrefBytes = 0;
    qint64 links = 0;
};

// ---- ours ------------------------------------------------------------------------------
bool isAsciiLetter(unichar u) { return (u | 0x20) >= u'a' && (u | 0x20) <= u'z'; }

// `startTag(units, href)` for every start tag, with the range of its HREF value.
template <typename StartTag>
void forEachStartTag(const QString& page, StartTag startTag) {
    tokenizeMarkup(page, false,
                   [&](unichar* s, qsizetype, qsizetype, qsizetype tagLocation, qsizetype tagLength, qsizetype,
                       XmlTokenKind kind) {
                       if (kind == XmlTokenTag && isAsciiLetter(s[tagLocation + 1]))
                           startTag(s, rangeOfAttributeOfTagCharacters(s, Range{tagLocation, tagLength}, "HREF"));
                       return false;
                   });
}

void scanOurs(const QString& page, Counts& counts) {
    forEachStartTag(page, [&](const unichar*, Range href) {
        ++counts.startTags;
        if (href.found()) counts.hrefBytes += href.length;
    });
}

bool countingHandler(const QString&, unichar* s, qsizetype, qsizetype, qsizetype tagLocation, qsizetype tagLength,
                     qsizetype, XmlTokenKind kind, void* context) {
    auto* counts = static_cast<Counts*>(context);
    if (kind == XmlTokenTag && isAsciiLetter(s[tagLocation + 1])) {
        ++counts->startTags;
        const Range href = rangeOfAttributeOfTagCharacters(s, Range{tagLocation, tagLength}, "HREF");
        if (href.found()) counts->hrefBytes += href.length;
    }
    return false;
}

// ---- libxml2 -------------------------------------------------------------------------------
void libxmlStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto* counts = static_cast<Counts*>(static_cast<htmlParserCtxtPtr>(context)->_private);
    ++counts->startTags;
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        if (a[1] && xmlStrcasecmp(a[0], BAD_CAST "href") == 0) counts->hrefBytes += xmlStrlen(a[1]);
    }
}

void libxmlSilence(void*, const char*, ...) {}

// Parses the page with `startElement` called for each element, `record` in the context's _private.
void parseLibxml(const QByteArray& page, startElementSAXFunc startElement, void* record) {
    htmlParserCtxtPtr ctxt = htmlCreateMemoryParserCtxt(page.constData(), static_cast<int>(page.size()));
    if (!ctxt) return;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = startElement;
    sax.warning = libxmlSilence;
    sax.error = libxmlSilence;
    sax.initialized = 1;
    // The context keeps its own handler copy; the record is reached through _private.
    std::memcpy(ctxt->sax, &sax, sizeof sax);
    ctxt->_private = record;
    ctxt->userData = ctxt;
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOBLANKS);
    htmlParseDocument(ctxt);
    htmlFreeParserCtxt(ctxt);
}

void scanLibxml(const QByteArray& page, Counts& counts) { parseLibxml(page, libxmlStart, &counts); }

// ---- gumbo ------------------------------------------------------------------------------------
void gumboWalk(const GumboNode* node, Counts& counts) {
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) return;
    const GumboElement& element = node->v.element;
    if (element.original_tag.length > 0) ++counts.startTags;  // implied elements have no tag of their own
    if (const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href"))
        counts.hrefBytes += static_cast<qint64>(std::strlen(href->value));
    for (unsigned i = 0; i < element.children.length; ++i)
        gumboWalk(static_cast<const GumboNode*>(element.children.data[i]), counts);
}

void scanGumbo(const QByteArray& page, Counts& counts) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), static_cast<size_t>(page.size()));
    gumboWalk(output->root, counts);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// ---- the same tags and links -------------------------------------------------------------------
// On the manual's pages ours and libxml2 must see the same start tags and the same href
// values (ours decoded by our reference decoder; libxml2 hands them over decoded). The
// adversarial pages are read differently on purpose: libxml2 takes everything after
// the first unclosed "<script>" as its text, while our tokenizer makes each unclosed
// opener a tag of its own, so there ours must give one tag per opener.
struct Hrefs {
    qint64 startTags = 0;
    QStringList values;
};

Hrefs oursHrefs(const QString& page) {
    Hrefs h;
    forEachStartTag(page, [&](const unichar* s, Range href) {
        ++h.startTags;
        if (href.found())
            h.values.append(stringByConvertingEntitiesToCharacters(
                QString(reinterpret_cast<const QChar*>(s + href.location), href.length)));
    });
    return h;
}

void libxmlCollect(void* context, const xmlChar* name, const xmlChar** attributes) {
    auto* h = static_cast<Hrefs*>(static_cast<htmlParserCtxtPtr>(context)->_private);
    ++h->startTags;
    for (const xmlChar** a = attributes; a && a[0]; a += 2) {
        if (a[1] && xmlStrcasecmp(a[0], BAD_CAST "href") == 0)
            h->values.append(QString::fromUtf8(reinterpret_cast<const char*>(a[1])));
    }
    Q_UNUSED(name);
}

Hrefs libxmlHrefs(const QByteArray& page) {
    Hrefs h;
    parseLibxml(page, libxmlCollect, &h);
    return h;
}

bool readingsAgree(const char* name, const Input& pages) {
    for (std::size_t k = 0; k < pages.pages.size(); ++k) {
        const Hrefs ours = oursHrefs(pages.decoded[k]), theirs = libxmlHrefs(pages.pages[k]);
        if (ours.startTags != theirs.startTags || ours.values != theirs.values) {
            std::fprintf(stderr, "%s_Libxml2HtmlSax, page %zu: ours %lld start tags and %lld hrefs, libxml2 %lld and %lld\n", name, k,
                         static_cast<long long>(ours.startTags), static_cast<long long>(ours.values.size()),
                         static_cast<long long>(theirs.startTags), static_cast<long long>(theirs.values.size()));
            for (qsizetype i = 0; i < std::min(ours.values.size(), theirs.values.size()); ++i) {
                if (ours.values[i] != theirs.values[i]) {
                    std::fprintf(stderr, "  first differing href: %s / %s\n", qPrintable(ours.values[i]),
                                 qPrintable(theirs.values[i]));
                    break;
                }
            }
            return false;
        }
    }
    return true;
}

bool readingsAgree() {
    if (!readingsAgree("ReferencePages", referencePages()) || !readingsAgree("ClosedScripts", closedScripts()) ||
        !readingsAgree("ClosedQuotes", closedQuotes()))
        return false;
    const qint64 openers = scriptOpeners().bytes / qint64(std::strlen("<script>"));
    if (oursHrefs(scriptOpeners().decoded[0]).startTags != openers) {
        std::fprintf(stderr, "ours does not make each unclosed script opener a tag\n");
        return false;
    }
    return true;
}

// ---- the runs -------------------------------------------------------------------------------------
enum class Peer { Ours, OursDecoding, OursFunctionPointer, OursLinkList, Libxml2, Gumbo };

void run(benchmark::State& state, const Input& (*input)(), Peer peer, const char* label) {
    const Input& in = input();
    state.SetLabel(label);
    if (in.pages.empty()) {
        state.SkipWithError("no input pages (install debian-reference-en)");
        return;
    }
    Counts counts;
    for (auto _ : state) {
        counts = Counts{};
        for (std::size_t k = 0; k < in.pages.size(); ++k) {
            switch (peer) {
            case Peer::Ours:
                scanOurs(in.decoded[k], counts);
                break;
            case Peer::OursDecoding:
                scanOurs(QString::fromUtf8(in.pages[k]), counts);
                break;
            case Peer::OursFunctionPointer:
                GetTagsOfString(in.decoded[k], countingHandler, &counts, false);
                break;
            case Peer::OursLinkList:
                counts.links += htmlLinksBaseURL(in.decoded[k], nullptr).size();
                break;
            case Peer::Libxml2:
                scanLibxml(in.pages[k], counts);
                break;
            case Peer::Gumbo:
                scanGumbo(in.pages[k], counts);
                break;
            }
        }
        benchmark::DoNotOptimize(counts);
    }
    state.SetBytesProcessed(state.iterations() * in.bytes);
    state.counters["startTags"] = static_cast<double>(counts.startTags);
    state.counters["hrefBytes"] = static_cast<double>(counts.hrefBytes);
    if (peer == Peer::OursLinkList) state.counters["links"] = static_cast<double>(counts.links);
}

// What each side does on each input; "other work" where it is not what ours does.
struct Reading {
    const char* name;
    const Input& (*input)();
    const char* ours;
    const char* libxml2;
    const char* gumbo;
};

void registerAll() {
    const char* tree = "other work: builds the whole tree, then walks it";
    const Reading inputs[] = {
        {"ReferencePages", referencePages, "tags and hrefs as libxml2's", "like for like: the same tags and hrefs",
         tree},
        {"ScriptOpeners", scriptOpeners, "a tag per unclosed <script>",
         "other work: all after the first <script> is its text", tree},
        {"ClosedScripts", closedScripts, "a tag per <script></script>", "like for like: the same tags", tree},
        {"RemarkChains", remarkChains, "a tag per <script>", "the same tags, and the implied html and body", tree},
        {"OpenQuotes", openQuotes, "an unclosed quote ends at the tag's >",
         "other work: an unclosed quote runs to the next quote", tree},
        {"ClosedQuotes", closedQuotes, "a tag and href per <a href='x'>", "like for like: the same tags and hrefs",
         tree}};
    struct {
        const char* name;
        Peer peer;
    } peers[] = {{"Ours", Peer::Ours},
                 {"OursWithDecoding", Peer::OursDecoding},
                 {"OursFunctionPointer", Peer::OursFunctionPointer},
                 {"OursLinkList", Peer::OursLinkList},
                 {"Libxml2HtmlSax", Peer::Libxml2},
                 {"GumboTreeAndWalk", Peer::Gumbo}};
    for (const Reading& i : inputs) {
        for (const auto& p : peers) {
            const std::string name = std::string(i.name) + "_" + p.name;
            const char* label = p.peer == Peer::Libxml2 ? i.libxml2
                                : p.peer == Peer::Gumbo ? i.gumbo
                                : p.peer == Peer::OursLinkList ? "more work: A and AREA links, cleaned, unique"
                                                               : i.ours;
            benchmark::RegisterBenchmark(name.c_str(), run, i.input, p.peer, label)->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    xmlInitParser();
    if (!readingsAgree()) return 1;
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
