// The contract between the interface files and the code: every menu item sends a
// command the application names, every such command has an item, and each tag means
// what the code takes it to mean.
#include "pinnet/MenuTags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>

namespace menu_contract_test {

using namespace glimmerdeck;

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

// An element of an interface file that sends a command or carries tags: a menu item, a
// control, or a pop-up whose rows carry the tags.
struct Tagged {
    QString file, name, action;
    QList<qint64> tags;  // empty: untagged
    bool menuItem = false;
};

QList<Tagged> taggedElements(const QString& path) {
    QList<Tagged> out;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    QXmlStreamReader xml(&f);
    QList<Tagged> open;  // the actions and widgets being read, innermost last
    QString property;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString element = xml.name().toString();
        if (xml.isStartElement()) {
            if (element == u"action" || element == u"widget")
                open.append(Tagged{QFileInfo(path).fileName(), xml.attributes().value(QLatin1String("name")).toString(),
                                   {}, {}, element == u"action"});
            else if (element == u"property")
                property = xml.attributes().value(QLatin1String("name")).toString();
            else if ((element == u"string" || element == u"number") && !open.isEmpty() &&
                     (property == u"action" || property == u"tag" || property == u"itemTags")) {
                const QString text = xml.readElementText();
                if (property == u"action") {
                    open.last().action = text;
                } else {
                    // A pop-up's rows come as a list or as one text of numbers.
                    for (const QString& number : text.split(u' ', Qt::SkipEmptyParts)) {
                        bool ok = false;
                        open.last().tags.append(number.toLongLong(&ok));
                        EXPECT_TRUE(ok) << qPrintable(text);
                    }
                }
            }
        } else if (xml.isEndElement()) {
            if (element == u"property") property.clear();
            if ((element == u"action" || element == u"widget") && !open.isEmpty()) {
                const Tagged done = open.takeLast();
                if (!done.action.isEmpty() || !done.tags.isEmpty()) out.append(done);
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return out;
}

// Whether an entry of the tag table is carried by items that send the action.
bool carries(const MenuTag::Entry& entry, const QString& action) {
    return QString::fromLatin1(entry.commands.data(), qsizetype(entry.commands.size()))
        .split(u' ', Qt::SkipEmptyParts)
        .contains(action);
}

// The entries of the tag table a tag on an item that sends the action can mean.
QList<const MenuTag::Entry*> meaningsOf(const QString& action, qint64 tag) {
    QList<const MenuTag::Entry*> out;
    for (const MenuTag::Entry& entry : MenuTag::table) {
        if (tag >= entry.first && tag <= entry.last && carries(entry, action)) out.append(&entry);
    }
    return out;
}

// The commands menus send: the application's, the window, size, level and panel
// commands, states, favorites, recording and replay, filters, copy and save, and the
// library's help actions.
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
    u"releaseNotes:"_qs, u"website:"_qs, u"support:"_qs, u"forum:"_qs, u"downloads:"_qs, u"feedback:"_qs,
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
        sent.insert(item.action);
    }
    for (const QString& command : commands) EXPECT_TRUE(sent.contains(command)) << qPrintable(command);

    // Each tag in every interface file means what the code's table says for its command;
    // a menu item of a command the table tags carries one of its tags; and every entry the
    // table keeps for the files is used by one.
    QSet<const MenuTag::Entry*> used;
    const QStringList files = QDir(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES)).entryList({u"*.ui"_qs}, QDir::Files);
    ASSERT_GE(files.size(), 2);
    for (const QString& name : files) {
        for (const Tagged& element : taggedElements(QStringLiteral(GLIMMERDECK_SOURCE_RESOURCES "/") + name)) {
            SCOPED_TRACE(qPrintable(element.file + u": "_qs + element.name + u' ' + element.action));
            QList<qint64> tags = element.tags;
            const bool tagged = std::any_of(std::begin(MenuTag::table), std::end(MenuTag::table),
                                            [&](const MenuTag::Entry& entry) { return carries(entry, element.action); });
            if (tags.isEmpty() && element.menuItem && tagged) tags.append(0);
            for (qint64 tag : tags) {
                const QList<const MenuTag::Entry*> meanings = meaningsOf(element.action, tag);
                EXPECT_FALSE(meanings.isEmpty()) << "tag " << tag << " is not in the table";
                for (const MenuTag::Entry* entry : meanings) used.insert(entry);
            }
        }
    }
    for (const MenuTag::Entry& entry : MenuTag::table) {
        if (entry.inFiles) EXPECT_TRUE(used.contains(&entry)) << "no interface file uses " << entry.name;
        else EXPECT_FALSE(used.contains(&entry)) << entry.name << " is the code's, yet a file uses it";
    }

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
    for (const QString& name : itemsOf(file, u"ctxIntervalMenu"_qs)) seconds.append(file.items.value(name).tag - MenuTag::IntervalBase);
    EXPECT_EQ(seconds, (QList<qint64>{1, 2, 5, 10, 30, 60, 120, 300, 600, 1800, 3600}));

    // The Help menu holds the help actions, the last menu of the bar.
    EXPECT_EQ(actionsOf(u"helpMenu"_qs), (QStringList{u"releaseNotes:"_qs, u"website:"_qs, u"support:"_qs, u"forum:"_qs,
                                                       u"downloads:"_qs, u"feedback:"_qs}));
    EXPECT_EQ(file.menus.value(u"mainMenu"_qs).value(file.menus.value(u"mainMenu"_qs).size() - 1), u"helpMenu"_qs);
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
