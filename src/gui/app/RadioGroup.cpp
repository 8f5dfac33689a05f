// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

// Each button's id is its item's position, so ItemIndex reads the chosen position straight from
// the group.
RadioGroup::RadioGroup(const QStringList& items, QWidget* parent)
    : QWidget(parent), m_buttons(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        // Tab focus only, so a click does not take focus.
        button->setFocusPolicy(Qt::TabFocus);
        m_buttons->addButton(button, i);
        layout->addWidget(button);
    }
}

int RadioGroup::ItemIndex() const
{
    // -1 until a button is checked.
    return m_buttons->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An index without a button is ignored, and the choice stays as it was.
    if (QAbstractButton* button = m_buttons->button(index)) {
        button->setChecked(true);
    }
}
