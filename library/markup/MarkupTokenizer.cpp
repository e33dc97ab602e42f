#include "markup/MarkupTokenizer.h"

#include "platform/Log.h"

#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace orvel {

bool GetTagsOfString(const QString& string, XmlTagHandler handler, void* context, bool mutableCopy) {
    if (!handler) return false;
    return tokenizeMarkup(string, mutableCopy,
                          [&](unichar* characters, qsizetype nameLocation, qsizetype nameLength, qsizetype tagLocation,
                              qsizetype tagLength, qsizetype textLocation, XmlTokenKind kind) {
                              return handler(string, characters, nameLocation, nameLength, tagLocation, tagLength,
                                             textLocation, kind, context);
                          });
}

namespace {

QString exceptionName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromUtf8(status == 0 && readable ? readable : mangled);
    std::free(readable);
    return name;
}

}  // namespace

bool parseXmlWithHandler(const QString& self, XmlTagHandler handler, void* context, bool mutableCopy) {
    try {
        return GetTagsOfString(self, handler, context, mutableCopy);
    } catch (const std::exception& e) {
        logFormat(u"%@ (%@):\n%@\n%@", QStringLiteral("parseXmlWithHandler"), QStringLiteral("QString"),
                  exceptionName(e), QString::fromUtf8(e.what()));
        return false;
    }
}

QString optimizedXml(const QString& self) { return self; }

}  // namespace orvel
