// SPDX-License-Identifier: GPL-3.0-or-later
// The dark skin, the skinned message and question boxes (as a screen reader reads them)
// and the edit box's Chinese context menu.

#include <functional>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "gui/platform/Skin.h"
#include "gui/platform/SkinEdit.h"
#include "gui/platform/SkinMessage.h"
#include "support/gui/MessageRecorder.h"

using zorvane::platform::SkinEdit;
using zorvane::platform::SkinMessage;
using zorvane::testing::MessageRecorder;

namespace {

// Tests the skin applied to the whole application: its Fusion-based proxy style, dark palette and
// CJK font, the style sheet given to windows or to chosen parts, and the colours and link looks
// picked by the skinRole property. It also checks SkinMessage boxes through MessageRecorder and
// the two answer hooks, covering how a question box answers keys, clicks and closing and what a
// screen reader reads from it. The enable states and actions of SkinEdit's context menu are
// checked last. OnceShown acts on a modal box from a timer while Ask waits in its loop, and
// HooksReset clears both hooks at the end of any test that sets them. The skin is applied once in
// initTestCase, and every slot runs with it in place.
QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* a : menu.actions()) {
        if (!a->isSeparator()) {
            texts << a->text();
        }
    }
    return texts;
}

// Like actionTexts, but keeps only enabled actions, which is what the menu-state rows list.
QStringList enabledTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* a : menu.actions()) {
        if (!a->isSeparator() && a->isEnabled()) {
            texts << a->text();
        }
    }
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr when none does.
QAction* actionNamed(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

/// Every text a screen reader finds in the accessible tree from `face` down: names,
/// descriptions and values.
QStringList accessibleTexts(QAccessibleInterface* face)
{
    QStringList texts;
    // A null interface adds nothing instead of ending the walk.
    if (face == nullptr) {
        return texts;
    }
    // Empty texts are left out, so only what a reader would speak is collected; the node's own
    // texts come first, then its children depth first.
    for (const QAccessible::Text kind :
         {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
        const QString text = face->text(kind);
        if (!text.isEmpty()) {
            texts << text;
        }
    }
    for (int i = 0; i < face->childCount(); ++i) {
        texts << accessibleTexts(face->child(i));
    }
    return texts;
}

/// While it lives, does `act` once to the modal message box as soon as one is shown (while
/// the test waits in its exec()), as a user would.
class OnceShown
{
public:
    explicit OnceShown(std::function<void(QMessageBox&)> act)
    {
        // The timer polls every 10 ms because Ask's modal loop runs inside the test; it stops
        // before acting, so act runs once, on the first modal QMessageBox found. The timer is a
        // member, so polling ends when OnceShown is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, act = std::move(act)] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_timer.stop();
                act(*box);
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

/// Resets both hooks of the message boxes when it goes.
struct HooksReset
{
    HooksReset() = default;
    HooksReset(const HooksReset&) = delete;
    HooksReset& operator=(const HooksReset&) = delete;
    // Both hooks are cleared even if only one was set, so neither carries into later tests.
    ~HooksReset()
    {
        SkinMessage::setAutoAnswerHook({});
        SkinMessage::setAskAnswerHook({});
    }
};

} // namespace

class TestSkin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Applied once for the whole run, so every later check sees the skin's style, palette and
    // font.
    void initTestCase() { zorvane::platform::applySkin(*qApp); }

    void appliesDarkFusionWithCjkFont()
    {
        // Every window gets the skin's style sheet as it is polished, over the skin's style,
        // which is Fusion underneath.
        QWidget window;
        // The sheet is given on polishing, so ensurePolished is needed before reading it.
        window.ensurePolished();
        QCOMPARE(window.styleSheet(), zorvane::platform::skinStyleSheet());
        const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
        QVERIFY(style != nullptr);
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        const QPalette palette = QApplication::palette();
        // Lightness thresholds (below 80 and above 180 on a 0 to 255 scale) check for dark
        // backgrounds and light text without fixing exact colours.
        QVERIFY(palette.color(QPalette::Window).lightness() < 80);
        QVERIFY(palette.color(QPalette::Base).lightness() < 80);
        QVERIFY(palette.color(QPalette::WindowText).lightness() > 180);
        QVERIFY(palette.color(QPalette::ButtonText).lightness() > 180);
        // The font must really resolve, or the Chinese texts render as boxes.
        QCOMPARE(QFontInfo(QApplication::font()).family(),
                 QString::fromLatin1(zorvane::platform::kSkinFontFamily));
        QVERIFY(QFontMetrics(QApplication::font()).inFont(QChar(0x641C))); // 搜
    }

    void windowSkinnedByPartsGivesTheSheetToItsPartsOnly()
    {
        QWidget window;
        auto* bar = new QFrame(&window);
        auto* list = new QFrame(&window);
        auto* button = new QPushButton(QStringLiteral("复制地址"), list);
        // Only bar is listed, so only bar gets the sheet; the window itself stays without one, and
        // its other children keep the skin's style and palette.
        zorvane::platform::skinByParts(window, {bar});
        auto* dialog = new QDialog(&window); // a window opened from it
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.styleSheet().isEmpty());
        QCOMPARE(bar->styleSheet(), zorvane::platform::skinStyleSheet());
        // The rest is drawn by the skin's style itself, in the sheet's colours.
        QCOMPARE(button->style(), QApplication::style());
        // The button has no sheet of its own, so this colour comes from the application palette
        // alone.
        QCOMPARE(button->palette().color(QPalette::ButtonText), QColor(0xf0, 0xf0, 0xf0));
        dialog->ensurePolished();
        // The dialog is polished only now, and it still gets the full sheet although its parent
        // was skinned by parts.
        QCOMPARE(dialog->styleSheet(), zorvane::platform::skinStyleSheet());
    }

    void skinRoleColours_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QColor>("expected");
        // Labels are checked on WindowText and the line edit on Text, the role each of these
        // widgets draws its text with.
        QTest::newRow("name label yellow") << "itemName" << false << QColor(0xff, 0xd8, 0x00);
        QTest::newRow("size label red") << "itemSize" << false << QColor(0xff, 0x6b, 0x6b);
        QTest::newRow("address box white") << "itemAddress" << true << QColor(Qt::white);
        QTest::newRow("copyright red") << "copyright" << false << QColor(0xff, 0x6b, 0x6b);
    }

    void skinRoleColours()
    {
        QFETCH(QString, role);
        QFETCH(bool, edit);
        QFETCH(QColor, expected);
        QWidget window;
        QWidget* widget = edit ? static_cast<QWidget*>(new QLineEdit(&window))
                               : static_cast<QWidget*>(new QLabel(QStringLiteral("文件"), &window));
        // The role is set before polishing so the style sees it when the widget is first polished.
        widget->setProperty("skinRole", role);
        widget->ensurePolished();
        const QPalette::ColorRole colorRole = edit ? QPalette::Text : QPalette::WindowText;
        QCOMPARE(widget->palette().color(colorRole), expected);
    }

    void linkRolesGetHandCursorAndUnderline_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("link");
        QTest::newRow("link") << "link" << true;
        QTest::newRow("copyright") << "copyright" << true;
        QTest::newRow("name label") << "itemName" << false;
    }

    void linkRolesGetHandCursorAndUnderline()
    {
        QFETCH(QString, role);
        QFETCH(bool, link);
        QWidget window;
        auto* label = new QLabel(QStringLiteral("注册论坛用户"), &window);
        label->setProperty("skinRole", role);
        // The window is shown and exposed so the label has been polished before its cursor and
        // font are read.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(label->cursor().shape() == Qt::PointingHandCursor, link);
        QCOMPARE(label->font().underline(), link);
    }

    void messageBoxLooksAsSkinned()
    {
        QWidget owner;
        owner.show();
        // The recorder is given a name here, and the test expects a screenshot to be written for
        // it.
        const MessageRecorder hook(QStringLiteral("message_box"));
        SkinMessage::ShowMessage(&owner, QStringLiteral("强力搜索速度较慢，请耐心等待！"));
        const auto& seen = hook.seen();
        const QString& shot = hook.screenshot();

        QCOMPARE(seen.size(), std::size_t{1});
        QCOMPARE(seen[0].text, QStringLiteral("强力搜索速度较慢，请耐心等待！"));
        QCOMPARE(seen[0].title, QStringLiteral("提示"));
        QCOMPARE(seen[0].icon, QMessageBox::Information);
        QCOMPARE(seen[0].buttons, QStringList{QStringLiteral("确定")});
        QVERIFY(seen[0].modal);
        QVERIFY2(!shot.isEmpty(), "screenshot not written");
    }

    void messageTextIsNeverMarkup()
    {
        const MessageRecorder hook;
        const auto& seen = hook.seen();
        // Text that looks like HTML must be shown as written, so the box's format must be plain
        // text.
        SkinMessage::ShowMessage(nullptr, QStringLiteral("<b>ed2k://|file|x|1|A|/</b>"));
        QCOMPARE(seen.size(), std::size_t{1});
        QCOMPARE(seen[0].format, Qt::PlainText);
    }

    void questionBoxLooksAsSkinned()
    {
        QWidget owner;
        owner.show();
        MessageRecorder hook(QStringLiteral("question_box"));
        const QString question = QStringLiteral("确定要获取全部 35 个结果的地址吗？");
        // The recorder's answer decides what Ask returns, so asking once with each answer gives
        // two records that must look the same.
        hook.setQuestionAnswer(true);
        QVERIFY(SkinMessage::Ask(&owner, question));
        hook.setQuestionAnswer(false);
        QVERIFY(!SkinMessage::Ask(&owner, question));
        const auto& seen = hook.seen();

        QCOMPARE(seen.size(), std::size_t{2});
        QCOMPARE(seen[0].text, question);
        QCOMPARE(seen[0].title, QStringLiteral("提示"));
        QCOMPARE(seen[0].icon, QMessageBox::Question);
        QCOMPARE(seen[0].buttons, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
        QVERIFY(seen[0].modal);
        QCOMPARE(seen[0].format, Qt::PlainText);
        QVERIFY2(!hook.screenshot().isEmpty(), "screenshot not written");
    }

    void questionBoxAnswersAsTheUser_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("answer");
        QTest::newRow("确定 clicked") << "确定" << true;
        QTest::newRow("取消 clicked") << "取消" << false;
        // Enter gives false because the focused default button is 取消, which the check after Ask
        // confirms for every row.
        QTest::newRow("Enter: the default button") << "Enter" << false;
        QTest::newRow("Esc") << "Esc" << false;
        QTest::newRow("box closed") << "close" << false;
    }

    void questionBoxAnswersAsTheUser()
    {
        QFETCH(QString, action);
        QFETCH(bool, answer);
        QWidget owner;
        owner.show();
        QString focused;
        const OnceShown user([&](QMessageBox& box) {
            // Keys go where the focus is, as the user's would.
            QWidget* target = box.focusWidget() != nullptr ? box.focusWidget() : &box;
            if (const auto* button = qobject_cast<QAbstractButton*>(target)) {
                focused = button->text();
            }
            if (action == QLatin1String("Enter")) {
                QTest::keyClick(target, Qt::Key_Return);
            } else if (action == QLatin1String("Esc")) {
                QTest::keyClick(target, Qt::Key_Escape);
            } else if (action == QLatin1String("close")) {
                box.close();
            } else {
                // Clicks the button whose text equals the row's action.
                for (QAbstractButton* button : box.buttons()) {
                    if (button->text() == action) {
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
        });
        QCOMPARE(SkinMessage::Ask(&owner, QStringLiteral("继续吗？")), answer);
        // Focus must start on 取消 whatever the action, so Enter alone answers no.
        QCOMPARE(focused, QStringLiteral("取消"));
    }

    void autoAnswerHookAloneAnswersQuestionsNo()
    {
        // Users of the message hook alone (benchmarks, older tests) are never blocked.
        const HooksReset reset;
        QStringList asked;
        SkinMessage::setAutoAnswerHook([&asked](QWidget&, const QString& text) { asked << text; });
        // With only the message hook set, Ask passes the question to it and answers false without
        // waiting for a user.
        QVERIFY(!SkinMessage::Ask(nullptr, QStringLiteral("删除吗？")));
        QCOMPARE(asked, QStringList{QStringLiteral("删除吗？")});
    }

    void boxesAreReadByScreenReaders_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("message") << false << QStringList{QStringLiteral("确定")};
        QTest::newRow("question") << true
                                  << QStringList{QStringLiteral("确定"), QStringLiteral("取消")};
    }

    void boxesAreReadByScreenReaders()
    {
        QFETCH(bool, question);
        QFETCH(QStringList, buttons);
        const QString text = QStringLiteral("强力搜索速度较慢，请耐心等待！");
        QString name;
        QString description;
        QStringList texts;
        // Reads the box's own name and description, and gathers the remaining texts from its
        // children only, so the text and button labels must be found below the box itself.
        const auto read = [&](QWidget& box) {
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
            if (face != nullptr) {
                name = face->text(QAccessible::Name);
                description = face->text(QAccessible::Description);
                for (int i = 0; i < face->childCount(); ++i) {
                    texts << accessibleTexts(face->child(i));
                }
            }
        };
        const HooksReset reset;
        // The message hook serves ShowMessage and the ask hook serves Ask, which answers false
        // here; both read the box while it exists.
        SkinMessage::setAutoAnswerHook([&read](QWidget& box, const QString&) { read(box); });
        SkinMessage::setAskAnswerHook([&read](QWidget& box, const QString&) {
            read(box);
            return false;
        });
        if (question) {
            SkinMessage::Ask(nullptr, text);
        } else {
            SkinMessage::ShowMessage(nullptr, text);
        }

        // The box's name is its title and its description is the message; the message and every
        // button label must also appear among its children.
        QCOMPARE(name, QStringLiteral("提示"));
        QCOMPARE(description, text);
        QVERIFY2(texts.contains(text), qPrintable(texts.join(QLatin1Char('|'))));
        for (const QString& button : buttons) {
            QVERIFY2(texts.contains(button), qPrintable(button));
        }
    }

    void editMenuTexts()
    {
        SkinEdit edit;
        const auto menu = edit.createSkinContextMenu();
        // Order and wording are compared exactly, with separators excluded.
        const QStringList expected{QStringLiteral("撤销"), QStringLiteral("剪切"),
                                   QStringLiteral("复制"), QStringLiteral("粘贴"),
                                   QStringLiteral("删除"), QStringLiteral("全选l")};
        QCOMPARE(actionTexts(*menu), expected);
    }

    void editMenuStates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("enabled");

        // Each row sets the text, selection, read-only and password modes and the clipboard, then
        // lists the enabled actions in menu order. For example, read-only with all selected leaves
        // only 复制 even though the clipboard has text, while a password box leaves 粘贴 and 删除 but
        // not 剪切 or 复制.
        QTest::newRow("empty box, empty clipboard")
            << "" << false << false << false << "" << QStringList{};
        QTest::newRow("empty box, text on clipboard")
            << "" << false << false << false << "abc" << QStringList{"粘贴"};
        QTest::newRow("text, nothing selected")
            << "ed2k" << false << false << false << "" << QStringList{"全选l"};
        QTest::newRow("text, all selected")
            << "ed2k" << true << false << false << "" << QStringList{"剪切", "复制", "删除"};
        QTest::newRow("read-only, all selected")
            << "ed2k" << true << true << false << "abc" << QStringList{"复制"};
        QTest::newRow("password, all selected")
            << "secret" << true << false << true << "abc" << QStringList{"粘贴", "删除"};
    }

    void editMenuStates()
    {
        QFETCH(QString, text);
        QFETCH(bool, selectAll);
        QFETCH(bool, readOnly);
        QFETCH(bool, password);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, enabled);

        // The clipboard is set first because the paste action's state is read when the menu is
        // built.
        QApplication::clipboard()->setText(clipboard);
        SkinEdit edit;
        edit.setText(text);
        edit.setReadOnly(readOnly);
        edit.setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
        if (selectAll) {
            edit.selectAll();
        }
        const auto menu = edit.createSkinContextMenu();
        QCOMPARE(enabledTexts(*menu), enabled);
    }

    void editMenuActionsAct()
    {
        SkinEdit edit;
        edit.show();
        // Typing with keyClicks rather than setText gives the edit an undo step, which is what
        // enables 撤销.
        QTest::keyClicks(&edit, QStringLiteral("abc"));
        {
            // Each menu is built in its own block, so its states reflect the edit as it is at that
            // moment.
            const auto menu = edit.createSkinContextMenu();
            QVERIFY(actionNamed(*menu, QStringLiteral("撤销"))->isEnabled());
            actionNamed(*menu, QStringLiteral("全选l"))->trigger();
        }
        QCOMPARE(edit.selectedText(), QStringLiteral("abc"));
        {
            const auto menu = edit.createSkinContextMenu();
            // Copy and then delete on the full selection leave the box empty and abc on the
            // clipboard, and the next menu's paste puts it back.
            actionNamed(*menu, QStringLiteral("复制"))->trigger();
            actionNamed(*menu, QStringLiteral("删除"))->trigger();
        }
        QCOMPARE(edit.text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("abc"));
        {
            const auto menu = edit.createSkinContextMenu();
            actionNamed(*menu, QStringLiteral("粘贴"))->trigger();
        }
        QCOMPARE(edit.text(), QStringLiteral("abc"));
    }
};

QTEST_MAIN(TestSkin)
#include "tst_skin.moc"
