// What drives the mail list with real Qt events, shared by the tests over a store of their own and
// those against the real server: the stand-in artwork the rows, bars and selector name, a swipe of a
// row past its action label, and the action sheet it opens (found, read and tapped).
#pragma once

#include "../toolkit/TestArtwork.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <QtCore/QVariantAnimation>
#include <gtest/gtest.h>
#include <optional>

namespace maillist_driving {

using namespace Qt::StringLiterals;

// The bundle images the list's rows, bars and selector name.
inline const QStringList kListArtwork = {
    u"ico_s_unread"_s,
    u"ico_s_calendar"_s,
    u"ico_s_irm"_s,
    u"ico_s_attachment"_s,
    u"ico_m_outofoffice"_s,
    u"ico_s_replyforward"_s,
    u"img_flag"_s,
    u"ico_s_priority_low"_s,
    u"ico_s_priority_high"_s,
    u"ico_s_reply"_s,
    u"ico_s_forward"_s,
    u"ico_s_replyall"_s,
    u"ico_inbox"_s,
    u"ico_inbox_disable"_s,
    u"ico_drafts"_s,
    u"ico_sent"_s,
    u"ico_outbox"_s,
    u"ico_trash"_s,
    u"ico_folder"_s,
    u"ico_flag"_s,
    u"ico_unread"_s,
    u"ico_attachment"_s,
    u"ico_star"_s,
    u"novip"_s,
    u"ico_minimize"_s,
    u"ico_add"_s,
    u"ico_add_press"_s,
    u"ico_remove"_s,
    u"ico_remove_fill"_s,
    u"ico_profile_default"_s,
    u"ico_profile_default_purple"_s,
    u"ico_m_check"_s,
    u"ico_select"_s,
    u"ico_select_check_fill"_s,
    u"ico_error"_s,
    u"ico_compose"_s,
    u"ico_view"_s,
    u"ico_menu"_s,
    u"ico_m_arrow_up"_s,
    u"ico_m_arrow_down"_s,
    u"ico_m_check_disabled"_s,
    u"ico_error_press"_s,
    u"ico_compose_press"_s,
    u"loading_gif1"_s,
    u"loading_gif2"_s,
    u"loading_gif3"_s,
    u"loading_gif4"_s,
    u"ico_s_calendar_unread"_s,
    u"ico_s_irm_unread"_s,
    u"ico_s_accept"_s,
    u"ico_s_cancel"_s,
};

// The action sheet shown now (a bottom sheet or in a popover), null when none.
inline CustomActionSheet* shownSheet(ui::Window& window) {
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (auto* sheet = dynamic_cast<CustomActionSheet*>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

// Waits until a sheet shows and has finished sliding in.
inline bool waitForSheet(ui::Window& window) {
    const bool settled = testsupport::waitUntil([&] {
        CustomActionSheet* sheet = shownSheet(window);
        if (!sheet)
            return false;
        for (auto* animation : sheet->findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                return false;
        return ui::Animation::runningCount() == 0;
    });
    window.layoutIfNeeded();
    return settled;
}

// Swipes the row towards its leading side past the action label and lets go: the sheet opens.
inline void swipeRow(ui::Window& window, ui::TableView& table, qsizetype row) {
    const QRectF rect = table.convertRectToView(table.rectForRowAtIndexPath({0, row}), nullptr);
    const bool rtl = ui::Application::sharedApplication().isRightToLeft();
    const double x0 = rtl ? rect.left() + 60 : rect.right() - 60;
    const double sign = rtl ? 1 : -1;
    uitest::Finger finger(window, QPointF(x0, rect.center().y()));
    finger.moveTo(QPointF(x0 + sign * 12, rect.center().y()), 2);
    finger.moveTo(QPointF(x0 + sign * 200, rect.center().y()), 8);
    finger.release();
    waitForSheet(window);
}

inline QStringList sheetTitles(ui::Window& window) {
    QStringList titles;
    CustomActionSheet* sheet = shownSheet(window);
    if (!sheet)
        return titles;
    ui::TableView* rows = sheet->tableView();
    for (qsizetype section = 0; section < rows->numberOfSections(); ++section)
        for (qsizetype row = 0; row < rows->numberOfRowsInSection(section); ++row)
            if (const auto action = sheet->customActionForIndexPath({section, row}))
                titles << action->title;
    return titles;
}

// Taps the sheet's row with the title (or its Cancel button for an empty title).
inline void tapSheet(ui::Window& window, const QString& title) {
    waitForSheet(window);
    CustomActionSheet* sheet = shownSheet(window);
    ASSERT_TRUE(sheet) << "no sheet for " << title.toStdString();
    window.layoutIfNeeded();
    if (title.isEmpty()) {
        uitest::tap(*sheet->cancelButton());
    } else {
        ui::TableView* rows = sheet->tableView();
        std::optional<ui::IndexPath> found;
        for (qsizetype section = 0; section < rows->numberOfSections(); ++section)
            for (qsizetype row = 0; row < rows->numberOfRowsInSection(section); ++row)
                if (const auto action = sheet->customActionForIndexPath({section, row});
                    action && action->title == title)
                    found = ui::IndexPath{section, row};
        ASSERT_TRUE(found) << title.toStdString();
        uitest::tapAt(window, rows->convertRectToView(rows->rectForRowAtIndexPath(*found), nullptr).center());
    }
    // Gone, or replaced by the sheet the choice opens.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return shownSheet(window) != sheet && ui::Animation::runningCount() == 0;
    })) << "the sheet stayed after "
        << title.toStdString();
}

} // namespace maillist_driving
