// Feeds arbitrary bytes to the property-list reader (XML and binary). Whatever it
// accepts must be writable as XML, and writing what that XML reads back must settle
// on one text.
#include "platform/PropertyList.h"

#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVariant value = propertyListFromData(input);
    if (!value.isValid()) return 0;
    if (!isPropertyList(value)) std::abort();
    const QByteArray first = xmlDataFromPropertyList(value);
    if (first.isNull()) std::abort();
    // Writing may fold what XML cannot carry (U+FFFD, whole seconds), so compare from
    // the second writing on.
    const QVariant again = propertyListFromData(first);
    if (!again.isValid()) std::abort();
    const QByteArray second = xmlDataFromPropertyList(again);
    const QByteArray third = xmlDataFromPropertyList(propertyListFromData(second));
    if (second.isNull() || second != third) std::abort();
    return 0;
}
