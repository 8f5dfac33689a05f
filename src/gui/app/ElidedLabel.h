// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A one-line label that shows as much of its text as its width holds, ending in "…" when
// cut, with the whole text in its tooltip and its accessible name, so that neither the
// user nor a screen reader loses the end of a long text: a result's name, the status
// line. A note (e.g. that a result was taken) may follow the text in the tooltip. The shown
// text follows the label's width and font; until the label is first given a size (Qt's
// default size says nothing of its room) it shows the whole text.

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr, const QString& fullText = {});

    /// Shows `text`, cut to the width when it is too long.
    void setFullText(const QString& text);
    /// The whole text last set, however much of it shows.
    const QString& fullText() const { return m_fullText; }

    /// A line added to the tooltip after the text; empty for none.
    void setNote(const QString& note);

    /// The width that shows the whole text.
    int fullWidth() const;

    /// Places the label; a hidden label gets its resize event only when shown, so the
    /// shown text follows the new width here.
    void place(const QRect& geometry);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// Fits the shown text to the current width, unless nothing changed since last time.
    void refresh();
    /// The text, the note or the font changed: the next refresh fits the text again.
    void invalidate();

    QString m_fullText;
    QString m_note;
    /// Advance of the whole text in the label's font; -1 until measured (laying a text out
    /// is the dearest part of a label).
    mutable int m_textWidth = -1;
    bool m_fitted = false; ///< the shown text was fitted to a size given, m_fittedWidth
    int m_fittedWidth = 0;
};
