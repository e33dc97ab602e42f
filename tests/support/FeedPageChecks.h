// Reads a rendered feed page as a browser does (gumbo) and lists what a feed must
// not be able to put into it: active elements, foreign metas and style elements,
// event-handler attributes and links outside the allowed schemes. Shared by the feed
// tests and the feed fuzz target.
#pragma once

#include <gumbo.h>

#include <QByteArray>
#include <QString>

#include <cctype>
#include <string>
#include <vector>

namespace feed_checks {

inline std::string lowered(const char* text) {
    std::string s(text ? text : "");
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The scheme a browser reads: tabs, line breaks, controls and spaces do not count.
inline bool isAllowedLink(const char* value) {
    std::string scheme;
    for (const char* p = value; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F) continue;
        if (c == '/' || c == '?' || c == '#') return true;
        if (c == ':') {
            const std::string s = lowered(scheme.c_str());
            return s == "http" || s == "https" || s == "ftp" || s == "mailto";
        }
        scheme += static_cast<char>(c);
    }
    return true;
}

inline const char* attributeValue(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? a->value : nullptr;
}

struct Findings {
    std::vector<std::string> problems;
    std::string text;  // every text node, in order
    int styles = 0;
};

inline void visit(const GumboNode* node, Findings& f) {
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
        f.text += node->v.text.text;
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboElement& e = node->v.element;
    const std::string tag = e.tag == GUMBO_TAG_UNKNOWN ? "?" : gumbo_normalized_tagname(e.tag);
    for (const char* banned : {"script", "iframe", "object", "embed", "form", "base", "frame", "frameset", "applet"}) {
        if (tag == banned) f.problems.push_back("element " + tag);
    }
    if (e.tag == GUMBO_TAG_META) {
        const std::string equiv = lowered(attributeValue(e, "http-equiv"));
        const std::string name = lowered(attributeValue(e, "name"));
        if (equiv != "content-type" && name != "author") f.problems.push_back("meta element");
        if (equiv == "content-type" && lowered(attributeValue(e, "content")) != "text/html; charset=utf-8")
            f.problems.push_back("meta content type changed");
    }
    if (e.tag == GUMBO_TAG_STYLE) ++f.styles;
    const bool styleSheetLink = e.tag == GUMBO_TAG_LINK && lowered(attributeValue(e, "rel")) == "stylesheet";
    for (unsigned i = 0; i < e.attributes.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
        const std::string name = lowered(a->name);
        if (name.rfind("on", 0) == 0) f.problems.push_back("attribute " + name + " on " + tag);
        if ((name == "href" || name == "src" || name == "action" || name == "formaction" || name == "data") &&
            !styleSheetLink && !isAllowedLink(a->value))
            f.problems.push_back("link " + std::string(a->value) + " on " + tag);
    }
    if (e.tag == GUMBO_TAG_LINK && !styleSheetLink) f.problems.push_back("link element");
    for (unsigned i = 0; i < e.children.length; ++i) visit(static_cast<const GumboNode*>(e.children.data[i]), f);
}

// `styles`: how many style elements the page may hold (its inline sheet).
inline Findings check(const QString& page, int styles = 0) {
    const QByteArray utf8 = page.toUtf8();
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), utf8.size());
    Findings f;
    visit(out->root, f);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    if (f.styles > styles) f.problems.push_back("style element");
    return f;
}

}  // namespace feed_checks
