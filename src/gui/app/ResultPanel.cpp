// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/ResultPanel.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "gui/app/ItemAddressEdit.h"

namespace {

/// Width of a panel when the list shows its scroll bar (494 - 19).
constexpr int kVisiblePanelWidth = 475;
constexpr int kSizeLabelMargin = 6;

QString nameOf(const char* stem, int n)
{
    return QLatin1String(stem) + QString::number(n);
}

/// A centred caption label ("资源名称：", "电驴地址：") of 70 × 21.
QLabel* captionLabel(QFrame* panel, const QString& text, int top)
{
    auto* label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(15, top, 70, 21);
    return label;
}

/// A transparent label sized to its text, coloured by its skin role.
QLabel* valueLabel(QFrame* panel, const QString& name, const QString& text, const char* role,
                   QPoint at)
{
    auto* label = new QLabel(text, panel);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setProperty("skinRole", QLatin1String(role));
    label->move(at);
    label->adjustSize();
    return label;
}

QPushButton* button(QFrame* panel, const QString& name, const QString& text, QRect geometry)
{
    auto* result = new QPushButton(text, panel);
    result->setObjectName(name);
    result->setGeometry(geometry);
    return result;
}

/// Re-applies the style sheet after a property that it reads has changed.
void repolish(QWidget& widget)
{
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
}

} // namespace

TResultPanelControls BuildResultPanel(QWidget* parent, int n, const TResultPanelData& data)
{
    const bool powerful = data.Kind == ResultKind::Powerful;
    TResultPanelControls controls;

    auto* panel = new QFrame(parent);
    panel->setObjectName(nameOf(ItemStem::Panel, n));
    panel->setProperty("skinRole", QLatin1String("itemPanel"));
    panel->setFixedHeight(kResultPanelHeight);
    controls.Panel = panel;

    captionLabel(panel, QStringLiteral("资源名称："), 10);
    QLabel* mark = valueLabel(panel, nameOf(ItemStem::TakenMark, n), QString::fromUtf8(kTakenMark),
                              "itemTaken", QPoint(87, 11));
    mark->setVisible(data.Taken);
    valueLabel(panel, nameOf(ItemStem::NameLabel, n), data.Name, "itemName", QPoint(100, 11))
        ->setProperty("taken", data.Taken);
    captionLabel(panel, QStringLiteral("电驴地址："), 35)
        ->setObjectName(nameOf(ItemStem::AddressLabel, n));

    auto* edit = new ItemAddressEdit(panel);
    edit->setObjectName(nameOf(ItemStem::AddressEdit, n));
    edit->setProperty("skinRole", QLatin1String("itemAddress"));
    edit->setText(data.Address);
    edit->setCursorPosition(0);
    edit->setReadOnly(true);
    edit->setGeometry(100, 31, 360, 20);
    controls.AddressEdit = edit;

    controls.CopyButton = button(panel, nameOf(ItemStem::CopyButton, n), QStringLiteral("复制地址"),
                                 QRect(13, 60, 75, 25));
    controls.ThunderButton = button(panel, nameOf(ItemStem::ThunderButton, n),
                                    QStringLiteral("迅雷下载"), QRect(100, 60, 75, 25));
    if (powerful) {
        controls.GetAddressButton =
            button(panel, nameOf(ItemStem::GetAddressButton, n),
                   QString::fromUtf8(kGetAddressCaption), QRect(188, 60, 150, 25));
        controls.GetAddressButton->setProperty("Hint", data.DetailUrl);
    }
    QLabel* size = valueLabel(panel, nameOf(ItemStem::SizeLabel, n), data.SizeText, "itemSize",
                              QPoint(powerful ? 420 : 400, 65));
    // The list's scroll bar takes the right edge of the panel; a long size text moves
    // left just enough to stay whole instead of being cut off.
    const int rightLimit = kVisiblePanelWidth - kSizeLabelMargin - size->width();
    if (size->x() > rightLimit) {
        size->move(std::max(rightLimit, 0), size->y());
    }
    return controls;
}

void SetResultPanelTaken(QFrame& panel, int n, bool taken)
{
    if (auto* mark =
            panel.findChild<QLabel*>(nameOf(ItemStem::TakenMark, n), Qt::FindDirectChildrenOnly)) {
        mark->setVisible(taken);
    }
    if (auto* name =
            panel.findChild<QLabel*>(nameOf(ItemStem::NameLabel, n), Qt::FindDirectChildrenOnly);
        name && name->property("taken").toBool() != taken) {
        name->setProperty("taken", taken);
        repolish(*name);
    }
}
