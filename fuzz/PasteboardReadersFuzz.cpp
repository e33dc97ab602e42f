// Feeds arbitrary bytes, as another program may put them on the clipboard, to the
// pasteboard readers: the URL list (file names, URLs), property lists and text.
// Readers that look at the files a list names are left out: the bytes would name
// files of the machine running the fuzzer.
#include "interface/Pasteboard.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Pasteboard pasteboard;
    pasteboard.declareTypes({URLPboardType, WebURLsWithTitlesPboardType, StringPboardType});
    pasteboard.setData(bytes, URLPboardType);
    pasteboard.setData(bytes, WebURLsWithTitlesPboardType);
    pasteboard.setData(bytes, StringPboardType);

    const QStringList types = pasteboard.types();
    if (!types.contains(StringPboardType)) std::abort();  // set, so always offered
    const QVariant names = pasteboard.propertyListForType(FilenamesPboardType);
    const bool listsFiles = !pasteboard.availableTypeFromArray({FilenamesPboardType}).isNull();
    if (listsFiles && names.toList().isEmpty()) std::abort();  // offered file names are never none
    (void)pasteboard.propertyListForType(WebURLsWithTitlesPboardType);
    (void)URLFromPasteboard(pasteboard);
    (void)URL(pasteboard);
    (void)URLName(pasteboard);
    (void)URLsFromPasteboard(pasteboard, URLPboardType);
    (void)URLsFromPasteboard(pasteboard, StringPboardType);
    (void)stringFromPasteboard(&pasteboard);
    return 0;
}
