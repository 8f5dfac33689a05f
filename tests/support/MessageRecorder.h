#pragma once

// Answers every SkinMessage box while it lives and records what each box showed;
// optionally saves a screenshot of the first box. Shared by the GUI test programs.

#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include "gui/platform/SkinMessage.h"
#include "support/Screenshots.h"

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
};

class MessageRecorder
{
public:
    explicit MessageRecorder(QString screenshot = {})
    {
        platform::SkinMessage::setAutoAnswerHook(
            [this, screenshot](QWidget& box, const QString& text) {
                record(box, text, screenshot);
            });
    }
    ~MessageRecorder() { platform::SkinMessage::setAutoAnswerHook({}); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    /// The texts of the boxes shown so far, in order.
    QStringList texts() const
    {
        QStringList result;
        for (const SeenBox& box : seen) {
            result << box.text;
        }
        return result;
    }

    std::vector<SeenBox> seen;
    QString shot; ///< path of the saved screenshot, empty when none was written

private:
    void record(QWidget& box, const QString& text, const QString& screenshot)
    {
        SeenBox s;
        s.text = text;
        s.title = box.windowTitle();
        s.modal = box.isVisible() && box.isModal();
        if (const auto* mb = qobject_cast<QMessageBox*>(&box)) {
            s.icon = mb->icon();
            s.format = mb->textFormat();
            for (const QAbstractButton* b : mb->buttons()) {
                s.buttons << b->text();
            }
        }
        seen.push_back(s);
        if (!screenshot.isEmpty() && shot.isEmpty()) {
            shot = saveScreenshot(box, screenshot);
        }
    }
};

} // namespace zorvane::testing
