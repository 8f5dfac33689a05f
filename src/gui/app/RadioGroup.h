// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A column of radio buttons, one of which is chosen; ItemIndex is the chosen one's
// position (-1 when none).

#include <QStringList>
#include <QWidget>

class QButtonGroup;

class RadioGroup : public QWidget
{
    Q_OBJECT

public:
    RadioGroup(const QStringList& items, QWidget* parent = nullptr);

    int ItemIndex() const;
    void setItemIndex(int index);

private:
    QButtonGroup* m_buttons;
};
