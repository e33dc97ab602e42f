/*
 * Moves text between a pasteboard and QVariants that hold either an AttributedString or a QString.
 * Reading prefers RTFD, then RTF, then the plain string, and the other readers build on
 * getStringOfPboard(). An invalid QVariant means there was no usable text.
 */
#include "interface/Service.h"

#include "platform/Log.h"
#include "richtext/RichTextLines.h"
#include "richtext/RTF.h"
#include "richtext/RTFD.h"
#include "text/TextLines.h"

#include <exception>

namespace orvel {

namespace {

// The exact type is compared, not whether it could be converted, because callers cast constData()
// to AttributedString on the strength of it.
bool holdsAttributedString(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<AttributedString>();
}

bool holdsString(const QVariant& value) { return value.metaType() == QMetaType::fromType<QString>(); }

QVariant textValue(const AttributedString& text, bool attributed) {
    return attributed ? QVariant::fromValue(text) : QVariant(text.string());
}

}  // namespace

Service::~Service() = default;

std::unique_ptr<QMenu> Service::servicesMenu() const { return nullptr; }

void Service::writeString(const QVariant& text, Pasteboard& pasteboard) { _writeString(text, pasteboard); }

void Service::_writeString(const QVariant& text, Pasteboard& pasteboard) {
    if (holdsAttributedString(text)) {
        try {
            copyToPasteboard(*static_cast<const AttributedString*>(text.constData()), pasteboard);
        } catch (const std::exception& e) {
            logCaughtException(QStringLiteral("_writeString:toPboard:"), QStringLiteral("Service"), e);
        }
    } else if (holdsString(text)) {
        copyToPasteboard(text.toString(), pasteboard);
    }
}

QVariant Service::getStringOfPboard(const Pasteboard& pasteboard, bool attributed,
                                    QVariantMap* documentAttributes) const {
    // Cleared first, so attributes from an earlier call don't survive when only a plain string is
    // found.
    if (documentAttributes) documentAttributes->clear();
    const bool hasString = availableType(pasteboard, StringPboardType);
    if (availableType(pasteboard, RTFDPboardType)) {
        if (const QByteArray rtfd = pasteboard.dataForType(RTFDPboardType); !rtfd.isNull()) {
            if (const std::optional<AttributedString> text = initWithRTFD(rtfd, documentAttributes))
                return textValue(*text, attributed);
            // RTFD data that can't be read goes straight to the plain string without trying RTF;
            // only null data moves on to RTF.
            return hasString ? QVariant(pasteboard.stringForType(StringPboardType)) : QVariant();
        }
    }
    if (availableType(pasteboard, RTFPboardType)) {
        if (const QByteArray rtf = pasteboard.dataForType(RTFPboardType); !rtf.isNull()) {
            if (const std::optional<AttributedString> text = initWithRTF(rtf, documentAttributes))
                return textValue(*text, attributed);
        }
    }
    // A plain string stays a QString even when attributed text was asked for, so callers must
    // handle both kinds.
    if (hasString) return pasteboard.stringForType(StringPboardType);
    return {};
}

QVariant Service::getMutableStringOfPboard(const Pasteboard& pasteboard) const {
    return mutableCopyOfPboardString(getStringOfPboard(pasteboard, true));
}

QVariant Service::mutableCopyOfPboardString(const QVariant& object) const {
    if (holdsAttributedString(object) || holdsString(object)) return object;
    return {};
}

QVariant Service::getEmptyMutableStringAndLines(QVariant* lines, const Pasteboard& pasteboard) const {
    const QVariant text = getStringOfPboard(pasteboard, true);
    if (holdsAttributedString(text)) {
        // The lines keep the kind of the text found: attributed lines for attributed text, plain
        // ones for a string.
        if (lines) *lines = QVariant::fromValue(orvel::lines(*static_cast<const AttributedString*>(text.constData())));
        return QVariant::fromValue(AttributedString());
    }
    if (holdsString(text)) {
        if (lines) *lines = orvel::lines(text.toString());
        return QVariant(emptyString);
    }
    // Resets the caller's variable so that it doesn't keep old lines.
    if (lines) *lines = QVariant();
    return {};
}

}  // namespace orvel
