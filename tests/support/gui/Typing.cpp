// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/gui/Typing.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace zorvane::testing {

void typeInto(QLineEdit& edit, const QString& text)
{
    edit.setFocus();
    QString keys;
    const auto pressKeys = [&] {
        QTest::keyClicks(&edit, keys);
        keys.clear();
    };
    // ASCII characters collect in keys, and before each other character the collected keys are
    // clicked, which keeps the text's order. For example "ab电c" clicks "ab", commits "电", then
    // clicks "c".
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            keys += c;
            continue;
        }
        pressKeys();
        QInputMethodEvent commit;
        commit.setCommitString(QString(c));
        QCoreApplication::sendEvent(&edit, &commit);
    }
    pressKeys();
}

void retype(QLineEdit& edit, const QString& text)
{
    edit.setFocus();
    // Ctrl+A selects everything, so the one Backspace removes the whole text wherever the cursor
    // was.
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    typeInto(edit, text);
}

} // namespace zorvane::testing
