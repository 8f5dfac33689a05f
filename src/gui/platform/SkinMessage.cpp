// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/SkinMessage.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace zorvane::platform {

namespace {

/// The hooks of the tests, kept together.
struct Hooks
{
    SkinMessage::AutoAnswerHook autoAnswer;
    SkinMessage::AskAnswerHook askAnswer;
};

Hooks& hooks()
{
    static Hooks hooks;
    return hooks;
}

/// The window a box is shown over.
QWidget* ownerOf(QWidget* parent)
{
    return parent != nullptr ? parent : QApplication::activeWindow();
}

/// What both kinds of box share: name, title, icon, the text as plain text that the mouse
/// can select and copy (an address, an error), the names a screen reader reads, and
/// modality.
void setUp(QMessageBox& box, QMessageBox::Icon icon, const QString& text)
{
    box.setObjectName(QStringLiteral("SkinMessageBox"));
    box.setWindowTitle(QString::fromUtf8(SkinMessage::kTitle));
    box.setIcon(icon);
    box.setTextFormat(Qt::PlainText); // texts may come from outside: never markup
    box.setText(text);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setAccessibleName(QString::fromUtf8(SkinMessage::kTitle));
    box.setAccessibleDescription(text);
    box.setWindowModality(Qt::ApplicationModal);
}

} // namespace

void SkinMessage::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(ownerOf(parent));
    setUp(box, QMessageBox::Information, text);
    QPushButton* ok = box.addButton(QString::fromUtf8(kOkText), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);

    // Copied so that a hook replaced while the box is open still finishes cleanly.
    if (AutoAnswerHook hook = hooks().autoAnswer) {
        QTimer::singleShot(0, &box, [&box, &text, hook = std::move(hook)] {
            hook(box, text);
            box.done(QMessageBox::Ok);
        });
    }
    box.exec();
}

bool SkinMessage::Ask(QWidget* parent, const QString& text)
{
    QMessageBox box(ownerOf(parent));
    setUp(box, QMessageBox::Question, text);
    QPushButton* ok = box.addButton(QString::fromUtf8(kOkText), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QString::fromUtf8(kCancelText), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);

    // Copied so that a hook replaced while the box is open still finishes cleanly. The
    // answer goes through the button, as the user's click would.
    AskAnswerHook hook = hooks().askAnswer;
    if (!hook && hooks().autoAnswer) {
        hook = [autoAnswer = hooks().autoAnswer](QWidget& shown, const QString& asked) {
            autoAnswer(shown, asked);
            return false;
        };
    }
    if (hook) {
        QTimer::singleShot(0, &box, [&box, &text, ok, cancel, hook = std::move(hook)] {
            (hook(box, text) ? ok : cancel)->click();
        });
    }
    box.exec();
    return box.clickedButton() == ok;
}

void SkinMessage::setAutoAnswerHook(AutoAnswerHook hook)
{
    hooks().autoAnswer = std::move(hook);
}

void SkinMessage::setAskAnswerHook(AskAnswerHook hook)
{
    hooks().askAnswer = std::move(hook);
}

} // namespace zorvane::platform
