// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The status line's text: a label that shows as much of its text as its width holds,
// ending in "…" when cut, with the whole text in its tooltip and its accessible name, so
// that neither the user nor a screen reader loses the end of a long message (a failure's
// reason, say). The shown text follows the label's width.

#include <QLabel>
#include <QString>

class StatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    /// Shows `text`, cut to the width when it is too long.
    void setFullText(const QString& text);
    /// The whole text last set, however much of it shows.
    const QString& fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Fits the shown text to the current width.
    void refresh();

    QString m_fullText;
};
