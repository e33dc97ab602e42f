// Reading a feed of 10,000 RSS items and one of 10,000 Atom entries: getItemsOfFeed
// beside Qt's QXmlStreamReader and libxml2's xmlTextReader, each pulling the same
// fields of every item (title, link, description, date) into strings. The fields all
// three read are checked to be the same before timing. libxml2's reader is the faster
// peer.
#include "markup/FeedReading.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

using namespace orvel;

namespace {

// Both feeds hold this many items, and fieldsAgree requires exactly this count from our reader, so
// readers that agreed on too few items would still fail the check.
constexpr int ItemCount = 10000;

// The single arg() call fills every %1, so item 7 has 7 in its title, link, description and guid.
// The escaped ampersands and tags make each reader decode entities: item 7's title must come out
// as "Item 7 & more".
QString rssFeed() {
    QString s = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>Bench</title>\n"_qs;
    for (int i = 0; i < ItemCount; ++i) {
        s += QStringLiteral("<item><title>Item %1 &amp; more</title><link>http://example.org/a/%1?x=1&amp;y=2</link>"
                            "<description>&lt;p&gt;Text of item %1, with a &lt;b&gt;bold&lt;/b&gt; word and some "
                            "more words to read.&lt;/p&gt;</description><pubDate>Tue, 10 Jun 2003 04:00:00 GMT"
                            "</pubDate><guid>id-%1</guid></item>\n")
                 .arg(i);
    }
    return s + u"</channel></rss>\n"_qs;
}

// Each entry puts its rel="self" link before the plain one, so a reader that simply took the first
// link would return the s/ address instead of the a/ one and fail the comparison.
QString atomFeed() {
    QString s = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">"
                "<title>Bench</title>\n"_qs;
    for (int i = 0; i < ItemCount; ++i) {
        s += QStringLiteral("<entry><title>Entry %1 &amp; more</title><link rel=\"self\" href=\"http://example.org/s/%1\"/>"
                            "<link href=\"http://example.org/a/%1\"/><id>id-%1</id>"
                            "<updated>2003-12-13T18:30:02Z</updated><summary>Text of entry %1, with some more "
                            "words to read &amp; a reference.</summary></entry>\n")
                 .arg(i);
    }
    return s + u"</feed>\n"_qs;
}

// The first call builds both texts, whichever is asked for. Callers fetch the text before their
// timing loop, so building it is never timed.
const QString& feed(bool atom) {
    static const QString rss = rssFeed();
    static const QString atomText = atomFeed();
    return atom ? atomText : rss;
}

const QByteArray& feedBytes(bool atom) {
    static const QByteArray rss = feed(false).toUtf8();
    static const QByteArray atomBytes = feed(true).toUtf8();
    return atom ? atomBytes : rss;
}

// readOurs fills this by position, and all four members are QStrings, so reordering them would
// swap fields without a compile error.
struct Fields {
    QString title, link, description, date;
};

// Used only by the check: the timed row calls getItemsOfFeed directly, so this copying out of the
// maps is not measured.
std::vector<Fields> readOurs(const QString& text) {
    std::vector<Fields> items;
    for (const QVariant& v : getItemsOfFeed(text)) {
        const QVariantMap item = v.toMap();
        items.push_back({item.value(QStringLiteral("title")).toString(), item.value(QStringLiteral("link")).toString(),
                         item.value(QStringLiteral("description")).toString(),
                         item.value(QStringLiteral("date")).toString()});
    }
    return items;
}

// Pulls tokens and reacts only to start elements; readElementText consumes the text up to the
// closing tag. The name is a view into the reader, so it must not be used once the reader has
// moved on.
std::vector<Fields> readQt(const QString& text, bool atom) {
    std::vector<Fields> items;
    QXmlStreamReader r(text);
    Fields* current = nullptr;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        const QStringView name = r.name();
        if (name == u"item" || name == u"entry") {
            // Growing the vector may move its elements, but current is replaced in the same step,
            // so no stale pointer is used.
            current = &items.emplace_back();
        } else if (current) {
            // Until the first item current is null, which keeps the feed's own title out. It is
            // not cleared when an item closes, so feed-level fields must stand before the items,
            // as they do here.
            if (name == u"title") current->title = r.readElementText();
            else if (name == u"description" || name == u"summary") current->description = r.readElementText();
            else if (name == u"pubDate" || name == u"updated") current->date = r.readElementText();
            else if (name == u"link") {
                // RSS carries the link as text, Atom in an attribute. A missing rel compares
                // unequal to "self", and the null test lets the first accepted link win.
                if (!atom) current->link = r.readElementText();
                else if (current->link.isNull() && r.attributes().value(QLatin1StringView("rel")) != u"self")
                    current->link = r.attributes().value(QLatin1StringView("href")).toString();
            }
        }
    }
    return items;
}

// Copies the text, so the caller may free or reuse libxml2's buffer afterwards; null gives a null
// string.
QString xmlText(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

// Works as a small state machine: a start element chooses the field that target points to, text
// and CDATA nodes are appended to it, and an end element clears it.
std::vector<Fields> readLibxml2(const QByteArray& bytes, bool atom) {
    std::vector<Fields> items;
    xmlTextReaderPtr r = xmlReaderForMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, "utf-8", 0);
    Fields* current = nullptr;
    QString* target = nullptr;
    // 1 means a node was read; both the end of the input and a parse error end the loop, leaving
    // the items read so far.
    while (xmlTextReaderRead(r) == 1) {
        const int type = xmlTextReaderNodeType(r);
        if (type == XML_READER_TYPE_ELEMENT) {
            const char* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(r));
            // An element that matches no name below, such as guid, leaves this null, so its text
            // is dropped.
            target = nullptr;
            if (!std::strcmp(name, "item") || !std::strcmp(name, "entry")) {
                current = &items.emplace_back();
            } else if (current) {
                if (!std::strcmp(name, "title")) target = &current->title;
                else if (!std::strcmp(name, "description") || !std::strcmp(name, "summary"))
                    target = &current->description;
                else if (!std::strcmp(name, "pubDate") || !std::strcmp(name, "updated")) target = &current->date;
                else if (!std::strcmp(name, "link")) {
                    if (!atom) {
                        target = &current->link;
                    } else if (current->link.isNull()) {
                        // Unlike the name above, which the reader owns, an attribute value is a
                        // copy the caller must free. It is compared before it is freed, and is
                        // null when the link has no rel.
                        xmlChar* rel = xmlTextReaderGetAttribute(r, BAD_CAST "rel");
                        const bool self = rel && !std::strcmp(reinterpret_cast<char*>(rel), "self");
                        xmlFree(rel);
                        if (!self) {
                            xmlChar* href = xmlTextReaderGetAttribute(r, BAD_CAST "href");
                            current->link = xmlText(href);
                            xmlFree(href);
                        }
                    }
                }
            }
        } else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && target) {
            *target += xmlText(xmlTextReaderConstValue(r));
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            target = nullptr;
        }
    }
    xmlFreeTextReader(r);
    return items;
}

// QString treats null and empty as equal, so a field one reader leaves null and another leaves
// empty still agrees.
bool operator==(const Fields& a, const Fields& b) {
    return a.title == b.title && a.link == b.link && a.description == b.description && a.date == b.date;
}

// Before timing: every peer must read the same fields from both feeds.
bool fieldsAgree() {
    for (const bool atom : {false, true}) {
        const std::vector<Fields> ours = readOurs(feed(atom));
        const std::vector<Fields> qt = readQt(feed(atom), atom), libxml2 = readLibxml2(feedBytes(atom), atom);
        for (const auto& [peer, theirs] : {std::pair{"QXmlStreamReader", &qt}, std::pair{"libxml2", &libxml2}}) {
            // The count is tested apart from the contents because two empty results would
            // otherwise pass as equal.
            if (ours.size() != ItemCount || ours != *theirs) {
                std::fprintf(stderr, "%s: %zu items, %s %zu; they differ\n", atom ? "Atom" : "RSS", ours.size(), peer,
                             theirs->size());
                return false;
            }
        }
    }
    return true;
}

void BM_GetItemsOfFeed(benchmark::State& state) {
    const QString& text = feed(state.range(0) != 0);
    for (auto _ : state) {
        const QVariantList items = getItemsOfFeed(text);
        benchmark::DoNotOptimize(items.size());
    }
    // QString holds two bytes per character, while the libxml2 row counts UTF-8 bytes. For these
    // ASCII feeds the same speed shows as twice the byte rate here, so compare the rows by time.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void BM_QXmlStreamReader(benchmark::State& state) {
    const bool atom = state.range(0) != 0;
    const QString& text = feed(atom);
    // The vector is destroyed within the iteration, so freeing the strings is timed, as it is in
    // the other rows.
    for (auto _ : state) benchmark::DoNotOptimize(readQt(text, atom).size());
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The UTF-8 bytes are prepared before the loop, but converting each field to a QString is part of
// the timed work.
void BM_LibXml2TextReader(benchmark::State& state) {
    const bool atom = state.range(0) != 0;
    const QByteArray& bytes = feedBytes(atom);
    for (auto _ : state) benchmark::DoNotOptimize(readLibxml2(bytes, atom).size());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

}  // namespace

// Argument 0: RSS items; 1: Atom entries.
BENCHMARK(BM_GetItemsOfFeed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXmlStreamReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibXml2TextReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The check runs before the flags are parsed, so it covers both feeds and all readers whichever
// rows are selected.
int main(int argc, char** argv) {
    if (!fieldsAgree()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
