/*
 * Builds the five themes once and finds them by index, falling back to the first. The list is not
 * altered after construction, so only the current theme, which can be replaced later, is read and
 * written under the mutex.
 */
#include "ui/calendar/PersonalCalendarThemes.h"

#include "ui/toolkit/ColorUtils.h"

using namespace Qt::StringLiterals;

QString PersonalCalendarTheme::checkMarkViewBackgrountAssetNameForThemeIdentifier(qint64 identifier) {
    switch (identifier) {
    case 0:
        return u"picker_red"_s;
    case 1:
        return u"picker_orange"_s;
    case 2:
        return u"picker_yellow"_s;
    case 3:
        return u"picker_green"_s;
    case 4:
        return u"picker_blue"_s;
    default:
        return {};
    }
}

PersonalCalendarOverlayThemeManager::PersonalCalendarOverlayThemeManager(qint64 currentThemeIdentifier) {
    const auto theme = [](unsigned bar, unsigned background, unsigned identifier) {
        return std::make_shared<const PersonalCalendarTheme>(
            ColorUtils::UIColorFromRGB(bar), ColorUtils::UIColorFromRGB(background), identifier);
    };
    // Each theme's place must equal its identifier, since the lookup and the colour getters index
    // by it. The list must be filled before the lookup below.
    themes_ = {theme(0xF95B5D, 0xFDCDCE, 0), theme(0xFD894F, 0xFEDBCA, 1), theme(0xF2CA40, 0xFBEFC5, 2),
               theme(0x76D56C, 0xD6F2D3, 3), theme(0x5CCCE6, 0xCEF0F7, 4)};
    current_ = themeForThemeIdentifier(currentThemeIdentifier);
}

PersonalCalendarThemePtr
PersonalCalendarOverlayThemeManager::themeForThemeIdentifier(qint64 identifier) const {
    // The range test keeps the index inside the list: 3 gives themes_[3], while 7 or -1 gives
    // themes_[0].
    return identifier >= 1 && identifier <= 4 ? themes_[size_t(identifier)] : themes_[0];
}

PersonalCalendarThemePtr PersonalCalendarOverlayThemeManager::currentTheme() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void PersonalCalendarOverlayThemeManager::setCurrentTheme(PersonalCalendarThemePtr theme) {
    std::lock_guard lock(mutex_);
    // A null theme is ignored, so currentTheme() never returns null.
    if (theme)
        current_ = std::move(theme);
}
