// The contract between the interface files and the code: every menu item sends a
// command the application names, every such command has an item, and each tag means
// what the code takes it to mean.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace menu_contract_test {

struct Item {
    QString name, action, shortcut;
    qint64 tag = 0;
};

// The items of an interface file, and for each menu the items it holds (its submenus by name).
struct InterfaceFile {
    QHash<QString, Item> items;
    QHash<QString, QStringList> menus;
    QHash<QString, QString> titles;
};

InterfaceFile readInterfaceFile(const QString& path) {
    InterfaceFile file;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    QXmlStreamReader xml(&f);
    QStringList openMenus;  // the menu widgets being read, innermost last
    QStringList elements;
    Item item;
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString element = xml.name().toString();
            const auto attributes = xml.attributes();
            if (element == u"widget" && (attributes.value(QLatin1String("class")) == u"QMenu" || attributes.value(QLatin1String("class")) == u"QMenuBar"))
                openMenus.append(attributes.value(QLatin1String("name")).toString());
            else if (element == u"widget")
                openMenus.append(QString());
            else if (element == u"action")
                item = Item{attributes.value(QLatin1String("name")).toString(), {}, {}, 0};
            else if (element == u"addaction" && !openMenus.isEmpty() && !openMenus.last().isEmpty())
                file.menus[openMenus.last()].append(attributes.value(QLatin1String("name")).toString());
            else if (element == u"property")
                property = attributes.value(QLatin1String("name")).toString();
            else if ((element == u"string" || element == u"number") && elements.value(elements.size() - 1) == u"property") {
                const QString text = xml.readElementText();
                if (!item.name.isEmpty()) {
                    if (property == u"action") item.action = text;
                    if (property == u"tag") item.tag = text.toLongLong();
                    if (property == u"shortcut") item.shortcut = text;
                } else if (property == u"title" && !openMenus.isEmpty() && !openMenus.last().isEmpty()) {
                    file.titles[openMenus.last()] = text;
                }
                continue;  // the element has ended
            }
            elements.append(element);
        } else if (xml.isEndElement()) {
            const QString element = xml.name().toString();
            if (element == u"widget" && !openMenus.isEmpty()) openMenus.removeLast();
            if (element == u"action") {
                file.items.insert(item.name, item);
                item = Item{};
            }
            if (!elements.isEmpty()) elements.removeLast();
        }
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return file;
}

// The tags each command's items may carry; absent: only 0.
bool tagFollowsContract(const QString& action, qint64 tag) {
    static const QHash<QString, std::function<bool(qint64)>> rules = {
        {u"runMode:"_qs, [](qint64 t) { return t >= 21 && t <= 23; }},
        {u"record:"_qs, [](qint64 t) { return t >= 15 && t <= 17; }},
        {u"setWindowLevel:"_qs, [](qint64 t) { return t >= 1001 && t <= 1003; }},
        {u"changeInterval:"_qs, [](qint64 t) { return t > 10000; }},
        {u"filter:"_qs, [](qint64 t) { return t >= 31 && t <= 58; }},
        {u"orderFrontInspectorPanel:"_qs, [](qint64 t) { return t >= 0 && t <= 4; }},
        {u"opacityUp:"_qs, [](qint64 t) { return t == 0 || t == 1; }},
        {u"opacityDown:"_qs, [](qint64 t) { return t == 0 || t == 1; }},
    };
    static const QHash<QString, qint64> fixed = {
        {u"replay:"_qs, 14}, {u"reload:"_qs, 19}, {u"reloadAll:"_qs, 20}, {u"stopAll:"_qs, 24}, {u"waitForAll:"_qs, 25},
        {u"startAll:"_qs, 26}, {u"previousFrame:"_qs, 9}, {u"nextFrame:"_qs, 10}, {u"sendAllToBackLevel:"_qs, 1004},
        {u"sendAllToNormalLevel:"_qs, 1005}, {u"sendAllToTopLevel:"_qs, 1006}, {u"closeAll:"_qs, 4}, {u"minimizeAll:"_qs, 2},
        {u"switchClicks:"_qs, 13}, {u"switchDragging:"_qs, 18}, {u"openPasteboard:"_qs, 11}, {u"addFavorite:"_qs, 101},
        {u"setFavorite:"_qs, 102}, {u"removeFavorite:"_qs, 102}, {u"tileHoriz:"_qs, 1}, {u"tileVert:"_qs, 1},
        {u"zoomIn:"_qs, 1}, {u"zoomOut:"_qs, 1}, {u"actualSize:"_qs, 1}, {u"originalSize:"_qs, 1}, {u"zoomtoFit:"_qs, 1},
        {u"fillScreen:"_qs, 1}, {u"fullScreen:"_qs, 1}, {u"copy:"_qs, 1}, {u"saveAs:"_qs, 1}, {u"rotateLeft:"_qs, 1},
        {u"rotateRight:"_qs, 1}, {u"flipHoriz:"_qs, 1}, {u"flipVert:"_qs, 1},
    };
    if (const auto rule = rules.constFind(action); rule != rules.constEnd()) return (*rule)(tag);
    return tag == fixed.value(action, 0);
}

// The commands menus send: the application's, the window, size, level and panel
// commands, states, favorites, recording and replay, filters, copy and save.
const QStringList commands = {
    u"activate:"_qs, u"toggleInterface:"_qs, u"hide:"_qs, u"terminate:"_qs, u"checkForUpdate:"_qs,
    u"openFile:"_qs, u"openPath:"_qs, u"openPasteboard:"_qs,
    u"setWindowLevel:"_qs, u"sendAllToBackLevel:"_qs, u"sendAllToNormalLevel:"_qs, u"sendAllToTopLevel:"_qs,
    u"zoomIn:"_qs, u"zoomOut:"_qs, u"actualSize:"_qs, u"originalSize:"_qs, u"zoomtoFit:"_qs, u"fillScreen:"_qs,
    u"fullScreen:"_qs,
    u"runMode:"_qs, u"record:"_qs, u"previousFrame:"_qs, u"nextFrame:"_qs, u"reload:"_qs, u"rotateLeft:"_qs,
    u"rotateRight:"_qs, u"flipHoriz:"_qs, u"flipVert:"_qs, u"tileHoriz:"_qs, u"tileVert:"_qs, u"opacityUp:"_qs,
    u"opacityDown:"_qs, u"reloadAll:"_qs, u"stopAll:"_qs, u"waitForAll:"_qs, u"startAll:"_qs, u"minimizeAll:"_qs,
    u"switchClicks:"_qs, u"switchDragging:"_qs, u"close:"_qs, u"minimize:"_qs, u"closeAll:"_qs,
    u"changeInterval:"_qs,
    u"orderFrontURLPanel:"_qs, u"orderFrontInspectorPanel:"_qs, u"orderFrontProcessesPanel:"_qs, u"orderFrontPrefsPanel:"_qs,
    u"newState:"_qs, u"saveState:"_qs, u"removeState:"_qs, u"addFavorite:"_qs, u"setFavorite:"_qs, u"removeFavorite:"_qs,
    u"replay:"_qs, u"filter:"_qs, u"copyFilters:"_qs, u"pasteFilters:"_qs, u"TV:"_qs, u"copy:"_qs, u"saveAs:"_qs,
};

// Every item reachable from a menu, through its submenus.
QStringList itemsOf(const InterfaceFile& file, const QString& menu, int depth = 0) {
    QStringList out;
    for (const QString& name : file.menus.value(menu)) {
        if (name == u"separator") continue;
        if (file.menus.contains(name) && depth < 6)
            out += itemsOf(file, name, depth + 1);
        else
            out.append(name);
    }
    return out;
}

TEST(MenuContract, EveryItemSendsANamedCommandWithItsTagAndEveryCommandHasAnItem) {
    const InterfaceFile file = readInterfaceFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/MainMenu.ui"));
    ASSERT_FALSE(file.items.isEmpty());
    QSet<QString> sent;
    for (const Item& item : file.items) {
        SCOPED_TRACE(qPrintable(item.name));
        EXPECT_TRUE(commands.contains(item.action)) << qPrintable(item.action);
        EXPECT_TRUE(tagFollowsContract(item.action, item.tag)) << qPrintable(item.action) << ' ' << item.tag;
        sent.insert(item.action);
    }
    for (const QString& command : commands) EXPECT_TRUE(sent.contains(command)) << qPrintable(command);

    // Every item a menu adds is declared.
    for (auto menu = file.menus.cbegin(); menu != file.menus.cend(); ++menu) {
        for (const QString& name : menu.value()) {
            EXPECT_TRUE(name == u"separator" || file.items.contains(name) || file.menus.contains(name))
                << qPrintable(menu.key()) << ": " << qPrintable(name);
        }
    }
}

TEST(MenuContract, TheMenusCarryTheirCommands) {
    const InterfaceFile file = readInterfaceFile(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/MainMenu.ui"));
    const auto actionsOf = [&](const QString& menu) {
        QStringList actions;
        for (const QString& name : itemsOf(file, menu)) actions.append(file.items.value(name).action);
        return actions;
    };
    // The contextual menu acts on one pinnet: its own items, none bound to a key (a key
    // goes to the menu bar's item), and no command on all pinnets.
    const QStringList contextual = actionsOf(u"contextMenu"_qs);
    for (const char* command : {"reload:", "runMode:", "previousFrame:", "nextFrame:", "changeInterval:", "record:",
                                "replay:", "zoomIn:", "setWindowLevel:", "rotateLeft:", "flipVert:", "tileHoriz:",
                                "opacityUp:", "TV:", "filter:", "addFavorite:", "copy:", "saveAs:",
                                "orderFrontInspectorPanel:", "minimize:", "close:", "toggleInterface:"})
        EXPECT_TRUE(contextual.contains(QString::fromLatin1(command))) << command;
    for (const char* command : {"reloadAll:", "stopAll:", "closeAll:", "minimizeAll:", "sendAllToTopLevel:"})
        EXPECT_FALSE(contextual.contains(QString::fromLatin1(command))) << command;
    QStringList barItems;
    for (const QString& menu : file.menus.value(u"mainMenu"_qs)) barItems += itemsOf(file, menu);
    for (const QString& name : itemsOf(file, u"contextMenu"_qs)) {
        EXPECT_FALSE(barItems.contains(name)) << qPrintable(name);
        EXPECT_TRUE(file.items.value(name).shortcut.isEmpty()) << qPrintable(name);
    }
    // The interval items: 1 second to 1 hour.
    QList<qint64> seconds;
    for (const QString& name : itemsOf(file, u"ctxIntervalMenu"_qs)) seconds.append(file.items.value(name).tag - 10000);
    EXPECT_EQ(seconds, (QList<qint64>{1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600}));

    for (const char* command : {"openFile:", "orderFrontURLPanel:", "closeAll:", "toggleInterface:", "addFavorite:", "newState:"})
        EXPECT_TRUE(actionsOf(u"dockMenu"_qs).contains(QString::fromLatin1(command))) << command;
    for (const char* command : {"activate:", "openFile:", "orderFrontURLPanel:", "orderFrontInspectorPanel:",
                                "orderFrontPrefsPanel:", "closeAll:", "toggleInterface:", "terminate:", "saveState:"})
        EXPECT_TRUE(actionsOf(u"extraMenu"_qs).contains(QString::fromLatin1(command))) << command;

    // The usual key equivalents, each bound once.
    QHash<QString, QString> keys;
    for (const Item& item : file.items) {
        if (item.shortcut.isEmpty()) continue;
        EXPECT_FALSE(keys.contains(item.shortcut)) << qPrintable(item.shortcut);
        keys.insert(item.shortcut, item.action);
    }
    EXPECT_EQ(keys.value(u"Ctrl+O"_qs), u"openFile:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl+W"_qs), u"close:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl+C"_qs), u"copy:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl++"_qs), u"zoomIn:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl+-"_qs), u"zoomOut:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl+M"_qs), u"minimize:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl+Q"_qs), u"terminate:"_qs);
    EXPECT_EQ(keys.value(u"Ctrl+I"_qs), u"orderFrontInspectorPanel:"_qs);
}

}  // namespace menu_contract_test
