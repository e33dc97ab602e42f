/*
 * Checks how texts and URLs are recognised as Talvesk links and how a page identifier is taken out
 * of them. The scheme is state shared by the whole process: the first two tests rely on its
 * default, and the last one changes it from two threads and has to put it back. The tables use
 * nullptr for a null answer, which is kept apart from an empty one.
 */
#include "richtext/TalveskLinks.h"

#include "richtext/TextSystem.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvel {
namespace {

TEST(TalveskLinksTest, SchemeAndLinkTexts) {
    EXPECT_EQ(talveskScheme(), QStringLiteral("x-talvesk"));
    struct Case {
        const char* text;
        const char* old;   // isOldTalveskStringURL; nullptr for a null answer
        const char* any;   // isTalveskStringURL
    } cases[] = {
        {"Talvesk_Start", "Talvesk_Start", "Talvesk_Start"},
        {"http://Talvesk_Start", "Talvesk_Start", "Talvesk_Start"},
        {"http://x-talvesk://Start", nullptr, "x-talvesk://Start"},
        {"x-talveskStart", nullptr, "x-talveskStart"},  // no colon needed
        {"X-TALVESK://Start", nullptr, nullptr},        // exact prefixes
        {"talvesk_Start", nullptr, nullptr},
        {"HTTP://Talvesk_Start", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString old = isOldTalveskStringURL(text), any = isTalveskStringURL(text);
        // Null is compared first because QString treats null and empty as equal under ==.
        EXPECT_EQ(old.isNull(), c.old == nullptr) << c.text;
        EXPECT_EQ(any.isNull(), c.any == nullptr) << c.text;
        if (c.old) {
            EXPECT_EQ(old, QString::fromUtf8(c.old)) << c.text;
        }
        if (c.any) {
            EXPECT_EQ(any, QString::fromUtf8(c.any)) << c.text;
        }
    }
    // A URL's scheme matches in upper case too, unlike the texts above, whose prefixes are exact.
    // The scheme's name in the host position doesn't count.
    EXPECT_TRUE(isTalveskURL(Url::fromString(QStringLiteral("X-TALVESK://Start"))));
    EXPECT_TRUE(isTalveskURL(Url::fromString(QStringLiteral("x-talvesk:Start"))));
    EXPECT_FALSE(isTalveskURL(Url::fromString(QStringLiteral("http://x-talvesk/Start"))));
    EXPECT_TRUE(infoLinkUnderlined());
    EXPECT_EQ(infoLinkLineBreakMode(), 5);
}

TEST(TalveskLinksTest, PageIdentifiers) {
    struct Case {
        const char* text;
        const char* id;  // nullptr for a null answer
    } cases[] = {
        {"x-talvesk://Start?edit", "Start"},
        {"Talvesk_Start", "Start"},
        {"x-talvesk:Start", "Start"},
        {"x-talvesk://Start", "Start"},
        {"Talvesk_Page?a?b", "Page"},
        {"x-talvesk://", nullptr},
        {"Talvesk_", nullptr},
        {"Talvesk", nullptr},
        {"", nullptr},
        {"x-talvesk://?edit", ""},
    };
    // The identifier ends at the first question mark, so "?a?b" goes as a whole. Nothing after the
    // prefix gives null, but a bare query after it gives an empty identifier.
    for (const Case& c : cases) {
        const QString id = talveskID(QString::fromUtf8(c.text));
        EXPECT_EQ(id.isNull(), c.id == nullptr) << c.text;
        if (c.id) {
            EXPECT_EQ(id, QString::fromUtf8(c.id)) << c.text;
        }
    }
}

TEST(TalveskLinksTest, SchemeIsGuardedAcrossThreads) {
    setTalveskScheme(QStringLiteral("x-wiki"));
    EXPECT_EQ(isTalveskStringURL(QStringLiteral("x-wiki://Home")), QStringLiteral("x-wiki://Home"));
    EXPECT_TRUE(isTalveskStringURL(QStringLiteral("x-talvesk://Home")).isNull());
    std::thread reader([] {
        for (int i = 0; i < 1000; ++i) {
            const QString scheme = talveskScheme();
            EXPECT_TRUE(scheme == QStringLiteral("x-wiki") || scheme == QStringLiteral("x-talvesk"));
        }
    });
    // Odd rounds set x-wiki and even rounds pass a null string, which brings back the default. The
    // reader may see either name but never a mixture.
    for (int i = 0; i < 1000; ++i) setTalveskScheme(i % 2 ? QStringLiteral("x-wiki") : QString());
    reader.join();
    // The loop's last round, 999, leaves x-wiki set, so the default must be restored for other
    // tests in the process.
    setTalveskScheme(QString());
    EXPECT_EQ(talveskScheme(), QStringLiteral("x-talvesk"));
}

}  // namespace
}  // namespace orvel
