// Feeds arbitrary bytes, as an os-release file of the system may hold them, to its
// reader and to the version read from it for the feedback page.
#include "interface/HelpActions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace orvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)osReleaseValue(bytes, QStringLiteral("NAME"));
    const std::optional<SystemVersion> version = systemVersionFromOsRelease(bytes);
    // Each number is read from at most nine digits.
    if (version && (version->major > 999999999 || version->minor > 999999999 || version->bugFix > 999999999))
        std::abort();
    return 0;
}
