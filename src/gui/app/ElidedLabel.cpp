// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/ElidedLabel.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QStringList>

ElidedLabel::ElidedLabel(QWidget* parent, const QString& fullText) : QLabel(parent)
{
    // Plain text, so markup in a result's name is drawn as typed and the elided string matches
    // what shows.
    setTextFormat(Qt::PlainText);
    setFullText(fullText);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_fullText = text;
    // The accessible name always carries the whole text, however much of it shows.
    setAccessibleName(m_fullText);
    invalidate();
    refresh();
}

void ElidedLabel::setNote(const QString& note)
{
    m_note = note;
    invalidate();
    refresh();
}

int ElidedLabel::fullWidth() const
{
    // The measurement is cached until invalidate resets it to -1 after a text, note or font
    // change.
    if (m_textWidth < 0) {
        m_textWidth =
            static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_fullText)));
    }
    const QMargins margins = contentsMargins();
    // Adds the margins, so the result compares directly with width() in refresh.
    return m_textWidth + margins.left() + margins.right() + 2 * margin();
}

void ElidedLabel::invalidate()
{
    m_textWidth = -1;
    m_fitted = false;
}

void ElidedLabel::place(const QRect& geometry)
{
    setGeometry(geometry);
    refresh();
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        invalidate();
        refresh();
    }
}

void ElidedLabel::refresh()
{
    // A second call at the same width changes nothing. invalidate clears m_fitted to force a
    // refit.
    if (m_fitted && m_fittedWidth == width()) {
        return;
    }
    // Until the label has been given a size, m_fitted stays false and the whole text shows, so the
    // first real size refits.
    const bool sized = testAttribute(Qt::WA_Resized);
    m_fitted = sized;
    m_fittedWidth = width();
    // The room for glyphs is the contents width minus the margin on both sides. A 120-pixel
    // contents rect with margin 2 leaves 116.
    const int room = contentsRect().width() - 2 * margin();
    const bool whole = !sized || fullWidth() <= width();
    const QString shown =
        whole ? m_fullText : fontMetrics().elidedText(m_fullText, Qt::ElideRight, room);
    // Skips setText when the text is unchanged, since setting it makes the label lay out again.
    if (text() != shown) {
        setText(shown);
    }
    // The tooltip holds the full text only when it was cut, then the note. With neither it is
    // empty, which removes the tooltip.
    QStringList tip;
    if (shown != m_fullText) {
        tip << m_fullText;
    }
    if (!m_note.isEmpty()) {
        tip << m_note;
    }
    setToolTip(tip.join(QLatin1Char('\n')));
}
