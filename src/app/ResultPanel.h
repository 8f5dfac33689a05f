#pragma once

// Building one panel of the result list: the name, the address box, the size and the
// buttons of one resource, every control named by its stem plus the panel's number.

#include <QString>

class QFrame;
class QPushButton;
class QWidget;
class ItemAddressEdit;

/// The two kinds of result: from the search service, or from the powerful search
/// (whose address is fetched on demand).
enum class ResultKind
{
    Service,
    Powerful
};

/// What a panel shows.
struct TResultPanelData
{
    ResultKind Kind = ResultKind::Service;
    QString Name;      ///< the resource's name
    QString Address;   ///< the ed2k address; empty for a powerful result
    QString SizeText;  ///< the text of the size label
    QString DetailUrl; ///< powerful result: address of its detail page
};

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
} // namespace ItemStem

/// Caption of the get-address button while idle, and while fetching.
inline constexpr const char* kGetAddressCaption = "获取下载地址";
inline constexpr const char* kFetchingCaption = "正在获取...";

/// Height of one panel in pixels.
inline constexpr int kResultPanelHeight = 95;

/// Builds panel number `n` as a child of `parent` (not yet placed in any layout).
/// The detail page address of a powerful result is kept in the get-address button's
/// "Hint" property.
TResultPanelControls BuildResultPanel(QWidget* parent, int n, const TResultPanelData& data);
