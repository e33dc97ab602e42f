// Dates written as text on web pages, in feeds and in HTTP headers, turned into
// dates. A null QDateTime stands for "no date".
#pragma once

#include <QDateTime>
#include <QString>

namespace orvel {

// The date a text denotes, or a null date. Only the part before the first of
// ";[]{}()" counts, trimmed of white space. The numeric forms ("20081231",
// "15.01.2008", "2008-01-15", "15/01/2008", with or without a time), the HTTP forms
// and ISO 8601 are chosen from the text's separators and length; what they do not
// read goes to the lenient reading (dateWithNaturalLanguageString). A text that
// gives no date logs "Unknown date: <text>", unless nothing was left after cutting
// and trimming. Dates without a zone are in local time, except the asctime form of
// HTTP ("Sun Nov  6 08:49:37 1994"), which is GMT.
QDateTime date(const QString& self);

// The date of an HTTP header value in the RFC 1123, RFC 850 or asctime form; a null
// date for anything else. Logs nothing.
QDateTime dateFromHTTPHeaderValue(const QString& self);

}  // namespace orvel
