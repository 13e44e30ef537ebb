// The row of the folder selector: the folder's icon indented by depth, its name followed by a count,
// a detail line (a search result's parent path) and an accessory button (a tick, a disabled tick,
// an up or a down arrow) whose taps the row reports through its callback. The selector decides the
// values; the row only draws them. Main thread only.
#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>
#include <optional>

inline constexpr auto kFolderCellReuseIdentifier = u"FolderCellReuseId";

class FolderSelectorCell : public ui::TableViewCell {
public:
    // Accessory styles.
    enum Accessory : int {
        AccessoryNone = 0,
        AccessoryCheck = 1,
        AccessoryCheckDisabled = 2,
        AccessoryUpArrow = 3,
        AccessoryDownArrow = 4
    };
    static constexpr double kIndentationWidth = 32.0;

    explicit FolderSelectorCell(
        const QString& reuseIdentifier = QString::fromUtf16(kFolderCellReuseIdentifier));

    // The name (and the count, red for the Outbox's icon style 5), the icon of the style (none for an
    // unknown style), the accessory of the style (none for 0 and above 4) and its callback.
    void configureWithFolderName(const QString& name, std::optional<qint64> count, int folderIconStyle,
                                 int accessoryViewStyle, std::function<void()> accessoryButtonCallback);
    void onAccessoryButtonTapped();

    void layoutSubviews() override;

private:
    void configureTextLabel(const QString& name, std::optional<qint64> count, int folderIconStyle);
    void configureAccessoryView(int style);

    std::function<void()> accessoryButtonTapCallback_;
};
