/*
 * Connects handlers given as plain function pointers to the scan template: the lambda adds the
 * string and the caller's context to each token, and the public entry wraps the scan so that
 * standard exceptions end in the log.
 */
#include "markup/MarkupTokenizer.h"

#include "platform/Log.h"

#include <exception>

namespace orvel {

bool GetTagsOfString(const QString& string, XmlTagHandler handler, void* context, bool mutableCopy) {
    // Asked before the scan, because in mutable mode the scan would first copy the string.
    if (!handler) return false;
    return tokenizeMarkup(string, mutableCopy,
                          [&](unichar* characters, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                              qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind) {
                              return handler(string, characters, nameLocation, nameLength, tagLocation, tagLength,
                                             textLocation, kind, context);
                          });
}

bool parseXmlWithHandler(const QString& self, XmlTagHandler handler, void* context, bool mutableCopy) {
    try {
        return GetTagsOfString(self, handler, context, mutableCopy);
    } catch (const std::exception& e) {
        logCaughtException(QStringLiteral("parseXmlWithHandler"), QStringLiteral("QString"), e);
        return false;
    }
}

QString optimizedXml(const QString& self) { return self; }

}  // namespace orvel
