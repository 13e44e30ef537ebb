// The invitee screen's suggestions as the device turns: the addresses the account knows, offered
// while an invitee is typed, stay on the screen in portrait and in landscape, whichever way the
// screen started. On the phone the list lies under the field, as tall as the room below the
// navigation bar; on the tablet, where the editor is a page sheet, the list is a popover at the
// caret that shows again in the turned screen. At the largest text size the rows grow so that the
// name and the address under it show whole. Driven with real typing offscreen over a real store;
// the screens are shot.
#include "../compose/ComposeDisplayChecks.h"
#include "EventEditorTestSupport.h"
#include "contacts/AutoSuggestListEntry.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Screen.h"
#include "ui/compose/TokenCell.h"
#include "ui/eventdetails/FreeBusyAddInviteeViewController.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace eventeditor_test;

namespace {

QString text(const QRectF& rect) {
    return u"(%1, %2) %3 x %4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

struct InviteeSuggestionsRotationTest : uitest::ScreenFixture {
    void SetUp() override {
        uitest::ScreenFixture::SetUp();
        store.emplace();
        // More known addresses than either orientation has room for.
        for (int i = 1; i <= 16; ++i)
            AutoSuggestListEntry::createWithEmailAddress(
                u"invitee%1@example.test"_s.arg(i, 2, 10, QChar(u'0')), u"Invitee %1"_s.arg(i),
                store->account);
        ASSERT_TRUE(store->context->save());
    }
    void TearDown() override {
        navigation.reset();
        uitest::ScreenFixture::TearDown();
        store.reset();
    }
    // The window turned to the size, as the desktop resizes it.
    void turnTo(const QSizeF& size) {
        ui::Screen::mainScreen().setBounds(size);
        window->QWidget::resize(size.toSize());
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QCoreApplication::sendPostedEvents();
            window->layoutIfNeeded();
            return ui::Animation::runningCount() == 0 && window->bounds().size() == size;
        }));
    }
    // The suggestions show (on the tablet in the field's popover) and every row, as far as its list
    // shows it, lies inside the screen; on the phone the list ends at the screen's bottom edge.
    void expectRowsOnScreen(RXTokenFieldView& field, bool popover) {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            ui::TableView* table = field.resultsTable();
            return table->window() && table->isVisibleTo(window.get()) && table->visibleCells().size() >= 3;
        })) << "the suggestions show";
        ui::TableView* table = field.resultsTable();
        if (popover) {
            ASSERT_TRUE(field.popover() && field.popover()->isPopoverVisible());
            ui::View* box = field.popover()->popoverView();
            EXPECT_TRUE(box->convertRectToView(box->bounds(), nullptr)
                            .contains(table->convertRectToView(table->bounds(), nullptr)))
                << "the list fills the popover";
        }
        const QRectF screen(QPointF(), window->bounds().size());
        const QRectF shown = table->convertRectToView(table->bounds(), nullptr);
        EXPECT_TRUE(screen.contains(shown))
            << text(shown).toStdString() << " on " << text(screen).toStdString();
        if (!popover)
            EXPECT_DOUBLE_EQ(shown.bottom(), screen.bottom()) << "the list reaches the bottom edge";
        for (ui::TableViewCell* cell : table->visibleCells()) {
            const QRectF row = cell->convertRectToView(cell->bounds(), nullptr).intersected(shown);
            EXPECT_TRUE(!row.isEmpty() && screen.contains(row))
                << text(row).toStdString() << " on " << text(screen).toStdString();
        }
    }

    // The editor's invitee screen in the look (on the tablet in a page sheet), its field editing.
    FreeBusyAddInviteeViewController* openInvitees(const uitest::Look& look) {
        useLook(look);
        auto editor = std::make_shared<EditCalendarItemViewController>(recordingServices(syncs));
        editor->editNewCalendarItemWithStartDate(calendar_ui_test_support::localTime(2, 10));
        navigation = std::make_shared<AppNavigationController>(editor);
        if (look.idiom == ui::UserInterfaceIdiom::Pad) {
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::PageSheet);
            root->presentViewController(navigation, false);
        } else {
            show(navigation);
        }
        if (!waitForNotesPage(*editor) || !tapShown(*window, u"InviteeCellIdentifier"_s))
            return nullptr;
        auto* invitees = waitForTop<FreeBusyAddInviteeViewController>(*navigation);
        if (!invitees || !testsupport::waitUntil([&] {
                return invitees->requiredInviteeCell()->tokenFieldView()->tokenField()->isEditing();
            }))
            return nullptr;
        return invitees;
    }
    // Types into the invitee field until all the known addresses are offered.
    static bool typeInvitee(RXTokenFieldView& field) {
        uitest::typeText(field.tokenField()->editor(), u"invitee"_s);
        return testsupport::waitUntil([&] { return field.resultsCount() == 16; });
    }

    std::optional<calendar_ui_test_support::CalendarStore> store;
    std::shared_ptr<AppNavigationController> navigation;
    std::vector<std::pair<QString, QString>> syncs;
};

} // namespace

TEST_F(InviteeSuggestionsRotationTest, SuggestionsStayOnTheScreenWhenTheDeviceTurns) {
    const struct {
        uitest::Look look;
        QSizeF turned;
    } devices[] = {
        {{ui::UserInterfaceIdiom::Phone, false, false}, QSizeF(667, 375)},
        {{ui::UserInterfaceIdiom::Phone, false, false, QSizeF(667, 375)}, QSizeF(375, 667)},
        {{ui::UserInterfaceIdiom::Phone, false, true}, QSizeF(667, 375)},
        {{ui::UserInterfaceIdiom::Pad, false, false}, QSizeF(768, 1024)},
        {{ui::UserInterfaceIdiom::Pad, false, false, QSizeF(768, 1024)}, QSizeF(1024, 768)},
        {{ui::UserInterfaceIdiom::Pad, true, false}, QSizeF(768, 1024)},
    };
    int turns = 0;
    for (const auto& device : devices) {
        const QString name = device.look.name();
        SCOPED_TRACE(name.toStdString());
        auto* invitees = openInvitees(device.look);
        ASSERT_TRUE(invitees);
        const bool tablet = device.look.idiom == ui::UserInterfaceIdiom::Pad;
        RXTokenFieldView* field = invitees->requiredInviteeCell()->tokenFieldView();
        ASSERT_TRUE(typeInvitee(*field));
        const QSizeF first = device.look.screenSize();
        for (const QSizeF& size : {first, device.turned, first}) {
            SCOPED_TRACE(text(QRectF(QPointF(), size)).toStdString());
            ASSERT_NO_FATAL_FAILURE(turnTo(size));
            ASSERT_NO_FATAL_FAILURE(expectRowsOnScreen(*field, tablet));
            const bool wide = size.width() > size.height();
            uitest::saveScreenshot(
                *window, u"freebusy-invitee-suggestions-%1-%2-%3"_s.arg(
                             name, QString::number(turns++), wide ? u"landscape"_s : u"portrait"_s));
        }
        if (tablet) {
            // A layout pass of the row (the invitee table lays its rows out as they change) keeps
            // the suggestions showing.
            ui::PopoverController* shown = field->popover();
            invitees->requiredInviteeCell()->setNeedsLayout();
            window->layoutIfNeeded();
            EXPECT_EQ(field->popover(), shown);
            EXPECT_TRUE(shown && shown->isPopoverVisible());
            root->dismissViewControllerAnimated(false);
        }
        navigation.reset();
    }
}

// At the largest text size every suggestion row holds the name and, under it, the address with its
// descenders; at the default size the rows keep their 64 points.
TEST_F(InviteeSuggestionsRotationTest, RowsHoldNameAndAddressAtEveryTextSize) {
    const uitest::Look looks[] = {
        {ui::UserInterfaceIdiom::Phone, false, true},  {ui::UserInterfaceIdiom::Pad, false, true},
        {ui::UserInterfaceIdiom::Phone, true, true},   {ui::UserInterfaceIdiom::Pad, true, true},
        {ui::UserInterfaceIdiom::Phone, false, false},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name().toStdString());
        auto* invitees = openInvitees(look);
        ASSERT_TRUE(invitees);
        RXTokenFieldView* field = invitees->requiredInviteeCell()->tokenFieldView();
        ASSERT_TRUE(typeInvitee(*field));
        ASSERT_NO_FATAL_FAILURE(expectRowsOnScreen(*field, look.idiom == ui::UserInterfaceIdiom::Pad));
        ui::TableView* table = field->resultsTable();
        EXPECT_TRUE(compose_display_checks::rowsHoldTheirText(*table));
        const double height = table->rectForRowAtIndexPath(ui::IndexPath{0, 0}).height();
        if (look.largestText)
            EXPECT_GT(height, 64);
        else
            EXPECT_EQ(height, 64);
        uitest::saveScreenshot(*window, u"freebusy-invitee-suggestion-rows-%1"_s.arg(look.name()));
        if (look.idiom == ui::UserInterfaceIdiom::Pad)
            root->dismissViewControllerAnimated(false);
        navigation.reset();
    }
}
