// Feeds arbitrary bytes, as a translator's strings file may hold them, to the
// strings-table reader. Every text it answers must be valid UTF-16, and the writer
// must give the reader back what it read.
#include "platform/StringsTable.h"

#include <cstdint>
#include <cstdlib>

using namespace orvel;

namespace {
bool pairedSurrogates(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const StringsTable table = stringsTableFromData(input);
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (!pairedSurrogates(it.key()) || !pairedSurrogates(it.value())) std::abort();
    QStringList keys;
    QStringList values;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        keys.append(it.key());
        values.append(it.value());
    }
    if (stringsTableFromData(stringsFileData(values, keys)) != table) std::abort();
    return 0;
}
