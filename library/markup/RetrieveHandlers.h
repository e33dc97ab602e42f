// Values a program wants from a page's head without rendering it: title, base and
// canonical links, shortcut icon, date, META contents, and the links of images,
// embedded objects, style sheets and scripts; plus writing a BASE tag into a page.
// One tag handler per value. Single-value handlers stop at their first hit, and
// those that look only in the head stop at the BODY tag. Values come back as they
// stand in the page unless an operation says otherwise.
#pragma once

#include "markup/MarkupTokenizer.h"
#include "platform/Foundation.h"
#include "platform/Url.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvel {

struct MetaAttributeContext {
    const char* attributeName = nullptr;  // "NAME" or "HTTP-EQUIV"
    QString value;                        // compared with that attribute, ignoring case
    QString alias;                        // a second accepted value, or null
    QString content;                      // the result: contents joined by " ", or null
};

struct KeywordsDescriptionTitleContext {
    QString keywords, dcKeywords, description, dcDescription, title, dcTitle, indexTitle;
};

struct SetBaseURLContext {
    Range baseTag = NotFoundRange;
    qsizetype headEnd = NotFound;
};

// The handlers; each context is named above or is the value variable itself (a
// QString, a Url, a QVariantMap of lower-cased NAME to content, a QSet<QString>).
using RetrieveHandlerFunction = bool(const QString& string, unichar* characters, qsizetype nameLocation,
                                        qsizetype nameLength, qsizetype tagLocation, qsizetype tagLength,
                                        qsizetype textLocation, XmlTokenKind kind, void* context);
RetrieveHandlerFunction RetrieveTitleHandler;
RetrieveHandlerFunction RetrieveBaseURLHandler;
RetrieveHandlerFunction RetrieveCanonicalURLHandler;
RetrieveHandlerFunction RetrieveFavIconHandler;
RetrieveHandlerFunction RetrieveDateHandler;
RetrieveHandlerFunction RetrieveMetaAttributeHandler;
RetrieveHandlerFunction RetrieveKeywordsDescriptionTitleHandler;
RetrieveHandlerFunction RetrieveMetaDataHandler;
RetrieveHandlerFunction RetrieveConvertedMetaDataHandler;
RetrieveHandlerFunction RetrieveImagesHandler;
RetrieveHandlerFunction RetrieveObjectsHandler;
RetrieveHandlerFunction RetrieveSheetsAndScriptsHandler;
RetrieveHandlerFunction SetBaseURLHandler;

// The raw title (empty when there is none); decoded and trimmed.
QString htmlTitle(const QString& self);
QString normalizedHtmlTitle(const QString& self);
// The first BASE with an HREF, when usable (a null URL otherwise: no later BASE is tried).
Url htmlBaseURL(const QString& self);
QString htmlCanonicalURL(const QString& self);
QString htmlFavIcon(const QString& self);
QString htmlDate(const QString& self);  // the raw CONTENT of the first date META
QVariantMap htmlMetaAttributes(const QString& self);
// Contents decoded, markup converted to plain text, white runs collapsed.
QVariantMap htmlMetaAttributesByConvertingEntitiesToCharacters(const QString& self);
// Links, in no defined order.
QStringList htmlImages(const QString& self);
QStringList htmlEmbeddedObjects(const QString& self);
QStringList htmlStylesheetsAndScripts(const QString& self);

// META contents (every match before the body, joined by " "), or null.
QString htmlMetaRefresh(const QString& self);
QString htmlMetaHTTPEquiv(const QString& self, const QString& value);
QString htmlMetaAttributeWithName(const QString& self, const QString& name);
QString htmlMetaKeywords(const QString& self);
QString htmlMetaDescription(const QString& self);
QString htmlMetaTitle(const QString& self);
QString htmlMetaAuthor(const QString& self);
QString htmlMetaDate(const QString& self);
QString htmlMetaCopyright(const QString& self);
QString htmlMetaIndexTitle(const QString& self);
// One scan for the four; Dublin Core values win. Every pointer may be null.
void htmlMetaKeywords(const QString& self, QString* keywords, QString* description, QString* title,
                      QString* indexTitle);

// The page with a BASE tag for `link` after its HEAD tag, unless it has one.
QString stringByAddingBaseURL(const QString& self, const QString& link);
// The page with its BASE tag replaced (removed for an empty link), or one added after HEAD.
QString stringBySettingBaseURL(const QString& self, const QString& link);

// The leading integer of a refresh text ("5; URL=next.html" is 5).
qint64 refreshInterval(const QString& self);
// A revisit-after text in seconds: hours, else days, else weeks, else seconds.
double revisitAfter(const QString& self);

}  // namespace orvel
