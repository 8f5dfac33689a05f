// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/gui/MessageRecorder.h"

#include <QAbstractButton>

#include "gui/platform/SkinMessage.h"
#include "support/gui/Screenshots.h"

namespace zorvane::testing {

// State shared by the recorder and both hooks. The shared_ptr keeps it alive for as long as a hook
// copy held by SkinMessage exists.
struct MessageRecorder::Record
{
    QString screenshotName;
    std::vector<SeenBox> seen;
    QString screenshot;
    bool questionAnswer = false;

    void add(QWidget& box, const QString& text)
    {
        SeenBox s;
        s.text = text;
        s.title = box.windowTitle();
        // Counts as modal only when the box is both visible and modal at the moment the hook runs.
        s.modal = box.isVisible() && box.isModal();
        // Icon, format, selectability and button texts are filled only for a QMessageBox. Any
        // other widget keeps SeenBox's defaults.
        if (const auto* messageBox = qobject_cast<QMessageBox*>(&box)) {
            s.icon = messageBox->icon();
            s.format = messageBox->textFormat();
            s.selectable = messageBox->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
            for (const QAbstractButton* button : messageBox->buttons()) {
                s.buttons << button->text();
            }
        }
        seen.push_back(s);
        // Only the first box is saved as a screenshot. If saving fails the path stays empty, and
        // the next box recorded tries again.
        if (!screenshotName.isEmpty() && screenshot.isEmpty()) {
            screenshot = saveScreenshot(box, screenshotName);
        }
    }
};

MessageRecorder::MessageRecorder(QString screenshotName) : m_record(std::make_shared<Record>())
{
    m_record->screenshotName = std::move(screenshotName);
    // Messages go through the auto-answer hook and are only recorded. Questions go through the ask
    // hook, which returns questionAnswer as it stands at that call, so setQuestionAnswer affects
    // later questions.
    platform::SkinMessage::setAutoAnswerHook(
        [record = m_record](QWidget& box, const QString& text) { record->add(box, text); });
    platform::SkinMessage::setAskAnswerHook([record = m_record](QWidget& box, const QString& text) {
        record->add(box, text);
        return record->questionAnswer;
    });
}

MessageRecorder::~MessageRecorder()
{
    // Both hooks are emptied so that nothing records into this recorder's state once it is gone.
    platform::SkinMessage::setAutoAnswerHook({});
    platform::SkinMessage::setAskAnswerHook({});
}

const std::vector<SeenBox>& MessageRecorder::seen() const
{
    return m_record->seen;
}

QStringList MessageRecorder::texts() const
{
    QStringList texts;
    for (const SeenBox& box : m_record->seen) {
        texts << box.text;
    }
    return texts;
}

void MessageRecorder::clear()
{
    // Only the list is cleared. The screenshot path and the question answer stay.
    m_record->seen.clear();
}

void MessageRecorder::setQuestionAnswer(bool yes)
{
    m_record->questionAnswer = yes;
}

const QString& MessageRecorder::screenshot() const
{
    return m_record->screenshot;
}

} // namespace zorvane::testing
