#include "platform/Localization.h"

#include <atomic>

namespace orvel {

namespace {
std::atomic<LocalizedStringLookup> installedLookup{nullptr};
}  // namespace

void setLocalizedStringLookup(LocalizedStringLookup lookup) {
    installedLookup.store(lookup, std::memory_order_release);
}

QString localizedString(const QString& key, const QString& table) {
    const LocalizedStringLookup lookup = installedLookup.load(std::memory_order_acquire);
    if (lookup) {
        QString translated = lookup(key, table);
        if (!translated.isNull()) return translated;
    }
    return key;
}

}  // namespace orvel
