// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one recorder of the message boxes a window shows: while it lives, every SkinMessage
// box, message or question, is still shown modally, then recorded (text, title, icon,
// buttons, modality, text format, whether the text can be selected) and answered at once through
// SkinMessage's hooks, so that no box blocks a test; questions are answered "取消" unless the test
// says otherwise. Optionally the first box it records is saved as a screenshot. One recorder at a
// time: the hooks are process-wide, and the recorder resets them when it goes.
//
// What the workers send to a window is recorded by testkit::TestWindow instead.

#include <memory>
#include <vector>

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace zorvane::testing {

/// What one box showed.
struct SeenBox
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
    /// The mouse can select the text, and copy it.
    bool selectable = false;
};

class MessageRecorder
{
public:
    /// With a `screenshotName`, the first box recorded is saved under that name (see
    /// Screenshots.h).
    explicit MessageRecorder(QString screenshotName = {});
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    /// The boxes shown so far, in order.
    const std::vector<SeenBox>& seen() const;
    /// Their texts, in order.
    QStringList texts() const;
    /// Forgets the boxes seen so far (a screenshot already saved stays).
    void clear();
    /// The answer to the questions from now on: true for "确定", false for "取消".
    void setQuestionAnswer(bool yes);

    /// Path of the saved screenshot; empty while none was written.
    const QString& screenshot() const;

private:
    struct Record;
    /// Shared with the hook, which SkinMessage copies for a box being shown.
    std::shared_ptr<Record> m_record;
};

} // namespace zorvane::testing
