// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/StatusLabel.h"

#include <algorithm>

#include <QFontMetrics>
#include <QResizeEvent>

StatusLabel::StatusLabel(QWidget* parent) : QLabel(parent)
{
    // Plain text, so a message containing markup-like characters is shown as typed and not read as
    // rich text.
    setTextFormat(Qt::PlainText);
}

void StatusLabel::setFullText(const QString& text)
{
    m_fullText = text;
    refresh();
}

void StatusLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    // The base handler runs first, so contentsRect() already has the new width when the text is
    // fitted again.
    refresh();
}

void StatusLabel::refresh()
{
    // The room is the contents width less both margins and two more pixels; a label narrower than
    // that gives a negative number, which is clamped to 0 below.
    const int room = contentsRect().width() - 2 * margin() - 2;
    const QString shown = fontMetrics().elidedText(m_fullText, Qt::ElideRight, std::max(room, 0));
    setText(shown);
    // The whole text goes into the tooltip only when the shown text was cut; an empty QString
    // removes the tooltip.
    setToolTip(shown == m_fullText ? QString() : m_fullText);
    setAccessibleName(m_fullText);
}
