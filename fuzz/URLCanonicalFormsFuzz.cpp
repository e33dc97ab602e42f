// Feeds the mirror folder paths and the comparable URL forms with arbitrary URL text
// and folder names, under every flag combination, and checks what must hold on any
// input: no mirror path outside its folder and no name on disk over 255 bytes.
#include "files-urls/URLCanonicalForms.h"
#include "platform/Log.h"
#include "text/PathComponents.h"
#include "text/PathStrings.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

using namespace orvel;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// A mirror path lies inside its folder, and each component it adds fits a file name.
void checkMirrorPath(const QString& path, const QString& folder) {
    if (path.isNull()) return;
    const QString inside = standardizedPath(path);
    QString added;
    if (folder.isEmpty()) {
        check(!inside.startsWith(u'/') && !inside.startsWith(u'~'));
        check(!pathComponents(inside).contains(u".."_qs));
        added = inside;
    } else {
        const QString base = standardizedPath(folder);
        check(pathIsInDirectory(inside, base));
        check(inside.size() > base.size());
        added = inside.mid(base.size());
    }
    for (const QString& component : added.split(u'/', Qt::SkipEmptyParts)) check(utf8Size(component) <= 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setLogSink([](const QString&) {});
        // Folder tests on names holding NUL make Qt warn on every input.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)quiet;
    if (size < 4 || size > 4096) return 0;
    // Byte 0 chooses the extension and the URL kind, bytes 1 and 2 the component
    // maximums, byte 3 splits the rest into the folder and the URL text.
    const unsigned flags = data[0];
    const quint64 maxHost = data[1] < 4 ? data[1] : quint64(NotFound);
    const quint64 maxPath = data[2] < 6 ? data[2] : quint64(NotFound);
    const std::size_t rest = size - 4;
    const std::size_t split = rest ? data[3] % (rest + 1) : 0;
    const QString folder = QString::fromUtf8(reinterpret_cast<const char*>(data + 4), qsizetype(split));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 4 + split), qsizetype(rest - split));

    static const QString extensions[] = {QString(), u"html"_qs, u"d\u00e9j\u00e0"_qs, QString(241, u'x')};
    const QString& extension = extensions[flags & 3];
    const Url url = (flags & 4) ? Url::fileURLWithPath(text) : Url::fromString(text);

    for (int f = 0; f < 4; ++f) {
        const bool first = f & 1, second = f & 2;
        checkMirrorPath(invertedPathRelativeToDirectory(url, folder, first, extension, maxHost, maxPath, second), folder);
        checkMirrorPath(pathRelativeToDirectory(url, folder, first, second), folder);
    }
    checkMirrorPath(invertedPathRelativeToDirectory(url, folder), folder);

    (void)simplifiedStringURL(text);
    (void)simplifiedStringURL(url);
    (void)simplifiedStringURLByRemovingSessionIDs(text, flags & 8, flags & 16, flags & 32, flags & 64, flags & 128);
    (void)stringURLWithoutScheme(text);
    (void)stringURLByRemovingQueryParam(text, folder);
    (void)invertedHost(text);
    (void)stringByAppendingInvertedHostComponents(text, maxHost, folder);
    return 0;
}
