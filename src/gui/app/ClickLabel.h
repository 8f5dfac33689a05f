// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A label that reports a click of the left mouse button (link labels, the updater
// prompt).

#include <QLabel>

class ClickLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClickLabel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
