// A base for objects that move text through pasteboards: reads a pasteboard's text as
// rich or plain text, writes plain or rich text under the right type, prepares line-
// by-line rewriting, and offers the application's Services menu for contextual menus.
//
// Text values are QVariants holding a QString or an AttributedString; an invalid
// QVariant is "none". Pasteboards belong to the GUI thread.
//
// This desktop has no Services menu and no service pasteboards besides the clipboard
// and drag data: servicesMenu answers none, and no extra copy is made for a mail
// program in front.
#pragma once

#include "interface/Pasteboard.h"
#include "richtext/AttributedString.h"

#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace orvel {

class Service {
public:
    virtual ~Service();

    // An outlet interface files may connect; nothing here reads it.
    QPointer<QMenu> servicesMenuOutlet;

    // The application's Services menu, brought up to date and pruned for a contextual
    // menu; none here.
    std::unique_ptr<QMenu> servicesMenu() const;

    // Writes the text to the pasteboard (see _writeString).
    void writeString(const QVariant& text, Pasteboard& pasteboard);
    // Rich text as RTFD when it holds attachments, else as RTF, each the only type
    // declared; plain text as the string type; anything else writes nothing. A failure
    // while converting is logged and writes nothing.
    void _writeString(const QVariant& text, Pasteboard& pasteboard);

    // RTFD, else RTF, else the plain string: rich text when `attributed`, else its
    // characters. RTFD that does not read gives the plain string (RTF is not tried
    // then). The document attributes, when asked for, are cleared first.
    QVariant getStringOfPboard(const Pasteboard& pasteboard, bool attributed,
                               QVariantMap* documentAttributes = nullptr) const;
    // The same, attributed, as a copy the caller may edit.
    QVariant getMutableStringOfPboard(const Pasteboard& pasteboard) const;
    // A copy of rich or plain text; none for anything else.
    QVariant mutableCopyOfPboardString(const QVariant& object) const;
    // The pasteboard's lines (a QList<AttributedString> for rich text, a QStringList
    // for plain text) and an empty text of the same kind to build the result in; for
    // no text, none for both.
    QVariant getEmptyMutableStringAndLines(QVariant* lines, const Pasteboard& pasteboard) const;
};

}  // namespace orvel
