// What a control sends with its action, read the same way by the panels and the
// commands: a number, an on/off state, a tag.
#pragma once

#include <QtGlobal>

class QObject;

namespace glimmerdeck {

// What a control sends: a slider's or stepper's value, a field's number (NaN when it
// holds none); whether a button or item is on; the tag of an item, or of the chosen entry
// of a pop-up standing in for a matrix of cells (its item data).
double senderValue(const QObject* sender);
bool senderIsOn(const QObject* sender);
qint64 senderTag(const QObject* sender);

}  // namespace glimmerdeck
