// Line-oriented text: lines and their breaks (feeds), collapsing runs of spaces and
// feeds, trimming inside a range or at one side, tabs to spaces and back, re-flowing
// mail text and paragraphs, and key-value configuration lines.
//
// A feed unit is one of U+0003, LF, FF, CR, U+2028, U+2029, U+FEFF and U+FFFC, each
// a break of its own, except that CR directly followed by LF is one break for
// `lines`, `numberOfLines` and `reformattedMailing`. Operations with an `andFeeds`
// flag work on the white set when it is true and on the space set when it is false.
#pragma once

#include "platform/Foundation.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace orvel {

bool isFeedCharacter(unichar c);

// ---- lines and feeds ------------------------------------------------------------
// The ranges of the lines, each with its terminator: a unit for which `isBreak`
// holds, or CR LF.
QList<Range> lineRanges(QStringView self, bool (*isBreak)(unichar));
// The lines, each keeping its terminator; empty for an empty string.
QStringList lines(const QString& self);
// The number of breaks (CR LF once), plus one when the text does not end with one.
qsizetype numberOfLines(QStringView self);
// The text before the first feed unit; the receiver when there is none.
QString firstLine(const QString& self);
bool hasFeedOfLine(QStringView self);
// The trailing run of feed units, or the empty string.
QString feedOfLine(const QString& self);
void trimFeeds(QString& self);                         // the trailing run of feed units
QString stringByTrimmingFeeds(const QString& self);    // always a new string
void removeFeeds(QString& self);                       // every feed unit
QString stringByRemovingFeeds(const QString& self);    // always a new string
qsizetype removeMultipleFeeds(QString& self);          // each run becomes one LF; the new length
QString stringByRemovingMultipleFeeds(const QString& self);  // the receiver when it has no feed unit

// ---- spaces -----------------------------------------------------------------------
// Each run of set units becomes one space (leading and trailing runs too); the new length.
qsizetype removeMultipleSpacesAndFeeds(QString& self, bool andFeeds);
qsizetype removeMultipleSpaces(QString& self);
// The same on a copy; the receiver itself when it holds no set unit.
QString stringByRemovingMultipleSpacesAndFeeds(const QString& self, bool andFeeds);

// The range without its leading and trailing set units, positions past the end of
// the string counting as set units; {end of the range, 0} when nothing is left.
Range trimSpacesInRange(QStringView self, Range range, bool andFeeds);
Range trimWhiteSpacesInRange(QStringView self, Range range);
// The text of that trimmed range; the empty string when nothing is left.
QString stringByTrimmingSpacesInRange(const QString& self, Range range, bool andFeeds);
// Set units trimmed at both ends, at the end or at the start; the receiver when
// nothing is removed, the empty string when nothing is left.
QString stringByTrimmingSpacesAndFeeds(const QString& self, bool andFeeds);
QString stringByTrimmingSpacesOfRightSideAndFeeds(const QString& self, bool andFeeds);
QString stringByTrimmingSpacesOfLeftSideAndFeeds(const QString& self, bool andFeeds);

// ---- tabs (columns count from the last feed unit) --------------------------------------
// Each tab becomes the spaces that reach the next tab stop. A width below 1 changes nothing.
void decodeTabs(QString& self, qsizetype width);
// Each run of space-set units that ends exactly at a tab stop becomes one tab.
// A width below 1 changes nothing.
void encodeTabs(QString& self, qsizetype width);

// ---- reformatting and configuration -------------------------------------------------------
// Mail text re-flowed: single breaks join lines with a space unless the next line
// starts with "/", " ", "-", ">" or "}" or the text before ends in ":" or ">";
// two or more breaks become one paragraph break (two LF); a break at the very end
// goes. The receiver when it is empty.
QString reformattedMailing(const QString& self);
// Paragraphs: the lines, each without the given units (none for null) and trimmed,
// joined with single spaces; a blank line ends a paragraph with the text's own
// line terminator written twice (once after the last paragraph).
QString reformattedStringByRemovingCharactersOfString(const QString& self, QStringView characters);
// The trimmed lines that are neither blank nor comments ("#" first) and hold at
// least two units.
QStringList configLines(const QString& self);
// For one configuration line: the value after `key` (matched ignoring case and
// followed by white space), trimmed; null when there is none.
QString configValueForKey(const QString& self, QStringView key);

}  // namespace orvel
