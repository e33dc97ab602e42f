// Feeds arbitrary bytes to the readers of menu texts from outside: desktop entries
// (".desktop" files of installed applications, for the application list) and written
// key combinations (from strings tables), whose keys then become shortcuts.
#include "interface/MenuItems.h"
#include "interface/Menus.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)desktopEntryFromData(bytes);

    const QString text = QString::fromUtf8(bytes);
    quint64 mask = 0;
    const QString key = keyEquivalentAndModifierMask(text, &mask);
    if (key.isNull()) std::abort();               // never none
    if (mask & ~quint64(0x1E0000)) std::abort();  // only the four modifier masks
    const QKeySequence shortcut = keySequenceForKeyEquivalent(key, mask);
    if (key.size() != 1 && !shortcut.isEmpty()) std::abort();  // a word names no key
    quint64 back = 0;
    (void)keyEquivalentForKeySequence(shortcut, &back);
    return 0;
}
