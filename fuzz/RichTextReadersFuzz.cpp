// Feeds arbitrary bytes, as a file or another program may hand them over, to the RTF
// and RTFD readers; whatever they read must survive our own writer: its output reads
// back to the same text.
#include "richtext/RTF.h"
#include "richtext/RTFD.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<AttributedString> text = initWithRTF(bytes)) {
        const std::optional<AttributedString> back = initWithRTF(RTFFromRange(*text, {0, text->length()}));
        if (!back || back->string() != text->string()) std::abort();
    }
    if (const std::optional<AttributedString> text = initWithRTFD(bytes)) {
        const std::optional<AttributedString> back = initWithRTFD(RTFDFromRange(*text, {0, text->length()}));
        if (!back || back->string() != text->string()) std::abort();
    }
    return 0;
}
