// The name and number editors on a real display, driven by typed keys and clicks.
#include "DesktopSupport.h"

#include "interface/NameEditor.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using desktop::clickAt;
using desktop::pressKeys;
using desktop::run;
using desktop::waitUntil;
using orvel::NameEditor;
using orvel::NumberEditor;

namespace name_editor_test {

QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

// Puts the caret into the editor's field with a click, as a user would.
bool clickIntoField(NameEditor* editor) {
    if (!QTest::qWaitForWindowExposed(editor) || !clickAt(centreOf(editor->nameField))) return false;
    return waitUntil([&] { return editor->nameField->hasFocus(); });
}

bool typeText(const QString& text) {
    return run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

// The window manager's close button: the right end of the frame's title bar, read from
// the X server once the window manager has framed the window and it is on the screen
// (Qt's own frame margins may still be those it read before the frame came).
bool clickCloseButton(QWidget* window) {
    QList<quint32> extents;
    QRect client;
    const bool framed = waitUntil([&] {
        extents = desktop::frameExtents(window);
        if (extents.size() != 4 || extents[2] <= 4 || desktop::mapState(window) != QLatin1String("IsViewable")) return false;
        client = desktop::xGeometry(window);
        return true;
    });
    if (!framed) {
        ADD_FAILURE() << "no frame around the window: extents " << extents.size() << ", "
                      << qPrintable(desktop::mapState(window));
        return false;
    }
    const int right = int(extents[1]), titleBar = int(extents[2]);
    return clickAt(QPoint(client.right() + right - titleBar / 2, client.top() - titleBar + titleBar / 2));
}

// What xprop says of a property of a window.
QString xprop(const QWidget* window, const QString& property) {
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), property});
    p.waitForFinished(10000);
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// A plain window of the application, with a button to test whether it takes clicks.
struct OwnerWindow {
    OwnerWindow() {
        window.setWindowTitle(QStringLiteral("Owner"));
        window.setGeometry(300, 200, 500, 360);
        button = new QPushButton(QStringLiteral("Press"), &window);
        button->setGeometry(20, 300, 100, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++presses; });
        window.show();
    }
    bool shown() { return QTest::qWaitForWindowExposed(&window); }
    QWidget window;
    QPushButton* button;
    int presses = 0;
};

// Runs `drive` on the editor once the modal run shows it; a run left open is cancelled
// after a while so that a failing test ends.
void whenShown(std::function<void(NameEditor*)> drive) {
    QTimer::singleShot(0, [drive = std::move(drive)] {
        NameEditor* editor = NameEditor::loaded();
        if (!editor || !QTest::qWaitForWindowExposed(editor)) return;
        QPointer<NameEditor> guard(editor);
        drive(editor);
        QTimer::singleShot(8000, [guard] {
            if (guard && guard->isVisible()) guard->reject();
        });
    });
}

TEST(NameEditors, OKIsEnabledOnlyWhileTheFieldHoldsAName) {
    struct Case {
        bool number;
        const char* keys;  // typed into the empty field, one step each
        QList<bool> okAfterEachStep;
    };
    const Case cases[] = {
        {false, "a BackSpace space", {true, false, true}},
        {true, "space space 7 BackSpace", {false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        OwnerWindow owner;
        ASSERT_TRUE(owner.shown());
        const bool started = c.number ? NumberEditor::runModalForWindow(&owner.window, nullptr, QStringLiteral("Number:"), QString())
                                      : NameEditor::runModalForWindow(&owner.window, nullptr, QStringLiteral("Name:"), QString());
        ASSERT_TRUE(started);
        auto* editor = dynamic_cast<NameEditor*>(orvel::attachedSheet(&owner.window));
        ASSERT_TRUE(editor);
        EXPECT_EQ(dynamic_cast<NumberEditor*>(editor) != nullptr, c.number);
        EXPECT_EQ(editor->description(), c.number ? QStringLiteral("Number:") : QStringLiteral("Name:"));
        ASSERT_TRUE(clickIntoField(editor));
        EXPECT_FALSE(editor->okBtn->isEnabled());
        const QStringList keys = QString::fromLatin1(c.keys).split(QLatin1Char(' '));
        for (qsizetype i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(pressKeys({keys[i]}));
            EXPECT_TRUE(waitUntil([&] { return editor->okBtn->isEnabled() == c.okAfterEachStep[i]; }, 3000))
                << "after " << qPrintable(keys[i]);
        }
        QPointer<NameEditor> guard(editor);
        ASSERT_TRUE(clickAt(centreOf(editor->cancelBtn)));
        EXPECT_TRUE(waitUntil([&] { return !guard; }));
    }
}

// Every form shows its proposal selected with the keys in its field, as the user meets
// it: typing replaces the proposal, Return alone keeps it.
TEST(NameEditors, TypingReplacesTheProposalAndReturnAloneKeepsIt) {
    struct Case {
        bool number;
        bool sheet;
        const char* typed;  // null: Return alone
        const char* answer;
    };
    const Case cases[] = {
        {false, true, "trip", "trip"}, {false, true, nullptr, "Set 1"},  {false, false, "trip", "trip"},
        {false, false, nullptr, "Set 1"}, {true, true, "45", "45"},      {true, true, nullptr, "30"},
        {true, false, "45", "45"},       {true, false, nullptr, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number ? "number" : "name") + (c.sheet ? " sheet, " : " modal, ") +
                     (c.typed ? c.typed : "Return"));
        const QString proposal = c.number ? QStringLiteral("30") : QStringLiteral("Set 1");
        const auto answer = [&](NameEditor* editor) {
            return waitUntil([&] { return editor->isActiveWindow() && editor->nameField->hasFocus(); }) &&
                   (!c.typed || typeText(QString::fromLatin1(c.typed))) && pressKeys({QStringLiteral("Return")});
        };
        bool answered = false;
        QString result;
        if (c.sheet) {
            OwnerWindow owner;
            ASSERT_TRUE(owner.shown());
            int code = -1;
            const auto done = [&](NameEditor* editor, int returnCode) {
                code = returnCode;
                result = editor->string();
            };
            ASSERT_TRUE(c.number ? NumberEditor::runModalForWindow(&owner.window, done, QStringLiteral("Interval:"), proposal)
                                 : NameEditor::runModalForWindow(&owner.window, done, QStringLiteral("Name:"), proposal));
            auto* editor = dynamic_cast<NameEditor*>(orvel::attachedSheet(&owner.window));
            ASSERT_TRUE(editor && QTest::qWaitForWindowExposed(editor));
            answered = answer(editor);
            if (!answered) editor->reject();
            ASSERT_TRUE(waitUntil([&] { return code >= 0; }));
            EXPECT_EQ(code, 1);
        } else {
            whenShown([&](NameEditor* editor) { answered = answer(editor); });
            result = c.number ? NumberEditor::runModalWithDescription(QStringLiteral("Interval:"), proposal, QString())
                              : NameEditor::runModalWithDescription(QStringLiteral("Name:"), proposal, QString());
        }
        EXPECT_TRUE(answered);
        EXPECT_EQ(result.toStdString(), c.answer);
    }
}

TEST(NameEditors, TheTitledModalRunAnswersACopyAfterOKOnly) {
    enum class Ending { OK, TypeThenOK, Return, Cancel, Escape, CloseButton };
    struct Case {
        Ending ending;
        const char* answer;  // null: none
    };
    const Case cases[] = {
        {Ending::OK, "State 1"},          {Ending::TypeThenOK, "State 12"}, {Ending::Return, "State 1"},
        {Ending::Cancel, nullptr},        {Ending::Escape, nullptr},        {Ending::CloseButton, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ending));
        QString title;
        bool driven = false;
        whenShown([&](NameEditor* editor) {
            title = editor->windowTitle();
            switch (c.ending) {
            case Ending::OK: driven = clickAt(centreOf(editor->okBtn)); break;
            case Ending::TypeThenOK:
                driven = clickIntoField(editor) && pressKeys({QStringLiteral("End")}) && typeText(QStringLiteral("2")) &&
                         waitUntil([&] { return editor->string() == QLatin1String("State 12"); }) &&
                         clickAt(centreOf(editor->okBtn));
                break;
            case Ending::Return: driven = clickIntoField(editor) && pressKeys({QStringLiteral("Return")}); break;
            case Ending::Cancel: driven = clickAt(centreOf(editor->cancelBtn)); break;
            case Ending::Escape: driven = clickIntoField(editor) && pressKeys({QStringLiteral("Escape")}); break;
            case Ending::CloseButton: driven = clickCloseButton(editor); break;
            }
        });
        const QString answer =
            NameEditor::runModalWithDescription(QStringLiteral("Name:"), QStringLiteral("State 1"), QStringLiteral("New State"));
        EXPECT_TRUE(driven);
        EXPECT_EQ(title, QStringLiteral("New State"));
        if (c.answer) {
            EXPECT_EQ(answer, QString::fromLatin1(c.answer));
        } else {
            EXPECT_TRUE(answer.isNull()) << qPrintable(answer);
        }
    }
}

// A text the caller refuses keeps the editor open with the reason above the description,
// until the text changes; the text mended is answered.
TEST(NameEditors, ARefusedTextKeepsTheEditorOpenSayingWhy) {
    const QString reason = QStringLiteral("No names of three letters.");
    QString refusedShown, labelShown, labelAfter;
    bool stayed = false, driven = false;
    whenShown([&](NameEditor* editor) {
        driven = clickIntoField(editor) && pressKeys({QStringLiteral("ctrl+a")}) && typeText(QStringLiteral("bad")) &&
                 pressKeys({QStringLiteral("Return")}) && waitUntil([&] { return !editor->shownRefusal().isNull(); });
        if (!driven) return;
        refusedShown = editor->shownRefusal();
        labelShown = editor->nameDescription->text();
        QTest::qWait(200);  // an editor that closed would be gone by now
        stayed = editor->isVisible();
        driven = typeText(QStringLiteral("s")) && waitUntil([&] { return editor->shownRefusal().isNull(); });
        labelAfter = editor->nameDescription->text();
        driven = driven && clickAt(centreOf(editor->okBtn));
    });
    const QString answer = NameEditor::runModalWithDescription(
        QStringLiteral("Name:"), QStringLiteral("Set 1"), QStringLiteral("New State"),
        [&](const QString& text) { return text.size() == 3 ? reason : QString(); });
    EXPECT_TRUE(driven);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(refusedShown, reason);
    EXPECT_EQ(labelShown, reason + QStringLiteral("\nName:"));
    EXPECT_EQ(labelAfter, QStringLiteral("Name:"));
    EXPECT_EQ(answer, QStringLiteral("bads"));
}

TEST(NameEditors, TheNumberEditorAnswersNoneForOnlyWhiteCharacters) {
    whenShown([](NameEditor* editor) {
        // Only spaces: OK cannot be pressed, so the run can only be cancelled.
        EXPECT_FALSE(editor->okBtn->isEnabled());
        clickAt(centreOf(editor->okBtn));
        QTest::qWait(100);
        EXPECT_TRUE(editor->isVisible());
        clickAt(centreOf(editor->cancelBtn));
    });
    EXPECT_TRUE(NumberEditor::runModalWithDescription(QStringLiteral("Interval:"), QStringLiteral("   "), QString()).isNull());

    whenShown([](NameEditor* editor) { clickAt(centreOf(editor->okBtn)); });
    EXPECT_EQ(NumberEditor::runModalWithDescription(QStringLiteral("Interval:"), QStringLiteral(" 25"), QString()),
              QStringLiteral(" 25"));
}

TEST(NameEditors, WithoutAWindowTheCallbackFollowsTheModalRun) {
    for (const auto& [clickOK, code] : {std::pair{true, 1}, std::pair{false, 0}}) {
        QList<int> codes;
        QString text;
        whenShown([clickOK](NameEditor* editor) { clickAt(centreOf(clickOK ? editor->okBtn : editor->cancelBtn)); });
        const bool started = NameEditor::runModalForWindow(
            nullptr,
            [&](NameEditor* editor, int returnCode) {
                codes.append(returnCode);
                text = editor->string();
            },
            QStringLiteral("Name:"), QStringLiteral("Kept"));
        EXPECT_TRUE(started);
        // The run is over when the call comes back, and so is the callback.
        EXPECT_EQ(codes, QList<int>{code});
        EXPECT_EQ(text, QStringLiteral("Kept"));
    }
}

TEST(NameEditors, ASheetIsTransientAndModalForItsWindowAndOnlyOneAtATime) {
    OwnerWindow owner;
    ASSERT_TRUE(owner.shown());
    QList<int> codes;
    QString text;
    ASSERT_TRUE(NameEditor::runModalForWindow(
        &owner.window,
        [&](NameEditor* editor, int returnCode) {
            codes.append(returnCode);
            text = editor->string();
        },
        QStringLiteral("Name:"), QStringLiteral("First")));
    QPointer<NameEditor> sheet = dynamic_cast<NameEditor*>(orvel::attachedSheet(&owner.window));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Returning at once: the callback comes when the sheet ends.
    EXPECT_TRUE(codes.isEmpty());

    // A second request shows nothing and answers no.
    const int shownBefore = QApplication::topLevelWidgets().size();
    EXPECT_FALSE(NameEditor::runModalForWindow(&owner.window, [&](NameEditor*, int code) { codes.append(code); },
                                               QStringLiteral("Other:"), QStringLiteral("Second")));
    EXPECT_FALSE(NumberEditor::runModalForWindow(&owner.window, nullptr, QStringLiteral("Other:"), QStringLiteral("2")));
    EXPECT_EQ(orvel::attachedSheet(&owner.window), sheet.data());
    QTest::qWait(50);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), shownBefore);

    // The window manager keeps it over its window, as a modal dialog of that window.
    const QString transientFor = xprop(sheet, QStringLiteral("WM_TRANSIENT_FOR"));
    EXPECT_TRUE(transientFor.endsWith(QStringLiteral("0x") + QString::number(owner.window.winId(), 16))) << qPrintable(transientFor);
    EXPECT_TRUE(xprop(sheet, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_MODAL")));
    // Its window takes no clicks meanwhile.
    ASSERT_TRUE(clickAt(centreOf(owner.button)));
    QTest::qWait(200);
    EXPECT_EQ(owner.presses, 0);

    ASSERT_TRUE(clickIntoField(sheet));
    ASSERT_TRUE(typeText(QStringLiteral("!")));
    ASSERT_TRUE(waitUntil([&] { return sheet->string() == QLatin1String("First!"); }));
    ASSERT_TRUE(clickAt(centreOf(sheet->okBtn)));
    ASSERT_TRUE(waitUntil([&] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QList<int>{1});
    EXPECT_EQ(text, QStringLiteral("First!"));
    EXPECT_TRUE(waitUntil([&] { return !sheet; }));
    EXPECT_EQ(orvel::attachedSheet(&owner.window), nullptr);

    // Once it is gone the window takes clicks and sheets again; its close button cancels.
    ASSERT_TRUE(clickAt(centreOf(owner.button)));
    EXPECT_TRUE(waitUntil([&] { return owner.presses == 1; }));
    ASSERT_TRUE(NameEditor::runModalForWindow(&owner.window, [&](NameEditor*, int code) { codes.append(code); },
                                              QStringLiteral("Name:"), QStringLiteral("Again")));
    sheet = dynamic_cast<NameEditor*>(orvel::attachedSheet(&owner.window));
    ASSERT_TRUE(sheet && QTest::qWaitForWindowExposed(sheet));
    ASSERT_TRUE(clickCloseButton(sheet));
    ASSERT_TRUE(waitUntil([&] { return codes.size() == 2; }));
    EXPECT_EQ(codes[1], 0);
}

// A window freed with its sheet up, the caret in the sheet's field, takes the sheet
// along; no answer comes.
TEST(NameEditors, AWindowFreedUnderItsSheetTakesItAlong) {
    QList<int> codes;
    QPointer<NameEditor> sheet;
    {
        OwnerWindow owner;
        ASSERT_TRUE(owner.shown());
        ASSERT_TRUE(NameEditor::runModalForWindow(&owner.window, [&](NameEditor*, int code) { codes.append(code); },
                                                  QStringLiteral("Name:"), QStringLiteral("Gone")));
        sheet = dynamic_cast<NameEditor*>(orvel::attachedSheet(&owner.window));
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(clickIntoField(sheet));
    }
    EXPECT_FALSE(sheet);
    QTest::qWait(100);
    EXPECT_TRUE(codes.isEmpty());
}

TEST(NameEditors, LoadingAnswersNoneWithoutAFile) {
    EXPECT_EQ(NameEditor::loadEditorNamed(QString(), QStringLiteral("Name:"), QStringLiteral("x")), nullptr);
    EXPECT_EQ(NameEditor::loadEditorNamed(QStringLiteral("Absent"), QStringLiteral("Name:"), QStringLiteral("x")), nullptr);
    EXPECT_EQ(NameEditor::loaded(), nullptr);
    // A file whose root is another class gives no number editor.
    EXPECT_EQ(NumberEditor::loadEditorNamed(QStringLiteral("NameEditor"), QStringLiteral("Name:"), QStringLiteral("1")), nullptr);
}

}  // namespace name_editor_test
