/*
 * Buttons are set up here by plain functions that work on an existing button, so the factory
 * templates in the header only have to create an instance of the wanted class and pass it on. An
 * icon kind is looked up in a constant table, and its row decides which images, title, label and
 * identifier the button receives. The layout helpers then measure what the button currently holds
 * and store the result as fixed insets or a new frame. Images, title and font must therefore be in
 * place before aligning or centring, and the touch minimum has to follow anything that resets the
 * frame. No mutable state is kept here; results live in the button or view passed in.
 */
#include "ui/toolkit/ButtonUtils.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ImageUtils.h"
#include "ui/toolkit/RTLSupport.h"

#include <limits>

namespace {

// A null name gives a null image, which configureWithImages skips for the optional states. Table
// rows can therefore leave image names out without a special case.
ui::Image named(const char16_t* name) {
    return name ? ui::Image::imageNamed(QString::fromUtf16(name)) : ui::Image();
}

// Selects which of a row's images reach configureWithImages, and whether the title is set together
// with its colours. The meaning of IconSpec::other depends on this value.
enum class IconBase { One, Highlighted, HighlightedDisabled, HighlightedSelected, HighlightedTitle };

// Rows are filled by position, so a new field belongs at the end, with a default, unless every row
// is changed. A null pointer or false means that the button does not get that extra.
struct IconSpec {
    ButtonUtils::IconButtonKind kind;
    IconBase base;
    const char16_t* normal;
    const char16_t* highlighted = nullptr;
    // Read only for HighlightedDisabled and HighlightedSelected; with another base a name given
    // here has no effect.
    const char16_t* other = nullptr; // disabled or selected image
    const char16_t* label = nullptr; // accessibility label (localised)
    const char16_t* title = nullptr; // localised title
    // Applies to the normal and highlighted images only; the image in `other` is never flipped.
    bool mirrored = false;
    const char16_t* identifier = nullptr;
};

using K = ButtonUtils::IconButtonKind;
using B = IconBase;

// The lookup compares kinds and takes the first match, so row order is free but a second row for
// the same kind would never be reached. A kind added to the header's list also needs a row here,
// otherwise its factory returns a button without images or action.
const IconSpec kIconSpecs[] = {
    {K::Irm, B::Highlighted, u"ico_irm", u"ico_irm_press"},
    {K::Priority, B::HighlightedDisabled, u"ico_priority", u"ico_priority_press"},
    {K::AddContact, B::One, u"ico_contacts_add"},
    {K::NewMessage, B::Highlighted, u"ico_compose", u"ico_compose_press", nullptr, u"Compose"},
    {K::DocumentShare, B::Highlighted, u"ico_share_ios", u"ico_share_ios_press", nullptr, u"Share"},
    {K::Check, B::One, u"ico_m_check"},
    {K::CheckDisabled, B::One, u"ico_m_check_disabled"},
    {K::SmallUpArrow, B::One, u"ico_m_arrow_up"},
    {K::SmallDownArrow, B::Highlighted, u"ico_m_arrow_down", u"ico_m_arrow_down_press"},
    {K::CollapseDetails, B::Highlighted, u"ico_s_arrow_up", u"ico_s_arrow_up_press"},
    {K::ExpandDetails, B::Highlighted, u"ico_s_arrow_down", u"ico_s_arrow_down_press"},
    {K::LargeUpArrow, B::HighlightedDisabled, u"ico_arrow_up", u"ico_arrow_up_press",
     u"ico_arrow_up_disabled"},
    {K::LargeDownArrow, B::HighlightedDisabled, u"ico_arrow_down", u"ico_arrow_down_press",
     u"ico_arrow_down_disabled"},
    {K::MessagePreview, B::One, u"ico_view"},
    {K::Trash, B::One, u"ico_trash", nullptr, nullptr, u"Delete"},
    {K::Flag, B::Highlighted, u"ico_flag", u"ico_flag_press", nullptr, u"Flag"},
    {K::Move, B::One, u"ico_folder", nullptr, nullptr, u"Move"},
    {K::Settings, B::HighlightedSelected, u"ico_setting", u"ico_setting_press", u"ico_setting_selected"},
    {K::List, B::One, u"ico_list"},
    {K::Minimize, B::Highlighted, u"ico_minimize", u"ico_minimize_press", nullptr, u"Minimize", nullptr, true,
     u"kMinimizeButtonIdentifier"},
    {K::ToggleMaster, B::Highlighted, u"ico_expand", u"ico_expand_press", nullptr, nullptr, nullptr, true},
    {K::Import, B::Highlighted, u"ico_import", u"ico_import_press", nullptr, u"Import", nullptr, false,
     u"contactImportButtonIdentifier"},
    {K::StopDownload, B::Highlighted, u"ico_download_stop_alt", u"ico_download_stop_press_alt"},
    {K::Download, B::Highlighted, u"ico_m_download", u"ico_m_download_press"},
    {K::Error, B::Highlighted, u"ico_error", u"ico_error_press"},
    {K::Sync, B::Highlighted, u"ico_sync", u"ico_sync_press"},
    {K::Reply, B::Highlighted, u"ico_reply", u"ico_reply_press", nullptr, u"Reply", nullptr, true},
    {K::ReplyAll, B::Highlighted, u"ico_replyall", u"ico_replyall_press", nullptr, nullptr, nullptr, true},
    {K::Attachment, B::Highlighted, u"ico_attachment", u"ico_attachment_press"},
    {K::MarkOffline, B::One, u"ico_invitation"},
    {K::Add, B::Highlighted, u"ico_plus", u"ico_plus_press"},
    {K::Information, B::Highlighted, u"ico_info", u"ico_info_press"},
    {K::AccessoryViewDelete, B::Highlighted, u"ico_m_x", u"ico_m_x_press"},
    {K::Menu, B::One, u"ico_menu"},
    {K::Select, B::Highlighted, u"ico_select", u"ico_select_check_fill"},
    {K::Close, B::Highlighted, u"ico_s_close", u"ico_s_close_press"},
    {K::SelectCheck, B::HighlightedSelected, u"ico_select_check", u"ico_select_check_fill",
     u"ico_select_check_fill", u"Accept"},
    {K::SelectX, B::HighlightedSelected, u"ico_select_x", u"ico_select_x_fill", u"ico_select_x_fill",
     u"Decline"},
    {K::SelectMaybe, B::HighlightedSelected, u"ico_select_maybe", u"ico_select_maybe_fill",
     u"ico_select_maybe_fill", u"Tentative"},
    {K::Late, B::HighlightedDisabled, u"ico_late", nullptr, u"ico_late_disabled", nullptr, u"Running Late"},
    {K::Call, B::HighlightedDisabled, u"ico_call", nullptr, u"ico_call_disabled", nullptr, u"Dial In"},
    {K::Meeting, B::HighlightedDisabled, u"ico_meeting", nullptr, u"ico_meeting_disabled", nullptr,
     u"Join Meeting"},
    {K::Message, B::HighlightedDisabled, u"ico_message", u"ico_message_press", nullptr, nullptr,
     u"Join Meeting"},
    {K::VipImport, B::HighlightedTitle, u"ico_star", u"ico_star_press", nullptr, nullptr, u"Add to VIPs"},
    {K::Vip, B::HighlightedTitle, u"ico_star_fill", u"ico_star_fill_press", nullptr, nullptr, u"VIP"},
    {K::NoVipContacts, B::One, u"novip.png"},
};

const IconSpec* iconSpec(K kind) {
    for (const auto& spec : kIconSpecs)
        if (spec.kind == kind)
            return &spec;
    return nullptr;
}

// The layout direction is checked at the moment of the call, so a button configured earlier is not
// revisited if the direction changes later.
ui::Image mirroredWhenNeeded(ui::Image image) {
    return DeviceRTLSupport::layoutDirectionNeedRTL() ? ImageUtils::imageFlippedForRTL(image) : image;
}

// Walks the subsets of the three supported bits by recursion, starting with the bare state. With
// state 0 and others highlighted|disabled the calls are 0, highlighted, highlighted|disabled,
// disabled; with all three bits there are eight. Other bits in the mask are ignored.
void setStateValues(unsigned state, unsigned others, const std::function<void(unsigned)>& set) {
    set(state);
    if (others & ui::ControlStateHighlighted) {
        // The bit is cleared before recursing and stays cleared for the checks below. Otherwise
        // the disabled branch would add highlighted again and visit the same combination twice.
        others &= ~unsigned(ui::ControlStateHighlighted);
        setStateValues(state | ui::ControlStateHighlighted, others, set);
    }
    if (others & ui::ControlStateDisabled) {
        others &= ~unsigned(ui::ControlStateDisabled);
        setStateValues(state | ui::ControlStateDisabled, others, set);
    }
    if (others & ui::ControlStateSelected)
        setStateValues(state | ui::ControlStateSelected, others & ~unsigned(ui::ControlStateSelected), set);
}

// Replaces all four image insets, so the alignment functions do not add up: the last one called
// decides.
void setImageInsets(ui::Button& button, double left, double right) {
    button.setImageEdgeInsets(ui::EdgeInsets{0, left, 0, right});
}

// Takes the image the image view holds now, which need not be the normal state's image. Set the
// image before calling any function that aligns or centres.
double currentImageWidth(const ui::Button& button) {
    return button.imageView()->image().size().width();
}

} // namespace

namespace ButtonUtils {

void configureWithImages(ui::Button& button, const ui::Image& image, const ui::Image& highlighted,
                         const ui::Image& disabled, const ui::Image& selected, Action action) {
    // Any earlier position and size are discarded, so callers place or enlarge the button after
    // this call.
    button.setFrame(QRectF(QPointF(0, 0), image.size()));
    button.setImage(image, ui::ControlStateNormal);
    if (!highlighted.isNull())
        button.setImage(highlighted, ui::ControlStateHighlighted);
    if (!disabled.isNull())
        button.setImage(disabled, ui::ControlStateDisabled);
    if (!selected.isNull()) {
        button.setImage(selected, ui::ControlStateSelected);
        // The combined state gets its own entry so that pressing a selected button keeps showing
        // the selected image.
        button.setImage(selected, ui::ControlStateSelected | ui::ControlStateHighlighted);
    }
    // Calling an empty std::function throws, so no handler is added for one. The lambda takes over
    // the action and drops the control argument, which the action does not accept.
    if (action)
        button.addAction(ui::ControlEventTouchUpInside,
                         [action = std::move(action)](ui::Control&) { action(); });
}

// Leaves the frame alone: a button that was just sized to its image keeps that size, and the
// caller must make room for the title.
void configureTitle(ui::Button& button, const QString& title, const QColor& textColor,
                    const QColor& highlightTextColor) {
    button.setTitleColor(textColor, ui::ControlStateNormal);
    button.setTitleColor(highlightTextColor, ui::ControlStateHighlighted);
    button.setTitle(title, ui::ControlStateNormal);
}

void configureCustomTitle(ui::Button& button, const QString& title, const QColor& textColor,
                          const ui::Font& font, Action action) {
    button.setTitle(title, ui::ControlStateNormal);
    button.titleLabel()->setFont(font);
    button.setTitleColor(textColor, ui::ControlStateNormal);
    // Has to come after the title and font, since the fitted size depends on both.
    button.sizeToFit();
    if (action)
        button.addAction(ui::ControlEventTouchUpInside,
                         [action = std::move(action)](ui::Control&) { action(); });
}

void configureCustomTitleWithBackgrounds(ui::Button& button, const QString& title,
                                         const QColor& normalTextColor, const QColor& highlightedTextColor,
                                         const QColor& normalBackgroundColor,
                                         const QColor& highlightedBackgroundColor, const ui::Font& font,
                                         Action action) {
    button.setTitle(title, ui::ControlStateNormal);
    button.titleLabel()->setFont(font);
    button.setTitleColor(normalTextColor, ui::ControlStateNormal);
    button.setTitleColor(highlightedTextColor, ui::ControlStateHighlighted);
    // One image serves both the highlighted and the selected state, so a selected button has the
    // same background as a pressed one.
    const ui::Image highlighted = ImageUtils::backgroundImageWithColor(highlightedBackgroundColor);
    button.setBackgroundImage(highlighted, ui::ControlStateHighlighted);
    button.setBackgroundImage(highlighted, ui::ControlStateSelected);
    button.setBackgroundImage(ImageUtils::backgroundImageWithColor(normalBackgroundColor),
                              ui::ControlStateNormal);
    button.sizeToFit();
    if (action)
        button.addAction(ui::ControlEventTouchUpInside,
                         [action = std::move(action)](ui::Control&) { action(); });
}

// For example, Late has no highlighted name, so only ico_late and ico_late_disabled are set; its
// localised title is then added by the last block, and with no label or identifier in the row
// those steps are skipped.
void configureIconButton(ui::Button& button, IconButtonKind kind, Action action) {
    const IconSpec* spec = iconSpec(kind);
    // Returns before the action is attached, so for a kind without a row the button stays exactly
    // as it was passed in.
    if (!spec)
        return;
    ui::Image normal = named(spec->normal);
    ui::Image highlighted = named(spec->highlighted);
    // Flipping happens before the images are handed over, because configureWithImages stores them
    // in the button as they are.
    if (spec->mirrored) {
        normal = mirroredWhenNeeded(normal);
        highlighted = mirroredWhenNeeded(highlighted);
    }
    switch (spec->base) {
    case IconBase::One:
        configureWithImages(button, normal, {}, {}, {}, std::move(action));
        break;
    case IconBase::Highlighted:
        configureWithImages(button, normal, highlighted, {}, {}, std::move(action));
        break;
    case IconBase::HighlightedDisabled:
        // The two bases that use `other` differ only in argument position: here it is the disabled
        // image, in the next case the selected one.
        configureWithImages(button, normal, highlighted, named(spec->other), {}, std::move(action));
        break;
    case IconBase::HighlightedSelected:
        configureWithImages(button, normal, highlighted, {}, named(spec->other), std::move(action));
        break;
    case IconBase::HighlightedTitle:
        configureWithImages(button, normal, highlighted, {}, {}, std::move(action));
        // This base needs a title in its row. The title is set here with normal and highlight
        // colours, which is why the general title step at the end leaves this base out.
        configureTitle(button, fnd::localized(QString::fromUtf16(spec->title)),
                       ColorUtils::AppPrimaryActionColor(), ColorUtils::AppPrimaryActionHighlightColor());
        break;
    }
    if (spec->identifier)
        button.setAccessibilityIdentifier(QString::fromUtf16(spec->identifier));
    // The row's text is passed through localisation first, so it serves as the lookup key and not
    // as the final label. Setting the label also gives the button its accessibility trait.
    if (spec->label)
        AccessibilityUtils::makeAccessibleWithAccessibilityLabel(
            button, fnd::localized(QString::fromUtf16(spec->label)));
    // Titles of the remaining bases keep the button's existing title colours. The frame is still
    // the size of the image, so the label may shrink its font to fit.
    if (spec->title && spec->base != IconBase::HighlightedTitle) {
        button.setTitle(fnd::localized(QString::fromUtf16(spec->title)), ui::ControlStateNormal);
        button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    }
}

void configureTodayButton(ui::Button& button, const QString& title, Action action) {
    configureWithImages(button, named(u"ico_calendar"), named(u"ico_calendar_press"), {}, {},
                        std::move(action));
    configureTitle(button, title, ColorUtils::AppPrimaryActionColor(),
                   ColorUtils::AppPrimaryActionHighlightColor());
    button.titleLabel()->setFont(FontUtils::todayCalendarFont());
    // Measures the current image, title text and label font, so it must follow all three settings
    // above; with the font set later, the stored inset would be based on the wrong width.
    centerTextInImage(button);
    // Comes last because configureWithImages set the frame to the icon's size. A 30 x 30 icon, for
    // instance, ends up in a 44 x 44 button.
    sizeForTouchGuidelines(button);
}

// Changes the normal and highlighted images only; the frame, the action and any disabled image
// stay as they were.
void setButtonImageForMailPriority(ui::Button& button, unsigned priority) {
    static const char16_t* const normal[] = {u"ico_priority_low", u"ico_priority", u"ico_priority_high"};
    static const char16_t* const pressed[] = {u"ico_priority_low_press", u"ico_priority_press",
                                              u"ico_priority_high_press"};
    // Guards the array indexing below. As the type is unsigned, a negative number converted by the
    // caller becomes a large value and is turned away here too.
    if (priority > 2)
        return;
    button.setImage(named(normal[priority]), ui::ControlStateNormal);
    button.setImage(named(pressed[priority]), ui::ControlStateHighlighted);
}

// Both states are switched together so that a press never shows the icon of the opposite lock
// state.
void setButtonImageForIRMLocked(ui::Button& button, bool locked) {
    button.setImage(named(locked ? u"ico_irm_on" : u"ico_irm"), ui::ControlStateNormal);
    button.setImage(named(locked ? u"ico_irm_on_press" : u"ico_irm_press"), ui::ControlStateHighlighted);
}

// Sets the normal and disabled images, so a highlighted image given earlier stays in place. The
// title is the same for both types, and an unsupported type leaves the title untouched as well.
void setButtonImageForMeetingType(ui::Button& button, unsigned type) {
    if (type > 1)
        return;
    button.setImage(named(type == 0 ? u"ico_meeting" : u"ico_pln"), ui::ControlStateNormal);
    button.setImage(named(type == 0 ? u"ico_meeting_disabled" : u"ico_pln_disabled"),
                    ui::ControlStateDisabled);
    button.setTitle(fnd::localized(QStringLiteral("Join Meeting")), ui::ControlStateNormal);
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
}

void setImageForStateOrOtherStates(ui::Button& button, const ui::Image& image, unsigned state,
                                   unsigned others) {
    // Capturing by reference is fine because setStateValues runs the callback before it returns
    // and does not keep it.
    setStateValues(state, others, [&](unsigned s) { button.setImage(image, s); });
}
void setTitleForStateOrOtherStates(ui::Button& button, const QString& title, unsigned state,
                                   unsigned others) {
    setStateValues(state, others, [&](unsigned s) { button.setTitle(title, s); });
}
void setAttributedTitleForStateOrOtherStates(ui::Button& button, const ui::AttributedString& title,
                                             unsigned state, unsigned others) {
    setStateValues(state, others, [&](unsigned s) { button.setAttributedTitle(title, s); });
}

// In this group of accessors, default means the value stored for the normal state, whatever state
// the button is in at the moment.
ui::Image defaultImage(const ui::Button& button) {
    return button.imageForState(ui::ControlStateNormal);
}
void setDefaultImage(ui::Button& button, const ui::Image& image) {
    button.setImage(image, ui::ControlStateNormal);
}
QString defaultTitle(const ui::Button& button) {
    return button.titleForState(ui::ControlStateNormal);
}
void setDefaultTitle(ui::Button& button, const QString& title) {
    button.setTitle(title, ui::ControlStateNormal);
}
QColor defaultTitleColor(const ui::Button& button) {
    return button.titleColorForState(ui::ControlStateNormal);
}
void setDefaultTitleColor(ui::Button& button, const QColor& color) {
    button.setTitleColor(color, ui::ControlStateNormal);
}

// Each dimension is raised separately: 20 x 60 becomes 44 x 60. The top left corner is fixed, so
// the view grows to the right and downwards and its centre moves; centre it after this call.
void sizeForTouchGuidelines(ui::View& view) {
    const QRectF f = view.frame();
    view.setFrame(QRectF(f.topLeft(), QSizeF(std::max(f.width(), 44.0), std::max(f.height(), 44.0))));
}
void sizeHeightForTouchGuidelines(ui::View& view) {
    const QRectF f = view.frame();
    view.setFrame(QRectF(f.topLeft(), QSizeF(f.width(), std::max(f.height(), 44.0))));
}
void sizeWidthForTouchGuidelines(ui::View& view) {
    const QRectF f = view.frame();
    view.setFrame(QRectF(f.topLeft(), QSizeF(std::max(f.width(), 44.0), f.height())));
}
// Can shrink the button below the touch minimum, so when both are wanted this goes first and
// sizeForTouchGuidelines second.
void sizeForDefaultImage(ui::Button& button) {
    button.setFrame(QRectF(button.frame().topLeft(), defaultImage(button).size()));
}

QSizeF intrinsicSizeWithContentInsets(const ui::Button& button) {
    // A default-constructed QSizeF is -1 x -1, Qt's invalid size, and not 0 x 0.
    const QSizeF size = button.sizeThatFits(QSizeF());
    const ui::EdgeInsets insets = button.contentEdgeInsets();
    // A fitted size of 50 x 20 with insets of 5 at the left and right and 2 at the top and bottom
    // gives 60 x 24.
    return {size.width() + insets.left + insets.right, size.height() + insets.top + insets.bottom};
}

QSizeF singleLineTitleSizeWithMaxWidth(const ui::Button& button, double maxWidth) {
    const ui::Font font = button.titleLabel()->font();
    QSizeF measured;
    const ui::AttributedString attributed = button.attributedTitleForState(ui::ControlStateNormal);
    // A non-empty attributed title takes precedence, and the plain title is measured only without
    // one. Both use the label's font, so set the font before measuring.
    if (!attributed.isEmpty()) {
        measured = ui::TextRendering::boundingSize(
            attributed,
            ui::TextStyle{font, Qt::black, ui::TextAlignment::Left, ui::LineBreakMode::WordWrap, 0},
            QSizeF(maxWidth, std::numeric_limits<double>::max()));
    } else {
        measured = ui::TextRendering::boundingSize(
            button.titleForState(ui::ControlStateNormal),
            ui::TextStyle{font, Qt::black, ui::TextAlignment::Left, ui::LineBreakMode::TruncateTail, 1},
            QSizeF(maxWidth, font.lineHeight()));
    }
    // Only the width is capped: a measured 130 x 18 with a maximum of 120 gives 120 x 18.
    return {std::min(maxWidth, measured.width()), measured.height()};
}

// A hidden button counts as 0 x 0, so a layout can add up the title sizes of several buttons
// without checking each for visibility.
QSizeF visibleSingleLineTitleSizeWithMaxWidth(const ui::Button& button, double maxWidth) {
    return button.isHidden() ? QSizeF(0, 0) : singleLineTitleSizeWithMaxWidth(button, maxWidth);
}

// Looks at the plain title only and does not cap the result, unlike
// singleLineTitleSizeWithMaxWidth, which prefers an attributed title and stays within its limit.
double widthOfTitle(const ui::Button& button) {
    if (button.isHidden())
        return 0;
    return ui::TextRendering::boundingSize(button.titleForState(ui::ControlStateNormal),
                                           ui::TextStyle{button.titleLabel()->font(), Qt::black,
                                                         ui::TextAlignment::Left, ui::LineBreakMode::Clip, 1},
                                           QSizeF())
        .width();
}

// The left inset is the negated free space beside title and image: a width of 200, a title of 80
// and an image of 20 give -100. The number is computed once from the current frame, so align again
// after changing the size, title, font or image.
void alignLeft(ui::Button& button) {
    const double w = button.frame().width();
    const double t = singleLineTitleSizeWithMaxWidth(button, w).width();
    setImageInsets(button, -(w - t - currentImageWidth(button)), 0);
}
// Half of alignLeft's shift: with the same widths, 200, 80 and 20, the left inset is -50.
void alignMidLeft(ui::Button& button) {
    const double w = button.frame().width();
    const double t = singleLineTitleSizeWithMaxWidth(button, w).width();
    setImageInsets(button, -(w - t - currentImageWidth(button)) / 2, 0);
}
// The title width is not part of this shift: a width of 200 and an image of 20 give a right inset
// of -180, and alignMidRight uses half of that, -90.
void alignRight(ui::Button& button) {
    setImageInsets(button, 0, -(button.frame().width() - currentImageWidth(button)));
}
void alignMidRight(ui::Button& button) {
    setImageInsets(button, 0, -(button.frame().width() - currentImageWidth(button)) / 2);
}
// Zero insets undo whatever shift another alignment function has set.
void alignCenter(ui::Button& button) {
    setImageInsets(button, 0, 0);
}
void alignLeading(ui::Button& button) {
    if (!DeviceRTLSupport::layoutDirectionNeedRTL()) {
        alignLeft(button);
        return;
    }
    // The mirror of the left edge's: right to left the image follows its title, so it moves past
    // the title to the right edge (moved as far as a title-less image, it stood out of the button).
    const double w = button.frame().width();
    const double t = singleLineTitleSizeWithMaxWidth(button, w).width();
    // Same free space as in alignLeft, but on the right inset: widths of 200, 80 and 20 give -100
    // there, with the left inset at 0.
    setImageInsets(button, 0, -(w - t - currentImageWidth(button)));
}
void alignMidLeading(ui::Button& button) {
    DeviceRTLSupport::layoutDirectionNeedRTL() ? alignMidRight(button) : alignMidLeft(button);
}
// The two directions use different amounts, since alignLeft subtracts the title and alignRight
// does not. With widths of 200, 80 and 20 that is a left inset of -100 right to left and a right
// inset of -180 left to right.
void alignTrailing(ui::Button& button) {
    DeviceRTLSupport::layoutDirectionNeedRTL() ? alignLeft(button) : alignRight(button);
}
void alignMidTrailing(ui::Button& button) {
    DeviceRTLSupport::layoutDirectionNeedRTL() ? alignMidLeft(button) : alignMidRight(button);
}

// Overwrites all title insets and includes the image's current inset, so align the image first and
// call this again if its alignment changes. The text is the one the label shows, not the normal
// state's title.
void centerTextInImage(ui::Button& button) {
    const double image = currentImageWidth(button);
    const ui::Font font = button.titleLabel()->font();
    const double title =
        font.isNull()
            ? 0
            : ui::TextRendering::boundingSize(
                  button.titleLabel()->text(),
                  ui::TextStyle{font, Qt::black, ui::TextAlignment::Left, ui::LineBreakMode::Clip, 1},
                  QSizeF())
                  .width();
    // An image 30 wide and a title 14 wide give -44. If the image already has a left inset of -10,
    // the title's left inset becomes -54, so the title follows the moved image.
    const double d = -(image + title);
    // Right to left, the same shift is applied from the other side, so the image's right inset is
    // the one to add.
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        button.setTitleEdgeInsets(ui::EdgeInsets{0, 0, 0, d + button.imageEdgeInsets().right});
    else
        button.setTitleEdgeInsets(ui::EdgeInsets{0, d + button.imageEdgeInsets().left, 0, 0});
}

} // namespace ButtonUtils

namespace AccessibilityUtils {

// The traits replace those stored before and are not merged with them; to keep a bit such as
// selected, pass it again in the mask.
void makeAccessibleWithAccessibilityLabelAndTraitsMask(ui::View& view, const QString& label,
                                                       unsigned long long traits) {
    view.setAccessibilityLabel(label);
    // The name must match the one read in accessibilityTraits, since a property set by string is
    // not checked by the compiler.
    view.setProperty("accessibilityTraits", QVariant::fromValue(traits));
}

// A view that was never given traits yields an invalid QVariant, which converts to 0, the same
// value as AccessibilityTraitNone.
unsigned long long accessibilityTraits(const ui::View& view) {
    return view.property("accessibilityTraits").toULongLong();
}

// Stores the button bit alone, so a mask of button and image, 1 | 4 = 5, goes back to 1.
void makeAccessibleWithAccessibilityLabel(ui::Button& button, const QString& label) {
    makeAccessibleWithAccessibilityLabelAndTraitsMask(button, label, AccessibilityTraitButton);
}

void makeAccessibleWithAccessibilityLabel(ui::BarButtonItem& item, const QString& label) {
    // The label and trait are kept on a view, so an item without a custom view is left unchanged
    // and the label is not applied.
    if (const auto view = item.customView())
        makeAccessibleWithAccessibilityLabelAndTraitsMask(*view, label, AccessibilityTraitButton);
}

} // namespace AccessibilityUtils
