// Icon and text buttons: every tappable icon is a custom button made by one factory here, with its
// bundle images per state, sized to its image, running the caller's action on touch-up-inside. Also
// the layout operations these buttons need (image to the leading or trailing edge, the title over
// the image, the 44-point touch minimum, single-line title measuring), setting a value for several
// states at once, the priority, rights-protection and meeting image setters, and the accessibility
// helpers.
//
// Factories are templates on the button class made, so a subclass gets an instance of itself. The
// icon factories are listed in VESQUOR_ICON_BUTTONS: name, kind; each is also a function of that
// name (irmButtonWithTarget(action), ...). Main thread only.
#pragma once

#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"

#include <memory>

namespace ButtonUtils {

using Action = std::function<void()>;

// The application-reserved control state.
inline constexpr unsigned kControlStateApplication = 0x10000;

// Base factories: a custom button at (0, 0) of the image's size with the image(s) and the action.
void configureWithImages(ui::Button& button, const ui::Image& image, const ui::Image& highlighted,
                         const ui::Image& disabled, const ui::Image& selected, Action action);
template <class B = ui::Button> std::shared_ptr<B> buttonWithImage(const ui::Image& image, Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureWithImages(*button, image, {}, {}, {}, std::move(action));
    return button;
}
template <class B = ui::Button>
std::shared_ptr<B> buttonWithImageHighlightedImage(const ui::Image& image, const ui::Image& highlighted,
                                                   Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureWithImages(*button, image, highlighted, {}, {}, std::move(action));
    return button;
}
template <class B = ui::Button>
std::shared_ptr<B> buttonWithImageHighlightedImageDisabledImage(const ui::Image& image,
                                                                const ui::Image& highlighted,
                                                                const ui::Image& disabled, Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureWithImages(*button, image, highlighted, disabled, {}, std::move(action));
    return button;
}
// The selected image also for selected-and-highlighted.
template <class B = ui::Button>
std::shared_ptr<B> buttonWithImageHighlightedImageSelectedImage(const ui::Image& image,
                                                                const ui::Image& highlighted,
                                                                const ui::Image& selected, Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureWithImages(*button, image, highlighted, {}, selected, std::move(action));
    return button;
}
void configureTitle(ui::Button& button, const QString& title, const QColor& textColor,
                    const QColor& highlightTextColor);
template <class B = ui::Button>
std::shared_ptr<B> buttonWithImageHighlightedImageTitle(const ui::Image& image, const ui::Image& highlighted,
                                                        const QString& title, const QColor& textColor,
                                                        const QColor& highlightTextColor, Action action) {
    auto button = buttonWithImageHighlightedImage<B>(image, highlighted, std::move(action));
    configureTitle(*button, title, textColor, highlightTextColor);
    return button;
}

// Text buttons, sized to fit.
void configureCustomTitle(ui::Button& button, const QString& title, const QColor& textColor,
                          const ui::Font& font, Action action);
template <class B = ui::Button>
std::shared_ptr<B> customButtonWithTitle(const QString& title, const QColor& textColor, const ui::Font& font,
                                         Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureCustomTitle(*button, title, textColor, font, std::move(action));
    return button;
}
void configureCustomTitleWithBackgrounds(ui::Button& button, const QString& title,
                                         const QColor& normalTextColor, const QColor& highlightedTextColor,
                                         const QColor& normalBackgroundColor,
                                         const QColor& highlightedBackgroundColor, const ui::Font& font,
                                         Action action);
template <class B = ui::Button>
std::shared_ptr<B> customButtonWithTitleAndBackgrounds(const QString& title, const QColor& normalTextColor,
                                                       const QColor& highlightedTextColor,
                                                       const QColor& normalBackgroundColor,
                                                       const QColor& highlightedBackgroundColor,
                                                       const ui::Font& titleFont, Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureCustomTitleWithBackgrounds(*button, title, normalTextColor, highlightedTextColor,
                                        normalBackgroundColor, highlightedBackgroundColor, titleFont,
                                        std::move(action));
    return button;
}

// name, kind
#define VESQUOR_ICON_BUTTONS(X)                                                                              \
    X(irmButtonWithTarget, Irm)                                                                              \
    X(priorityButtonWithTarget, Priority)                                                                    \
    X(addContactButtonWithTarget, AddContact)                                                                \
    X(newMessageButtonWithTarget, NewMessage)                                                                \
    X(documentShareButtonWithTarget, DocumentShare)                                                          \
    X(checkButtonWithTarget, Check)                                                                          \
    X(checkDisabledButtonWithTarget, CheckDisabled)                                                          \
    X(smallUpArrowButtonWithTarget, SmallUpArrow)                                                            \
    X(smallDownArrowButtonWithTarget, SmallDownArrow)                                                        \
    X(collapseDetailsButtonWithTarget, CollapseDetails)                                                      \
    X(expandDetailsButtonWithTarget, ExpandDetails)                                                          \
    X(largeUpArrowButtonWithTarget, LargeUpArrow)                                                            \
    X(largeDownArrowButtonWithTarget, LargeDownArrow)                                                        \
    X(messagePreviewButtonWithTarget, MessagePreview)                                                        \
    X(trashButtonWithTarget, Trash)                                                                          \
    X(flagButtonWithTarget, Flag)                                                                            \
    X(moveButtonWithTarget, Move)                                                                            \
    X(settingsButtonWithTarget, Settings)                                                                    \
    X(listButtonWithTarget, List)                                                                            \
    X(minimizeButtonWithTarget, Minimize)                                                                    \
    X(toggleMasterButtonWithTarget, ToggleMaster)                                                            \
    X(importButtonWithTarget, Import)                                                                        \
    X(stopDownloadButtonWithTarget, StopDownload)                                                            \
    X(downloadButtonWithTarget, Download)                                                                    \
    X(errorButtonWithTarget, Error)                                                                          \
    X(syncButtonWithTarget, Sync)                                                                            \
    X(replyButtonWithTarget, Reply)                                                                          \
    X(replyAllButtonWithTarget, ReplyAll)                                                                    \
    X(attachmentButtonWithTarget, Attachment)                                                                \
    X(markOfflineButtonWithTarget, MarkOffline)                                                              \
    X(addButtonWithTarget, Add)                                                                              \
    X(informationButtonWithTarget, Information)                                                              \
    X(accessoryViewDeleteButtonWithTarget, AccessoryViewDelete)                                              \
    X(menuButtonWithTarget, Menu)                                                                            \
    X(selectButtonWithTarget, Select)                                                                        \
    X(closeButtonWithTarget, Close)                                                                          \
    X(selectCheckButtonWithTarget, SelectCheck)                                                              \
    X(selectXButtonWithTarget, SelectX)                                                                      \
    X(selectMaybeButtonWithTarget, SelectMaybe)                                                              \
    X(lateButtonWithTarget, Late)                                                                            \
    X(callButtonWithTarget, Call)                                                                            \
    X(meetingButtonWithTarget, Meeting)                                                                      \
    X(messageButtonWithTarget, Message)                                                                      \
    X(vipImportButtonWithTarget, VipImport)                                                                  \
    X(vipButtonWithTarget, Vip)                                                                              \
    X(noVipContactsButtonWithTarget, NoVipContacts)

enum class IconButtonKind {
#define VESQUOR_ICON_KIND(name, kind) kind,
    VESQUOR_ICON_BUTTONS(VESQUOR_ICON_KIND)
#undef VESQUOR_ICON_KIND
};

// Gives a new custom button the images, title and extras of the kind.
void configureIconButton(ui::Button& button, IconButtonKind kind, Action action);
template <class B = ui::Button> std::shared_ptr<B> iconButton(IconButtonKind kind, Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureIconButton(*button, kind, std::move(action));
    return button;
}
#define VESQUOR_ICON_FACTORY(name, kind)                                                                     \
    template <class B = ui::Button> std::shared_ptr<B> name(Action action) {                                 \
        return iconButton<B>(IconButtonKind::kind, std::move(action));                                       \
    }
VESQUOR_ICON_BUTTONS(VESQUOR_ICON_FACTORY)
#undef VESQUOR_ICON_FACTORY

// The calendar icon with the given title over it (the day number), then the touch minimum.
void configureTodayButton(ui::Button& button, const QString& title, Action action);
template <class B = ui::Button> std::shared_ptr<B> todayButtonWithTitle(const QString& title, Action action) {
    auto button = std::make_shared<B>(ui::ButtonType::Custom);
    configureTodayButton(*button, title, std::move(action));
    return button;
}

// State setters: 0 low, 1 normal, 2 high (other values change nothing); locked or not; meeting type
// 0 any link, 1 the meeting product's (other values change nothing).
void setButtonImageForMailPriority(ui::Button& button, unsigned priority);
void setButtonImageForIRMLocked(ui::Button& button, bool locked);
void setButtonImageForMeetingType(ui::Button& button, unsigned type);

// The value for the state and for the state with every non-empty subset of the mask's highlighted,
// disabled and selected bits.
void setImageForStateOrOtherStates(ui::Button& button, const ui::Image& image, unsigned state,
                                   unsigned others);
void setTitleForStateOrOtherStates(ui::Button& button, const QString& title, unsigned state, unsigned others);
void setAttributedTitleForStateOrOtherStates(ui::Button& button, const ui::AttributedString& title,
                                             unsigned state, unsigned others);

ui::Image defaultImage(const ui::Button& button);
void setDefaultImage(ui::Button& button, const ui::Image& image);
QString defaultTitle(const ui::Button& button);
void setDefaultTitle(ui::Button& button, const QString& title);
QColor defaultTitleColor(const ui::Button& button);
void setDefaultTitleColor(ui::Button& button, const QColor& color);

// At least 44 x 44 points (one dimension for the other two), the origin kept; never smaller.
void sizeForTouchGuidelines(ui::View& view);
void sizeHeightForTouchGuidelines(ui::View& view);
void sizeWidthForTouchGuidelines(ui::View& view);
void sizeForDefaultImage(ui::Button& button);
QSizeF intrinsicSizeWithContentInsets(const ui::Button& button);
// The normal title's size on one line within the width (the width at most `maxWidth`).
QSizeF singleLineTitleSizeWithMaxWidth(const ui::Button& button, double maxWidth);
QSizeF visibleSingleLineTitleSizeWithMaxWidth(const ui::Button& button, double maxWidth);
double widthOfTitle(const ui::Button& button);

void alignLeft(ui::Button& button);
void alignMidLeft(ui::Button& button);
void alignRight(ui::Button& button);
void alignMidRight(ui::Button& button);
void alignCenter(ui::Button& button);
void alignLeading(ui::Button& button);
void alignMidLeading(ui::Button& button);
void alignTrailing(ui::Button& button);
void alignMidTrailing(ui::Button& button);
// The title over the image (title insets moved left by image and title widths).
void centerTextInImage(ui::Button& button);

} // namespace ButtonUtils

// Accessibility traits, as bits.
enum AccessibilityTraits : unsigned long long {
    AccessibilityTraitNone = 0,
    AccessibilityTraitButton = 1 << 0,
    AccessibilityTraitImage = 1 << 2,
    AccessibilityTraitSelected = 1 << 3,
    AccessibilityTraitStaticText = 1 << 6,
};

namespace AccessibilityUtils {
// The view becomes an accessibility element with the label and the traits (kept in the widget's
// "accessibilityTraits" property).
void makeAccessibleWithAccessibilityLabelAndTraitsMask(ui::View& view, const QString& label,
                                                       unsigned long long traits);
unsigned long long accessibilityTraits(const ui::View& view);
// A button: the button trait.
void makeAccessibleWithAccessibilityLabel(ui::Button& button, const QString& label);
void makeAccessibleWithAccessibilityLabel(ui::BarButtonItem& item, const QString& label);
} // namespace AccessibilityUtils
