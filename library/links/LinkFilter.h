// Which link texts found in a web page are not worth following: chat, calendar,
// telephone and help schemes, script links, the maker's own schemes and other
// non-web targets. Link resolution asks it before it makes a URL of a page's link.
#pragma once

#include <QStringView>

namespace orvel {

// True when `link` (raw, before any resolution) is to be ignored. Reads the units in
// place; keeps no state.
bool filterLink(QStringView link);

}  // namespace orvel
