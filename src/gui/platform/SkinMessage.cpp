// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/SkinMessage.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace zorvane::platform {

namespace {

SkinMessage::AutoAnswerHook& autoAnswerHook()
{
    static SkinMessage::AutoAnswerHook hook;
    return hook;
}

} // namespace

void SkinMessage::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(parent != nullptr ? parent : QApplication::activeWindow());
    box.setObjectName(QStringLiteral("SkinMessageBox"));
    box.setWindowTitle(QString::fromUtf8(kTitle));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText); // texts may come from outside: never markup
    box.setText(text);
    QPushButton* ok = box.addButton(QString::fromUtf8(kOkText), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setWindowModality(Qt::ApplicationModal);

    // Copied so that a hook replaced while the box is open still finishes cleanly.
    if (AutoAnswerHook hook = autoAnswerHook()) {
        QTimer::singleShot(0, &box, [&box, &text, hook = std::move(hook)] {
            hook(box, text);
            box.done(QMessageBox::Ok);
        });
    }
    box.exec();
}

void SkinMessage::setAutoAnswerHook(AutoAnswerHook hook)
{
    autoAnswerHook() = std::move(hook);
}

} // namespace zorvane::platform
