// Small helpers the markup tests share: the QString printers and a string from a
// literal that may be null.
#pragma once

#include <QString>
#include <QStringView>

#include "support/QtPrinters.h"

// The literal as a string; a null pointer gives the null string.
inline QString q(const char16_t* s) { return s ? QStringView(s).toString() : QString(); }
