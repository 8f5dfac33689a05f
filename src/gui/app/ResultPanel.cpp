// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/ResultPanel.h"

#include <algorithm>
#include <optional>

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStringList>

#include "gui/app/ElidedLabel.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/platform/Skin.h"

namespace {

/// Width of a panel when the list shows its scroll bar (494 - 19): at the designed width
/// the size stays clear of the scroll bar whether it is shown or not.
constexpr int kVisiblePanelWidth = 475;
constexpr int kRightMargin = 6;
constexpr int kNameLeft = 100;
constexpr int kNameTop = 11;
constexpr QRect kDesignedAddressGeometry{100, 31, 360, 20};
constexpr int kSizeTop = 65;
/// Least room between the last button and the size text.
constexpr int kSizeGap = 8;

/// The panel of one result. It places the parts that depend on its width: the name and
/// the address box take the room beyond the designed width, the size keeps its distance
/// from the right edge and is right-aligned in its label. A size too long for the room
/// right of the buttons ends in "…" like the name, whole in its tooltip.
class ResultPanelFrame final : public QFrame
{
public:
    ResultPanelFrame(QWidget* parent, const QString& resultName)
        : QFrame(parent), m_resultName(resultName)
    {}

    const QString& resultName() const { return m_resultName; }

    /// The parts are placed when the panel gets its size (a new panel gets its first
    /// resize event when it is first shown), not before.
    /// `sizeLeft` is the size label's designed left edge, `buttonsRight` the right edge of
    /// the last button, which the size never reaches.
    void setParts(ElidedLabel* name, QLineEdit* address, ElidedLabel* size, int sizeLeft,
                  int buttonsRight)
    {
        m_name = name;
        m_address = address;
        m_size = size;
        m_sizeLeft = sizeLeft;
        m_sizeLimit = buttonsRight + kSizeGap;
        if (isVisible()) {
            placeParts();
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        placeParts();
    }

    void changeEvent(QEvent* event) override
    {
        QFrame::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            m_hints.reset(); // text widths may have changed
            placeParts();
        }
    }

private:
    void placeParts()
    {
        if (m_name == nullptr) {
            return;
        }
        const int extra = std::max(0, width() - kDesignedPanelWidth);
        const int right = kVisiblePanelWidth - kRightMargin + extra;

        // A label's size hint lays its text out: asked once, until the font or style changes.
        if (!m_hints) {
            m_hints = Hints{m_name->sizeHint().height(), m_size->sizeHint().height()};
        }
        const int nameRoom = std::max(0, right - kNameLeft);
        m_name->place(QRect(kNameLeft, kNameTop, std::min(m_name->fullWidth(), nameRoom),
                            m_hints->nameHeight));

        m_address->setGeometry(kDesignedAddressGeometry.adjusted(0, 0, extra, 0));

        // The label keeps its designed width, from its designed left edge to the right
        // margin, and moves with the right edge; a size text longer than that room moves
        // the label's left edge so that the text stays whole, up to the buttons: beyond
        // them the text is cut.
        const int sizeRoom = std::max(0, right - m_sizeLimit);
        const int sizeWidth =
            std::min(std::max(m_size->fullWidth(), right - extra - m_sizeLeft), sizeRoom);
        m_size->place(QRect(right - sizeWidth, kSizeTop, sizeWidth, m_hints->sizeHeight));
    }

    struct Hints
    {
        int nameHeight;
        int sizeHeight;
    };

    const QString m_resultName;
    std::optional<Hints> m_hints;
    ElidedLabel* m_name = nullptr;
    QLineEdit* m_address = nullptr;
    ElidedLabel* m_size = nullptr;
    int m_sizeLeft = 0;
    int m_sizeLimit = 0;
};

QString nameOf(const char* stem, int n)
{
    return QLatin1String(stem) + QString::number(n);
}

/// "<caption>：<name>", or the caption alone for a result without a name.
QString forResult(const QString& caption, const QString& name)
{
    return name.isEmpty() ? caption : caption + QStringLiteral("：") + name;
}

/// A centred caption label ("资源名称：", "电驴地址：") of 70 × 21.
QLabel* captionLabel(QFrame* panel, const QString& text, int top)
{
    auto* label = new QLabel(text, panel);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(15, top, 70, 21);
    return label;
}

/// A transparent label coloured by its skin role.
QLabel* valueLabel(QFrame* panel, const QString& name, const QString& text, const char* role)
{
    auto* label = new QLabel(text, panel);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setProperty("skinRole", QLatin1String(role));
    return label;
}

QPushButton* button(QFrame* panel, const QString& name, const QString& text, QRect geometry,
                    const QString& resultName)
{
    auto* result = new QPushButton(text, panel);
    result->setObjectName(name);
    // A button keeps its designed size. Fixed, it does not ask its panel to lay out again
    // when it is polished: with a thousand panels built at once, each such request made
    // Qt look through every event still waiting.
    result->setFixedSize(geometry.size());
    result->move(geometry.topLeft());
    result->setAccessibleName(forResult(text, resultName));
    return result;
}

/// The panel's accessible description: whether it is selected and whether it was taken.
void describe(QFrame& panel)
{
    QStringList parts;
    if (panel.property("selected").toBool()) {
        parts << QStringLiteral("已选中");
    }
    if (panel.property("resultTaken").toBool()) {
        parts << QString::fromUtf8(kTakenNote);
    }
    panel.setAccessibleDescription(parts.join(QStringLiteral("，")));
}

QString resultNameOf(const QFrame& panel)
{
    const auto* frame = dynamic_cast<const ResultPanelFrame*>(&panel);
    return frame ? frame->resultName() : QString();
}

} // namespace

TResultPanelControls BuildResultPanel(QWidget* parent, int n, const TResultPanelData& data)
{
    const bool powerful = data.Kind == ResultKind::Powerful;
    TResultPanelControls controls;

    auto* panel = new ResultPanelFrame(parent, data.Name);
    panel->setObjectName(nameOf(ItemStem::Panel, n));
    panel->setProperty("skinRole", QLatin1String("itemPanel"));
    panel->setFixedHeight(kResultPanelHeight);
    QStringList summary;
    for (const QString& part : {data.Name, data.SizeText.trimmed()}) {
        if (!part.isEmpty()) {
            summary << part;
        }
    }
    panel->setAccessibleName(summary.join(QStringLiteral("，")));
    controls.Panel = panel;

    captionLabel(panel, QStringLiteral("资源名称："), 10);
    // The whole name stays in kFullTextProperty and the accessible name, however it shows.
    auto* name = new ElidedLabel(panel, data.Name);
    name->setProperty(kFullTextProperty, data.Name);
    name->setObjectName(nameOf(ItemStem::NameLabel, n));
    name->setAttribute(Qt::WA_TranslucentBackground);
    name->setProperty("skinRole", QLatin1String("itemName"));
    name->setProperty("taken", data.Taken);
    captionLabel(panel, QStringLiteral("电驴地址："), 35)
        ->setObjectName(nameOf(ItemStem::AddressLabel, n));

    auto* edit = new ItemAddressEdit(panel);
    edit->setObjectName(nameOf(ItemStem::AddressEdit, n));
    edit->setProperty("skinRole", QLatin1String("itemAddress"));
    edit->setAccessibleName(forResult(QStringLiteral("下载地址"), data.Name));
    edit->setText(data.Address);
    edit->setCursorPosition(0);
    edit->setReadOnly(true);
    controls.AddressEdit = edit;

    controls.CopyButton = button(panel, nameOf(ItemStem::CopyButton, n), QStringLiteral("复制地址"),
                                 QRect(13, 60, 75, 25), data.Name);
    controls.ThunderButton = button(panel, nameOf(ItemStem::ThunderButton, n),
                                    QStringLiteral("迅雷下载"), QRect(100, 60, 75, 25), data.Name);
    if (powerful) {
        controls.GetAddressButton =
            button(panel, nameOf(ItemStem::GetAddressButton, n),
                   QString::fromUtf8(kGetAddressCaption), QRect(188, 60, 150, 25), data.Name);
        controls.GetAddressButton->setProperty("Hint", data.DetailUrl);
    }
    // Like the name, a size too long for its room (a hostile page's markup) is cut, and
    // stays whole in the tooltip and the accessible name.
    auto* size = new ElidedLabel(panel, data.SizeText);
    size->setObjectName(nameOf(ItemStem::SizeLabel, n));
    size->setAttribute(Qt::WA_TranslucentBackground);
    size->setProperty("skinRole", QLatin1String("itemSize"));
    size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const QPushButton* lastButton = powerful ? controls.GetAddressButton : controls.ThunderButton;
    panel->setParts(name, edit, size, powerful ? 420 : 400, lastButton->geometry().right() + 1);
    SetResultPanelTaken(*panel, n, data.Taken);
    return controls;
}

void SetResultPanelTaken(QFrame& panel, int n, bool taken)
{
    const QString note = taken ? QString::fromUtf8(kTakenNote) : QString();
    auto* mark =
        panel.findChild<QLabel*>(nameOf(ItemStem::TakenMark, n), Qt::FindDirectChildrenOnly);
    if (mark == nullptr && taken) {
        // Made for the first taken look only: most results are never taken.
        mark = valueLabel(&panel, nameOf(ItemStem::TakenMark, n), QString::fromUtf8(kTakenMark),
                          "itemTaken");
        mark->move(87, kNameTop);
        mark->adjustSize();
        mark->setToolTip(QString::fromUtf8(kTakenNote));
        mark->setAccessibleName(QString::fromUtf8(kTakenNote));
    }
    if (mark != nullptr) {
        mark->setVisible(taken);
    }
    if (auto* name =
            panel.findChild<QLabel*>(nameOf(ItemStem::NameLabel, n), Qt::FindDirectChildrenOnly)) {
        if (auto* nameLabel = dynamic_cast<ElidedLabel*>(name)) {
            nameLabel->setNote(note);
        }
        if (name->property("taken").toBool() != taken) {
            name->setProperty("taken", taken);
            zorvane::platform::repolish(*name);
        }
    }
    panel.setProperty("resultTaken", taken);
    describe(panel);
}

void SetResultPanelSelected(QFrame& panel, bool selected, bool current)
{
    const bool changed = panel.property("selected").toBool() != selected ||
                         panel.property("current").toBool() != current;
    if (!changed) {
        return;
    }
    panel.setProperty("selected", selected);
    panel.setProperty("current", current);
    zorvane::platform::repolish(panel);
    describe(panel);
}

void SetResultPanelFetching(const TResultPanelControls& controls, bool fetching)
{
    if (controls.GetAddressButton == nullptr) {
        return;
    }
    controls.CopyButton->setEnabled(!fetching);
    controls.ThunderButton->setEnabled(!fetching);
    controls.GetAddressButton->setEnabled(!fetching);
    const QString caption = QString::fromUtf8(fetching ? kFetchingCaption : kGetAddressCaption);
    controls.GetAddressButton->setText(caption);
    controls.GetAddressButton->setAccessibleName(
        forResult(caption, controls.Panel ? resultNameOf(*controls.Panel) : QString()));
}

QWidget* ChainResultPanelTabOrder(QWidget* previous, const TResultPanelControls& controls)
{
    for (QWidget* control :
         {static_cast<QWidget*>(controls.AddressEdit), static_cast<QWidget*>(controls.CopyButton),
          static_cast<QWidget*>(controls.ThunderButton),
          static_cast<QWidget*>(controls.GetAddressButton)}) {
        if (control != nullptr) {
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
    return previous;
}

void SetResultPanelFailure(const TResultPanelControls& controls, const QString& reason)
{
    if (controls.AddressEdit == nullptr) {
        return;
    }
    controls.AddressEdit->setPlaceholderText(reason);
    controls.AddressEdit->setToolTip(reason);
    controls.AddressEdit->setAccessibleDescription(reason);
    // The note in a light red that reads on the box's dark ground (7 : 1).
    QPalette palette = controls.AddressEdit->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0xff, 0x9a, 0x9a));
    controls.AddressEdit->setPalette(palette);
}
