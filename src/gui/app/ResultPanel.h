// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Building one panel of the result list: the name, the address box, the size and the
// buttons of one resource, every control named by its stem plus the panel's number.
//
// A panel keeps its designed geometry up to the window's designed width; a wider panel
// gives the extra room to the name and the address box, and the size keeps its place
// relative to the right edge. A name longer than its room ends in "…" and shows whole in
// its tooltip; the label's "fullText" property always holds the whole name. A size moves
// left when it is longer than its place, up to the buttons; beyond that it ends in "…" too,
// whole in its tooltip and accessible name. Every control carries an accessible name that
// says which result it belongs to.

#include <QString>

#include "core/session/ResultData.h"

class QFrame;
class QPushButton;
class QWidget;
class ItemAddressEdit;

/// The controls of a built panel whose clicks the window binds.
struct TResultPanelControls
{
    QFrame* Panel = nullptr;
    ItemAddressEdit* AddressEdit = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* ThunderButton = nullptr;
    QPushButton* GetAddressButton = nullptr; ///< powerful results only
};

/// Object-name stems of a panel's controls.
namespace ItemStem {
inline constexpr const char* Panel = "ItemPanel";
inline constexpr const char* NameLabel = "ItemNameShowLabel";
inline constexpr const char* AddressLabel = "ItemED2KLabel";
inline constexpr const char* AddressEdit = "ItemED2KShowEdit";
inline constexpr const char* CopyButton = "ItemCopyButton";
inline constexpr const char* ThunderButton = "ItemThunderButton";
inline constexpr const char* GetAddressButton = "ItemGetAddressButton";
inline constexpr const char* SizeLabel = "ItemSizeLabel";
inline constexpr const char* TakenMark = "ItemTakenMark";
} // namespace ItemStem

/// Caption of the get-address button while idle, and while fetching.
inline constexpr const char* kGetAddressCaption = "获取下载地址";
inline constexpr const char* kFetchingCaption = "正在获取...";

/// Height of one panel in pixels.
inline constexpr int kResultPanelHeight = 95;
/// Width up to which a panel keeps its designed geometry (the window's designed width).
inline constexpr int kDesignedPanelWidth = 494;

/// Property of the name label holding the whole name, however the label shows it.
inline constexpr const char* kFullTextProperty = "fullText";
/// Tooltip of the check mark and of the name of a taken result.
inline constexpr const char* kTakenNote = "已复制或已发送到下载工具";

/// Builds panel number `n` as a child of `parent` (not yet placed in any layout).
/// The detail page address of a powerful result is kept in the get-address button's
/// "Hint" property. A taken result shows a check mark before its name, which is dimmer.
TResultPanelControls BuildResultPanel(QWidget* parent, int n, const TResultPanelData& data);

/// Shows or hides the taken look (check mark, dimmer name, tooltips) of panel number `n`.
/// The look is the same whether the result was taken now or in an earlier run.
void SetResultPanelTaken(QFrame& panel, int n, bool taken);

/// Shows panel `panel` as selected or not, and as the current result (the one the keys move
/// from) or not. Its accessible description says "已选中" while selected, before the taken
/// note when it has one.
void SetResultPanelSelected(QFrame& panel, bool selected, bool current);

/// Shows a powerful result's address fetch as running or not: while it runs, the buttons
/// are disabled and the get-address button reads kFetchingCaption; its accessible name
/// follows the caption. Does nothing for a panel without a get-address button.
void SetResultPanelFetching(const TResultPanelControls& controls, bool fetching);

/// Shows why the address of the result could not be fetched (`reason`, e.g.
/// "获取下载地址失败：…") in its empty address box and its tooltip; an empty reason takes
/// the note away.
void SetResultPanelFailure(const TResultPanelControls& controls, const QString& reason);

/// Puts the panel's controls into the Tab order after `previous`, left to right; returns
/// the last of them (`previous` when the panel has none).
QWidget* ChainResultPanelTabOrder(QWidget* previous, const TResultPanelControls& controls);

/// The check mark shown before the name of a taken result.
inline constexpr const char* kTakenMark = "✔";
