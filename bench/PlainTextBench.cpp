// HTML to plain text beside libxml2 and gumbo, in the same run: each reads the page
// and collects the text of its body. libxml2 parses the page into a tree
// (htmlReadMemory) and takes the body's text content; gumbo parses it into a tree and
// a walk collects the text nodes. Throughput is counted over the input's UTF-8 bytes;
// ours runs on text already decoded to UTF-16 and, separately, with the decoding.
//
// On the pages of Debian's reference manual (debian-reference-en) the work is not the
// same: ours lays the text out (white space collapsed, blocks on lines of their own),
// so it writes about half of what the peers copy out of their trees as written; the
// rows' labels say so. The like-for-like rows are the made-up page of 1 MiB and of
// 24 MiB, whose words ours, libxml2 and gumbo must agree on before timing: there the
// time per byte should not grow with the page either.
//
// Run with --dump FILE to print our text of one page (UTF-8) instead; the script
// compare-plain-text-w3m uses it.
#include "markup/PlainText.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace orvel;

namespace {

struct Input {
    std::vector<QByteArray> pages;  // UTF-8
    std::vector<QString> decoded;
    qint64 bytes = 0;
};

const Input& referencePages() {
    static const Input input = [] {
        Input in;
        const QDir dir(QStringLiteral("/usr/share/debian-reference"));
        for (const QString& name : dir.entryList({QStringLiteral("*.en.html")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) continue;
            QByteArray page = f.readAll();
            in.bytes += page.size();
            in.decoded.push_back(QString::fromUtf8(page));
            in.pages.push_back(std::move(page));
        }
        return in;
    }();
    return input;
}

// ---- ours ---------------------------------------------------------------------------------
qint64 ours(const QString& page) { return stringByConvertingHtml2PlainText(page).size(); }

// The same handler through the tokenizer's function-pointer contract instead of inlined.
bool forwarding(const QString& string, unichar* characters, qsizetype nameLocation, qsizetype nameLength,
                qsizetype tagLocation, qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind, void* context) {
    return PlainTextHandler(string, characters, nameLocation, nameLength, tagLocation, tagLength, textLocation, kind,
                            context);
}
qint64 oursFunctionPointer(const QString& page) {
    return _convertHtml2PlainTextUsingHandler(page, forwarding, true, true, false, false, false, false, nullptr, false,
                                              true)
        .size();
}

// ---- libxml2 ----------------------------------------------------------------------------------
const xmlNode* findBody(const xmlNode* node) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (xmlStrcasecmp(node->name, BAD_CAST "body") == 0) return node;
        if (const xmlNode* inner = findBody(node->children)) return inner;
    }
    return nullptr;
}

qint64 libxml2(const QByteArray& page) {
    htmlDocPtr doc = htmlReadMemory(page.constData(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (!doc) return 0;
    qint64 bytes = 0;
    if (const xmlNode* body = findBody(xmlDocGetRootElement(doc))) {
        xmlChar* text = xmlNodeGetContent(body);
        bytes = xmlStrlen(text);
        xmlFree(text);
    }
    xmlFreeDoc(doc);
    return bytes;
}

// ---- gumbo --------------------------------------------------------------------------------------
void collectText(const GumboNode* node, std::string& text) {
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
        text += node->v.text.text;
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        for (unsigned i = 0; i < node->v.element.children.length; ++i)
            collectText(static_cast<const GumboNode*>(node->v.element.children.data[i]), text);
        return;
    default:
        return;
    }
}

const GumboNode* gumboBody(const GumboNode* root) {
    for (unsigned i = 0; i < root->v.element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(root->v.element.children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) return child;
    }
    return nullptr;
}

std::string gumboBodyText(const QByteArray& page) {
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), static_cast<size_t>(page.size()));
    std::string text;
    if (const GumboNode* body = gumboBody(output->root)) collectText(body, text);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return text;
}
qint64 gumbo(const QByteArray& page) { return static_cast<qint64>(gumboBodyText(page).size()); }

// ---- one big page -------------------------------------------------------------------------------
// A page of `bytes` UTF-8 bytes in one body: headings, paragraphs with inline markup,
// links and references, lists and tables, white space between blocks. Ours, libxml2
// and gumbo must give the same words of it.
const QByteArray& bigPage(qint64 bytes) {
    static std::map<qint64, QByteArray> pages;
    QByteArray& page = pages[bytes];
    if (page.isEmpty()) {
        page = "<html><body>\n";
        for (int n = 0; page.size() < bytes; ++n) {
            page += QStringLiteral("<h2>Section %1</h2>\n<p>Words of section %1, with <b>bold</b> and <i>slanted</i> "
                                   "text, a <a href=\"http://example.org/%1?a=1&amp;b=2\">link to %1</a> &amp; "
                                   "references &lt;here&gt; in a caf&eacute; &#8364;%1.</p>\n"
                                   "<ul>\n<li>first item %1</li>\n<li>second item</li>\n</ul>\n"
                                   "<table>\n<tr> <td>cell %1</td> <td>next cell</td> </tr>\n</table>\n")
                        .arg(n)
                        .toUtf8();
        }
        page += "</body></html>\n";
    }
    return page;
}

// The page's words, ours and each peer's, must be the same.
QStringList words(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QString libxml2BodyText(const QByteArray& page) {
    htmlDocPtr doc = htmlReadMemory(page.constData(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    QString text;
    if (!doc) return text;
    if (const xmlNode* body = findBody(xmlDocGetRootElement(doc))) {
        xmlChar* content = xmlNodeGetContent(body);
        text = QString::fromUtf8(reinterpret_cast<const char*>(content));
        xmlFree(content);
    }
    xmlFreeDoc(doc);
    return text;
}

bool bigPageWordsAgree() {
    const QByteArray& page = bigPage(1 << 20);
    const QStringList ours = words(stringByConvertingHtml2PlainText(QString::fromUtf8(page)));
    const std::pair<const char*, QStringList> peers[] = {
        {"BigPage_Libxml2TreeText", words(libxml2BodyText(page))},
        {"BigPage_GumboTreeText", words(QString::fromStdString(gumboBodyText(page)))}};
    for (const auto& [row, theirs] : peers) {
        if (ours != theirs || ours.size() < 1000) {
            std::fprintf(stderr, "%s: the big page's words differ: ours %lld, the peer %lld\n", row,
                         static_cast<long long>(ours.size()), static_cast<long long>(theirs.size()));
            for (qsizetype i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
                if (ours[i] != theirs[i]) {
                    std::fprintf(stderr, "  word %lld: %s / %s\n", static_cast<long long>(i), qPrintable(ours[i]),
                                 qPrintable(theirs[i]));
                    break;
                }
            }
            return false;
        }
    }
    return true;
}

// ---- the runs -------------------------------------------------------------------------------------
enum class Peer { Ours, OursDecoding, OursFunctionPointer, Libxml2, Gumbo };

// Per byte, a page of 1 MiB and one over 16 MiB should cost the same.
void runBigPage(benchmark::State& state, Peer peer) {
    const QByteArray& bytes = bigPage(state.range(0));
    const QString page = peer == Peer::Ours ? QString::fromUtf8(bytes) : QString();
    qint64 written = 0;
    for (auto _ : state) {
        written = peer == Peer::Libxml2 ? libxml2(bytes) : peer == Peer::Gumbo ? gumbo(bytes) : ours(page);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.counters["textWritten"] = static_cast<double>(written);
    state.SetLabel("like for like: the same words");
}


void run(benchmark::State& state, Peer peer, const char* label) {
    const Input& in = referencePages();
    state.SetLabel(label);
    if (in.pages.empty()) {
        state.SkipWithError("no input pages (install debian-reference-en)");
        return;
    }
    qint64 written = 0;
    for (auto _ : state) {
        written = 0;
        for (std::size_t k = 0; k < in.pages.size(); ++k) {
            switch (peer) {
            case Peer::Ours: written += ours(in.decoded[k]); break;
            case Peer::OursDecoding: written += ours(QString::fromUtf8(in.pages[k])); break;
            case Peer::OursFunctionPointer: written += oursFunctionPointer(in.decoded[k]); break;
            case Peer::Libxml2: written += libxml2(in.pages[k]); break;
            case Peer::Gumbo: written += gumbo(in.pages[k]); break;
            }
        }
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(state.iterations() * in.bytes);
    // UTF-16 units for ours, UTF-8 bytes for the peers.
    state.counters["textWritten"] = static_cast<double>(written);
}

int dump(const char* path) {
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    const QByteArray text = stringByConvertingHtml2PlainText(QString::fromUtf8(f.readAll())).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
    xmlInitParser();
    const char* laidOut = "lays the text out; textWritten in UTF-16 units";
    const char* asWritten = "other work: the body's text as written, not laid out; textWritten in UTF-8 bytes";
    const struct {
        const char* name;
        Peer peer;
        const char* label;
    } peers[] = {{"ReferencePages_Ours", Peer::Ours, laidOut},
                 {"ReferencePages_OursWithDecoding", Peer::OursDecoding, laidOut},
                 {"ReferencePages_OursFunctionPointer", Peer::OursFunctionPointer, laidOut},
                 {"ReferencePages_Libxml2TreeText", Peer::Libxml2, asWritten},
                 {"ReferencePages_GumboTreeText", Peer::Gumbo, asWritten}};
    for (const auto& p : peers)
        benchmark::RegisterBenchmark(p.name, run, p.peer, p.label)->Unit(benchmark::kMillisecond);
    if (!bigPageWordsAgree()) return 1;
    const struct {
        const char* name;
        Peer peer;
    } bigPagePeers[] = {{"BigPage_Ours", Peer::Ours},
                        {"BigPage_Libxml2TreeText", Peer::Libxml2},
                        {"BigPage_GumboTreeText", Peer::Gumbo}};
    for (const auto& p : bigPagePeers) {
        benchmark::RegisterBenchmark(p.name, runBigPage, p.peer)
            ->Arg(1 << 20)
            ->Arg(24 << 20)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
