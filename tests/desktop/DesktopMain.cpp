// The desktop tests run against a real X display (scripts/x-session gives one). Test
// discovery lists them without a display; run by hand without one they report
// themselves skipped (exit 77).
#include "DesktopSupport.h"
#include "PinnetApp.h"

#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("No X display: the desktop tests are skipped (run them under scripts/x-session).\n");
        return 77;
    }
    // A private home, so nothing of the user's is read or written. A run of this program
    // that a test started for a home of the test's making (desktop::childHomeVariable)
    // keeps that one.
    std::optional<QTemporaryDir> temporary;
    QString home = qEnvironmentVariable(desktop::childHomeVariable);
    if (home.isEmpty()) {
        if (!temporary.emplace().isValid()) return 1;
        home = temporary->path();
    }
    for (const auto& [name, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/config"},
                                       std::pair{"XDG_DATA_HOME", "/data"}, std::pair{"XDG_CACHE_HOME", "/cache"}}) {
        ::setenv(name, qPrintable(home + QLatin1String(folder)), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        glimmerdeck::PinnetApp app(argc, argv);
        orvel::Bundle::setMainBundleResourcePath(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES));
        result = RUN_ALL_TESTS();
    }
    // The defaults the last test changed reach the disk while the private home is still
    // there; written when the program ends, they would make its folders again after the
    // home is removed.
    orvel::UserDefaults::standardUserDefaults().synchronize();
    return result;
}
