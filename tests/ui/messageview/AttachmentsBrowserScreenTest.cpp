// The attachments browser offscreen over a store of made-up mail: the sort and title rules as tables,
// the rows' time and expiry texts, the rows in the four looks, the sort picker as a popover on the
// tablet and as a bottom sheet on the phone (its wheels' labels following the key), and the
// empty-list placeholder for a list without files, a contact card opened in the contact screen (an
// unreadable one refused), an attached mail, a certificate and a settings file each taken to its own
// screen, and on the tablet the preview pane beside the browser (files and a contact
// card shown there, the pane following a deleted file, a switched list and a rotation). The browser
// against the real server is in the message screen's real-server tests.
#include "BidiCases.h"
#include "MessageViewFixture.h"
#include "mail/FileAttachment.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SegmentedControl.h"
#include "store/TKUserManager.h"
#include "ui/attachments/FileAttachmentSearchDisplayController.h"
#include "ui/attachments/FileAttachmentTableCell.h"
#include "ui/attachments/FileAttachmentTableViewController.h"
#include "ui/attachments/SortPickerView.h"
#include "ui/attachments/SplashScreens.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/containers/SplitContainers.h"
#include "ui/documentpreview/WebViewDocumentPreviewController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/ColorUtils.h"
#include "ui/toolkit/ImageUtils.h"

#include <gtest/gtest.h>

namespace attachments_browser_screen_test {

using namespace Qt::StringLiterals;
namespace rules = FileAttachmentBrowserRules;

// Each row is checked both ways: from key and direction to the wheel rows, and from the wheel rows
// back. What a direction row means depends on the option. Under size and name row 0 is ascending,
// while under date row 0 is descending. For {2, dateTimeReceived, false, 0}, currentSortOrder(2,
// false) gives 0 and sortOrderFromOrderEnum(2, 0) gives false again. A change to one half of a
// pair without the other breaks the round trip.
TEST(AttachmentsBrowserRules, SortOptionsMapToKeysAndDirectionRowsBothWays) {
    struct Case {
        qsizetype option;
        QString key;
        bool ascending;
        // Row in the second wheel, the one that holds the directions; the option is the row in the
        // first wheel.
        qsizetype row;
    };
    const Case cases[] = {
        {0, u"estimatedDataSize"_s, true, 0}, {0, u"estimatedDataSize"_s, false, 1},
        {1, u"displayName"_s, true, 0},       {1, u"displayName"_s, false, 1},
        {2, u"dateTimeReceived"_s, false, 0}, {2, u"dateTimeReceived"_s, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + (c.ascending ? " ascending" : " descending"));
        EXPECT_EQ(rules::sortKeyFromSortByEnum(c.option), c.key);
        EXPECT_EQ(rules::currentSortOption(c.key), c.option);
        EXPECT_EQ(rules::currentSortOrder(c.option, c.ascending), c.row);
        EXPECT_EQ(rules::sortOrderFromOrderEnum(c.option, c.row), c.ascending);
        EXPECT_EQ(SortPickerView::sortOptionTitle(c.option),
                  (QStringList{u"Size"_s, u"Name"_s, u"Date"_s}[c.option]));
    }
    // A store without a key sorts by date; an option outside the wheel has no key.
    EXPECT_EQ(rules::currentSortOption(QString()), 2);
    // A key that no option stands for falls back to date just as a missing key does. In the other
    // direction there is no fallback: 3 is one past the last option and gives an empty string.
    EXPECT_EQ(rules::currentSortOption(u"subject"_s), 2);
    EXPECT_TRUE(rules::sortKeyFromSortByEnum(3).isEmpty());
    // The direction titles need both the option and the row. Row 1 under size is descending and so
    // reads "Largest", row 1 under name reads "Z-A", and row 0 under date, which is also
    // descending, reads "Newest".
    EXPECT_EQ(SortPickerView::sortOrderTitle(0, 1), u"Largest"_s);
    EXPECT_EQ(SortPickerView::sortOrderTitle(1, 1), u"Z-A"_s);
    EXPECT_EQ(SortPickerView::sortOrderTitle(2, 0), u"Newest"_s);
}

// In the recent list the title depends on the mix: no offline file selected offers saving, only
// offline files offers removal, and both kinds together offer editing. With one offline and one
// other file the result is "Edit Offline Access".
TEST(AttachmentsBrowserRules, SaveOfflineButtonFollowsTheSelection) {
    struct Case {
        bool offlineList;
        // How many of the selected files are marked offline, and how many are not.
        qsizetype offline, other;
        QString title;
    };
    // Removal is singular for exactly one file and plural otherwise. The offline list with nothing
    // selected, {true, 0, 0}, takes the plural too, whereas the same empty selection in the recent
    // list reads "Save Offline".
    const Case cases[] = {
        {false, 0, 0, u"Save Offline"_s},        {false, 0, 3, u"Save Offline"_s},
        {false, 1, 0, u"Remove Offline File"_s}, {false, 2, 0, u"Remove Offline Files"_s},
        {false, 1, 1, u"Edit Offline Access"_s}, {true, 1, 0, u"Remove Offline File"_s},
        {true, 0, 0, u"Remove Offline Files"_s}, {true, 3, 0, u"Remove Offline Files"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(rules::saveOfflineButtonTitle(c.offlineList, c.offline, c.other), c.title);
    }
}

TEST(AttachmentsBrowserRules, RowTimeAndExpiryTexts) {
    // Both constructor arguments may be null here, because the cell is only asked for its date
    // text and is never configured with an attachment.
    FileAttachmentTableCell cell(nullptr, nullptr);
    const fnd::Calendar calendar;
    const fnd::Date now = fnd::Date::now();
    // This is the first instant of yesterday: with now at 14:30 on the 10th, the start of the day
    // is 00:00 on the 10th and one day back is 00:00 on the 9th. Stepping by a calendar day
    // instead of 24 hours keeps that true when a clock change makes a day shorter or longer.
    const fnd::Date yesterday =
        *calendar.dateByAddingUnit(fnd::CalendarUnit::Day, -1, calendar.startOfDay(now));
    // A missing date gives a single space, not an empty string, so code that tests this text for
    // emptiness would not notice the missing date.
    EXPECT_EQ(cell.attachmentReceivedStringFromDate(std::nullopt), u" "_s);
    EXPECT_EQ(cell.attachmentReceivedStringFromDate(yesterday), u"Yesterday"_s);
    EXPECT_FALSE(cell.attachmentReceivedStringFromDate(now).contains(u"Yesterday"_s));

    // The time left is the distance from the cut-off to the received date, so the cases are built
    // as offsets from this instant. A mail received 10 days after the cut-off has 10 days left
    // before the cut-off reaches it.
    const fnd::Date cutOff = now;
    const double day = 24 * 3600.0;
    struct Case {
        double receivedAfterCutOff; // seconds
        QString text;
        // Whether the first run of the text is red. The table has red at 10 days and not at 15, so
        // the change lies somewhere between them and its exact place is not fixed here.
        bool red;
    };
    const Case cases[] = {
        {10 * day, u"10 days left"_s, true},
        {15 * day, u"15 days left"_s, false},
        {-3 * day, u"0 seconds left"_s, true}, // received before the cut-off: never a negative time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto text = FileAttachmentTableCell::attachmentExpirationDateAttributedStringFromDateReceived(
            fnd::Date::fromTimeIntervalSince1970(cutOff.timeIntervalSince1970() + c.receivedAfterCutOff),
            cutOff, true);
        // This has to stop the test, since the lines below dereference the optional text.
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), c.text);
        // Checked before front() is called, which is undefined on an empty list of runs.
        ASSERT_FALSE(text->runs().empty());
        EXPECT_EQ(text->runs().front().attributes.foregroundColor == QColor(Qt::red), c.red);
    }
    // Without a time-bound policy there is no expiry text.
    EXPECT_FALSE(FileAttachmentTableCell::attachmentExpirationDateAttributedStringFromDateReceived(
        now, cutOff, false));
}

// An offline file's icon: the whole 28-point file icon with the badge over its lower corner, in the
// 38-point square the row lays out.
TEST(AttachmentsBrowserRules, OfflineBadgeSitsOverTheIconsCornerWithoutCroppingIt) {
    const ui::Image icon = ui::Image::imageNamed(u"ico_filetype_txt"_s);
    ASSERT_EQ(icon.size(), QSizeF(28, 28));
    const ui::Image badged = ImageUtils::offlineFileImage(icon);
    ASSERT_EQ(badged.size(), QSizeF(38, 38));
    const QImage pixels = badged.qimage();
    // Pixels per point, taken from the image itself so that the samples work at any screen scale.
    // If the image is 76 pixels wide the scale is 2, and at(14, 14) reads pixel (28, 28).
    const double scale = pixels.width() / 38.0;
    const auto at = [&](double x, double y) { return pixels.pixelColor(int(x * scale), int(y * scale)); };
    const QImage plain = icon.qimage();
    // The plain icon gets a scale of its own, because its pixels have to be divided by 28 points
    // and not 38. Using the other scale would compare two different spots of the drawing.
    const double iconScale = plain.width() / 28.0;
    // The icon outside the badge is as it was; the badge is purple.
    EXPECT_EQ(at(14, 14), plain.pixelColor(int(14 * iconScale), int(14 * iconScale)));
    // The sample point works out to (27.5, 22) in the 38-point square. The colour is tested by its
    // margins, blue more than 60 above green and nearly full opacity, so a small change of shade
    // does not fail the test.
    const QColor badge = at(17 + 10.5, 19 + 9.5 - 6.5);
    EXPECT_GT(badge.blue(), badge.green() + 60) << badge.name().toStdString();
    EXPECT_GT(badge.alpha(), 250);
}

// The helpers build on each other through the members: makeAttachments or storeFiles fills the
// store, showBrowser puts a browser over it into the window, and openSortPicker and the row
// helpers then work on that browser. Their ASSERT checks only return from the helper itself, so a
// test has to wrap the calls in ASSERT_NO_FATAL_FAILURE to stop as well.
class AttachmentsBrowserScreen : public messageviewtest::MessageViewFixture {
protected:
    // Puts each file into a mail of its own, at offsets of 0, -3600 and -7200 seconds. Sorted by
    // newest first, the rows therefore come out in the order of the array, which the tests rely on
    // when they address rows by number.
    void makeAttachments() {
        struct File {
            const char* name;
            qint32 size;
            const char* sender;
            const char* subject;
            bool offline;
        };
        const File files[] = {
            {"Quarterly report with a long name for the middle truncation.pdf", 482'000, "Zoë Ångström",
             "Quarterly figures", false},
            {"photo.png", 3'600, "Bob", "Holiday photos", true},
            {"notes.txt", 1'200, "", "", false},
        };
        int index = 0;
        for (const File& file : files) {
            auto m = message(u"browse-"_s + QString::number(index), -3600.0 * index);
            auto attachment = FileAttachment::createWithData(
                QByteArray(file.name), QString::fromUtf8(file.name), QString(), false,
                u"application/octet-stream"_s, account_, std::nullopt, context_);
            ASSERT_TRUE(attachment);
            // The size is set by hand because the stored data is only the file's name as bytes,
            // far less than the 482,000 the first file claims.
            attachment->setEstimatedDataSizeValue(file.size);
            attachment->setSenderDisplayName(QString::fromUtf8(file.sender));
            attachment->setSubject(QString::fromUtf8(file.subject));
            attachment->setDateTimeReceived(m->dateTimeReceived());
            attachment->setIsMarkedForOfflineValue(file.offline);
            // Marks the file as not downloaded, although data was passed in when it was created.
            // storeFiles leaves this flag alone, and its files are the ones the tests tap to open.
            attachment->setDownloadDidCompleteSucessfullyValue(false);
            m->addFileAttachmentsObject(attachment);
            ++index;
        }
        ASSERT_TRUE(context_->save());
    }
    // Replaces the browser and navigation members, so pointers a test took from an earlier browser
    // must not be used after this call. The layout runs again after the animations have ended, so
    // that frames read by the tests are the final ones.
    void showBrowser() {
        browser = std::make_shared<FileAttachmentTableViewController>(
            account_->accountId(), FileAttachmentTableViewController::Normal, recorded.browserServices());
        navigation = std::make_shared<AppNavigationController>(browser);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
        window->layoutIfNeeded();
    }
    // Needs a browser already shown by showBrowser. The picker counts as open only once it exists,
    // has its controller, is in a window and no animation runs; before that a tap or a screenshot
    // would meet it halfway. If the wait fails, the message prints each of these parts to tell
    // which one was missing.
    void openSortPicker() {
        uitest::tap(*browser->search().fileAttachmentSearchBar()->sortButton());
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return browser->sortPicker() && browser->sortPicker()->sortPickerViewController() &&
                   browser->sortPicker()->window() && ui::Animation::runningCount() == 0;
        })) << (browser->sortPicker() != nullptr)
            << " controller " << (browser->sortPicker() && browser->sortPicker()->sortPickerViewController())
            << " presented " << (navigation->presentedViewController() != nullptr) << " button "
            << browser->search().fileAttachmentSearchBar()->sortButton()->frame().x() << ","
            << browser->search().fileAttachmentSearchBar()->sortButton()->frame().width();
        // Work still queued on the main queue runs before the last layout, so its effects are part
        // of what the test then reads.
        testsupport::drainMainQueue();
        window->layoutIfNeeded();
    }
    // Downloaded files, each in a mail of its own an hour older than the one before.
    struct StoredFile {
        QString name;
        QByteArray data;
        bool offline = false;
    };
    // The prefix and the index together name the mail, so calls with different prefixes do not
    // collide. The first file is the newest and the others follow hour by hour, which makes the
    // order of the vector the order of the rows under the date sort.
    void storeFiles(const QString& prefix, const std::vector<StoredFile>& files, const QString& mimeType) {
        int index = 0;
        for (const StoredFile& file : files) {
            auto m = message(prefix + QString::number(index), -3600.0 * index);
            auto attachment = FileAttachment::createWithData(file.data, file.name, QString(), false, mimeType,
                                                             account_, std::nullopt, context_);
            ASSERT_TRUE(attachment);
            attachment->setDateTimeReceived(m->dateTimeReceived());
            attachment->setIsMarkedForOfflineValue(file.offline);
            m->addFileAttachmentsObject(attachment);
            ++index;
        }
        ASSERT_TRUE(context_->save());
    }
    // The contact screen and the imports work for the signed-in account (signed out at the end).
    void signIn() {
        // The signed-in account lives in a process-wide singleton and would outlast the test. The
        // flag tells TearDown to clear it.
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
        signedIn_ = true;
    }
    // Signs out before the base class tears down, so the singleton no longer names the account
    // when the fixture's own state goes.
    void TearDown() override {
        if (signedIn_)
            TKUserManager::sharedInstance().setLoggedOnAccountId(QString());
        MessageViewFixture::TearDown();
    }
    // The row of the file in the browser's table (the rows are all on screen here), or null.
    FileAttachmentTableCell* rowNamed(const QString& name) {
        // The layout comes first so that the table has caught up with the latest change of the
        // store or the window before its cells are read.
        window->layoutIfNeeded();
        ui::TableView& table = *browser->tableView();
        for (qsizetype row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (auto* cell = dynamic_cast<FileAttachmentTableCell*>(table.cellForRowAtIndexPath({0, row}));
                cell && cell->fileNameLabel()->text() == name)
                return cell;
        return nullptr;
    }
    // Finds the row by the text it shows, so a name that the row displays differently from how it
    // is stored would not be found. Going by name keeps the tests independent of the row order.
    void tapRowNamed(const QString& name) {
        FileAttachmentTableCell* cell = rowNamed(name);
        ASSERT_TRUE(cell) << "no row " << name.toStdString();
        uitest::tap(*cell);
    }
    std::shared_ptr<FileAttachmentTableViewController> browser;
    bool signedIn_ = false;
};

// An attachment's name, its mail's sender and subject with bidirectional controls: the row shows each
// isolated, its controls removed; the stored name stays as it came.
TEST_F(AttachmentsBrowserScreen, OutsideNamesInTheRowsAreShownIsolated) {
    // Gives each case a mail with its own id.
    int index = 0;
    for (const auto& c : testsupport::bidiCases()) {
        SCOPED_TRACE(c.name);
        auto attachment =
            FileAttachment::createWithData(QByteArray("x"), c.outside, QString(), false,
                                           u"application/octet-stream"_s, account_, std::nullopt, context_);
        ASSERT_TRUE(attachment);
        attachment->setSenderDisplayName(c.outside);
        attachment->setSubject(c.outside);
        message(u"bidi-"_s + QString::number(index++))->addFileAttachmentsObject(attachment);
        // The cell stands alone, without a table or browser, and is configured straight from the
        // attachment.
        const auto cell = std::make_shared<FileAttachmentTableCell>(nullptr, nullptr);
        cell->configureCellWithFileAttachment(attachment, {}, {}, ui::TableViewCellSelectionStyle::Default);
        EXPECT_EQ(cell->fileNameLabel()->text(), c.shown);
        EXPECT_EQ(cell->senderLabel()->text(), c.shown);
        EXPECT_EQ(cell->subjectLabel()->text(), c.shown);
        EXPECT_EQ(attachment->displayName(), c.outside);
    }
    // The rows were filled from objects not yet saved; the save at the end checks that the store
    // also accepts these names.
    ASSERT_TRUE(context_->save());
}

// The attachments are stored once and shown under each look in turn.
TEST_F(AttachmentsBrowserScreen, RowsAndSortPickerInTheFourLooks) {
    ASSERT_NO_FATAL_FAILURE(makeAttachments());
    for (const auto& look : uitest::kScreenLooks) {
        SCOPED_TRACE(look.name().toStdString());
        // The look is set before the browser is built, so its views are created and laid out under
        // it.
        useLook(look);
        ASSERT_NO_FATAL_FAILURE(showBrowser());
        ui::TableView& table = *browser->tableView();
        ASSERT_EQ(table.numberOfRowsInSection(0), 3);
        auto* first = dynamic_cast<FileAttachmentTableCell*>(table.cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->fileNameLabel()->text(),
                  u"Quarterly report with a long name for the middle truncation.pdf"_s);
        // Row 2 is the oldest file, notes.txt, which was stored with an empty sender and an empty
        // subject. The row fills both with placeholders instead of leaving blanks.
        auto* last = dynamic_cast<FileAttachmentTableCell*>(table.cellForRowAtIndexPath({0, 2}));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->senderLabel()->text(), u"(No recipient)"_s);
        EXPECT_EQ(last->subjectLabel()->text(), u"(No subject)"_s);
        // The name stays left of the time, the time inside the row (mirrored right to left).
        const QRectF name = first->fileNameLabel()->frame();
        const QRectF time = first->timeLabel()->frame();
        EXPECT_TRUE(look.rightToLeft ? name.left() >= time.right() : name.right() <= time.left())
            << "name " << name.left() << "-" << name.right() << " time " << time.left() << "-"
            << time.right();
        EXPECT_FALSE(browser->attachmentSegmentButton()->isHidden());
        EXPECT_EQ(browser->navigationItem().titleView().get(), browser->attachmentSegmentButton());
        saveScreenshot(u"attachments_browser_rows_"_s + look.name());

        ASSERT_NO_FATAL_FAILURE(openSortPicker());
        SortPickerView& picker = *browser->sortPicker();
        // The dimming view tells the two presentations apart: it is visible behind the bottom
        // sheet and hidden for the popover.
        const bool sheet = !picker.sortPickerViewController()->dimmingView()->isHidden();
        EXPECT_EQ(sheet, look.idiom != ui::UserInterfaceIdiom::Pad);
        // Nothing has been picked yet, so the first wheel stands on date, row 2. The second wheel
        // then has to offer the date titles, and its row 0 is "Newest".
        EXPECT_EQ(picker.pickerView()->selectedRowInComponent(0), 2);
        auto* newest = dynamic_cast<ui::Label*>(picker.pickerView()->viewForRow(0, 1));
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->text(), u"Newest"_s);
        EXPECT_EQ(newest->textColor(), ColorUtils::AppPrimaryActionColor());
        saveScreenshot(u"attachments_sort_picker_"_s + look.name());
        // A tap on the dimmed screen, or beside the popover on the tablet, closes it and changes
        // nothing.
        uitest::tapAt(*window, QPointF(window->bounds().center().x(), 40));
        // The picker is gone only when nothing is presented any more. Waiting for that also keeps
        // the next look from starting during the dismissal.
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
        EXPECT_EQ(browser->currentSortOption(), 2);
        // Each look starts without the controllers of the one before; showBrowser makes new ones.
        browser.reset();
        navigation.reset();
    }
}

// Files of one mail share its date: newest or oldest first, they stay in the order of their names
// (numbers by value, letter case aside), as the sort rules say.
TEST_F(AttachmentsBrowserScreen, FilesOfOneMailKeepTheirNameOrderInBothDateDirections) {
    // The files go in out of order, so the expected order cannot come from the order of insertion.
    auto m = message(u"ties"_s, -60);
    for (const QString& name : {u"c10.txt"_s, u"b.txt"_s, u"c9.txt"_s, u"A.txt"_s}) {
        auto attachment = FileAttachment::createWithData("x", name, QString(), false, u"text/plain"_s,
                                                         account_, std::nullopt, context_);
        ASSERT_TRUE(attachment);
        attachment->setDateTimeReceived(m->dateTimeReceived());
        m->addFileAttachmentsObject(attachment);
    }
    ASSERT_TRUE(context_->save());
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    // Reads the names from the table anew on each call, so the same closure serves before and
    // after the sort changes.
    const auto shownNames = [&] {
        QStringList names;
        window->layoutIfNeeded();
        ui::TableView& table = *browser->tableView();
        for (qsizetype row = 0; row < table.numberOfRowsInSection(0); ++row)
            if (auto* cell = dynamic_cast<FileAttachmentTableCell*>(table.cellForRowAtIndexPath({0, row})))
                names << cell->fileNameLabel()->text();
        return names;
    };
    // Compared character by character, "c10.txt" would come before "c9.txt", because 1 sorts
    // before 9. Compared by value, 9 comes before 10.
    const QStringList byName{u"A.txt"_s, u"b.txt"_s, u"c9.txt"_s, u"c10.txt"_s};
    EXPECT_EQ(shownNames(), byName) << "newest first";
    ASSERT_NO_FATAL_FAILURE(openSortPicker());
    // Calls the picker's callback directly instead of turning the wheels: option 2 is date and row
    // 1 its ascending direction. Had the sort simply been reversed, the names would now read c10,
    // c9, b, A.
    browser->sortPickerViewDidSelect(*browser->sortPicker(), 2, 1);
    EXPECT_EQ(browser->currentSortOrder(), 1);
    EXPECT_EQ(shownNames(), byName) << "oldest first";
}

TEST_F(AttachmentsBrowserScreen, EmptyOfflineListShowsThePlaceholderAndDisablesSelect) {
    showBrowser();
    NoAttachmentsSplashScreen* splash = browser->noAttachmentsSplashScreen();
    // Waits for full opacity as well as for visibility, so the screenshot does not catch the
    // placeholder while it is fading in.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !splash->isHidden() && splash->alpha() == 1.0; }));
    EXPECT_EQ(splash->noAttachmentsContentView()->disposition(), NoAttachmentsRecentFiles);
    ASSERT_TRUE(browser->navigationItem().rightBarButtonItem());
    EXPECT_FALSE(browser->navigationItem().rightBarButtonItem()->isEnabled());
    saveScreenshot(u"attachments_browser_empty_recent_phone"_s);
    ui::SegmentedControl* segment = browser->attachmentSegmentButton();
    // Converting to a null view gives window coordinates, which tapAt needs.
    const QRectF frame = segment->convertRectToView(segment->bounds(), nullptr);
    uitest::tapAt(*window, QPointF(frame.left() + frame.width() * 0.75, frame.center().y()));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return splash->noAttachmentsContentView()->disposition() == NoAttachmentsOfflineFiles; }));
    // The placeholder's wording and the browser's list have to change together; the wait above saw
    // only the wording.
    EXPECT_EQ(browser->list(), FileAttachmentTableViewController::OfflineFiles);
    saveScreenshot(u"attachments_browser_empty_offline_phone"_s);
}

TEST_F(AttachmentsBrowserScreen, AContactCardOpensTheContactScreenAndAnUnreadableOneIsRefused) {
    // A minimal card. N holds the family name first, so "Lee;Ann" has to come out as first name
    // Ann and last name Lee.
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                            "EMAIL;TYPE=WORK:ann@example.test\r\nEND:VCARD\r\n";
    // The second file has no bytes at all, which makes it the unreadable card. The first has its
    // extension in upper case and must still open.
    ASSERT_NO_FATAL_FAILURE(
        storeFiles(u"cards-"_s, {{u"Ann Lee.VCF"_s, card}, {u"empty.vcf"_s, QByteArray()}}, u"text/vcard"_s));
    signIn();
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    ui::TableView& table = *browser->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 2);
    // Takes a row number, which works here because the card is stored first and so is the newest,
    // leaving the empty file in row 1.
    const auto tapRow = [&](qsizetype row) {
        window->layoutIfNeeded();
        ui::TableViewCell* cell = table.cellForRowAtIndexPath(ui::IndexPath::forRowInSection(row, 0));
        ASSERT_TRUE(cell) << row;
        uitest::tap(*cell);
    };
    // The newest first: the card with its name and address.
    ASSERT_NO_FATAL_FAILURE(tapRow(0));
    ContactViewController* contact = nullptr;
    // The screen can be on top before its contact has been read, so the wait covers both. Only
    // after it succeeds is the pointer known to be non-null.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        contact = dynamic_cast<ContactViewController*>(navigation->topViewController());
        return contact && contact->contact();
    })) << "top "
        << (contact != nullptr);
    EXPECT_EQ(contact->contact()->firstName(), u"Ann"_s);
    EXPECT_EQ(contact->contact()->lastName(), u"Lee"_s);
    navigation->popViewControllerAnimated(false);
    // The browser has to be on top again before the next row can be tapped.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == browser.get(); }));

    ASSERT_NO_FATAL_FAILURE(tapRow(1));
    std::shared_ptr<ui::AlertController> alert;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        ui::ViewController* shown = navigation->presentedViewController();
        // The alert is held by a shared pointer, so it stays alive for the checks and through the
        // dismissal.
        alert = shown ? std::dynamic_pointer_cast<ui::AlertController>(shown->shared_from_this()) : nullptr;
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->title(), u"Can't Preview Contact"_s);
    // The refusal leaves the browser on top: no empty contact screen may have been pushed beneath
    // the alert.
    EXPECT_EQ(navigation->topViewController(), browser.get());
    navigation->dismissViewControllerAnimated(false);
}

// A tap on a downloaded file takes it where its kind goes: an attached mail to the message screen,
// a certificate to the import's password prompt, a settings file to the settings import (an
// Android one refused there).
TEST_F(AttachmentsBrowserScreen, AttachedMailCertificateAndSettingsFilesOpenTheirOwnScreens) {
    struct Case {
        QString name;
        QByteArray data;
        QString messageSubject; // the message screen's mail; empty: an alert
        QString alertTitle;
        bool passwordField;
    };
    const Case cases[] = {
        {u"forwarded.eml"_s,
         "From: Bob <bob@example.test>\r\nTo: Alice <alice@example.test>\r\nSubject: The plan, forwarded\r\n"
         "Date: Mon, 13 Nov 2023 10:00:00 +0000\r\nMessage-ID: <plan@example.test>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n\r\nThe plan as it stands.\r\n",
         u"The plan, forwarded"_s, QString(), false},
        {u"alice.p12"_s, QByteArray("not a key store"), QString(), u"Certificate password"_s, true},
        {u"colleague.tekusettingsandroid"_s, QByteArray("{}"), QString(), u"Can't Import Android Settings"_s,
         false},
    };
    // The files are stored in the order of the table, but each is tapped by its name, so a new
    // case can go anywhere in it.
    std::vector<StoredFile> files;
    for (const Case& c : cases)
        files.push_back({c.name, c.data});
    ASSERT_NO_FATAL_FAILURE(storeFiles(u"routes-"_s, files, u"application/octet-stream"_s));
    signIn();
    ASSERT_NO_FATAL_FAILURE(showBrowser());
    ui::TableView& table = *browser->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_NO_FATAL_FAILURE(tapRowNamed(c.name));
        // A subject means the case ends on a pushed screen that has to be popped; otherwise it
        // ends in an alert that has to be dismissed. Both ways must leave the bare browser behind
        // for the next case.
        if (!c.messageSubject.isEmpty()) {
            MessageViewController* shown = nullptr;
            ASSERT_TRUE(testsupport::waitUntil([&] {
                window->layoutIfNeeded();
                shown = dynamic_cast<MessageViewController*>(navigation->topViewController());
                return shown && shown->message();
            }));
            EXPECT_EQ(shown->message()->subject(), c.messageSubject);
            navigation->popViewControllerAnimated(false);
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return navigation->topViewController() == browser.get(); }));
            continue;
        }
        std::shared_ptr<ui::AlertController> alert;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            ui::ViewController* shown = navigation->presentedViewController();
            alert =
                shown ? std::dynamic_pointer_cast<ui::AlertController>(shown->shared_from_this()) : nullptr;
            return alert != nullptr;
        }));
        EXPECT_EQ(alert->title(), c.alertTitle);
        // The password field is what tells a prompt from a plain refusal: one text field for the
        // certificate, none for the settings file.
        EXPECT_EQ(alert->textFields().size(), c.passwordField ? 1u : 0u);
        EXPECT_EQ(navigation->topViewController(), browser.get());
        navigation->dismissViewControllerAnimated(false);
        // Without this wait the next case could find the old alert still presented and check its
        // title instead of its own.
        ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() == nullptr; }));
    }
}

// One long sequence in which each stage starts from the state the last one left: the file open in
// the pane, the chosen list and the rows still in the store. Moving or removing a stage changes
// what the later ones expect, such as the two rows left after the deletion.
TEST_F(AttachmentsBrowserScreen, OnTheTabletFilesOpenInThePaneWhichFollowsDeletionListsAndRotation) {
    useLook(uitest::kScreenLooks[1]);
    const QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\nEND:VCARD\r\n";
    // All three files carry the type text/plain, the card included, so the type cannot be what
    // sends the card to the contact screen. Only plan.txt is marked offline, which makes it the
    // single row of the offline list later on.
    ASSERT_NO_FATAL_FAILURE(storeFiles(u"pane-"_s,
                                       {{u"notes.txt"_s, "Meeting notes for the quarter.\n"},
                                        {u"Ann Lee.vcf"_s, card},
                                        {u"plan.txt"_s, "The plan kept offline.\n", true}},
                                       u"text/plain"_s));
    signIn();

    // The mail split as the shell makes it: the list's navigation beside the message pane.
    auto list = std::make_shared<ui::ViewController>();
    std::shared_ptr<ui::NavigationController> master = std::make_shared<AppNavigationController>(list);
    auto messagePane = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
    auto split = AppSplitViewController::create(master, messagePane);
    window->setRootViewController(split);
    browser = std::make_shared<FileAttachmentTableViewController>(
        account_->accountId(), FileAttachmentTableViewController::Normal, recorded.browserServices());
    // The browser joins the master navigation and also puts its own pane in the place of the
    // split's message pane, as the check of detailVC below shows.
    browser->showAttachmentFolderInNavigationController(*master);
    // The order matters: animations end first, then queued work runs, and the layout comes last so
    // that it takes in the effects of both.
    const auto settle = [&] {
        ASSERT_TRUE(testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; }));
        testsupport::drainMainQueue();
        window->layoutIfNeeded();
    };
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(browser->splitViewController(), split.get());
    // This pane belongs to the current browser; the one built for the right-to-left stage has its
    // own.
    const auto& pane = browser->documentViewNavigationController();
    EXPECT_EQ(split->detailVC(), pane);
    // Looks up the top screen anew each time and gives null when it is something else, such as the
    // contact screen. Its result should not be kept across a tap, since the pane may change its
    // screen.
    const auto shownPreview = [&] {
        window->layoutIfNeeded();
        return dynamic_cast<WebViewDocumentPreviewController*>(pane->topViewController());
    };
    ASSERT_TRUE(shownPreview());
    EXPECT_EQ(shownPreview()->paneState(), WebViewDocumentPreviewController::PaneState::NoItem);
    // The web page drawn in the pane: dark pixels (text) right of the browser's column.
    const auto waitForTextInPane = [&](ui::NavigationController& shownIn) {
        // Takes a new snapshot at each try, because the web page is drawn some time after the
        // preview reports its state.
        return testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            // The scan leaves out the top 50 and the bottom 60 points of the pane, so dark pixels
            // in those strips do not count as page text.
            const QRectF area = shownIn.view()->convertRectToView(shownIn.view()->bounds(), nullptr);
            const QImage shot = window->snapshot();
            // The pane's area is in points and the snapshot in pixels. At a ratio of 2 a pane
            // starting at y = 0 is scanned from pixel row 100. Stepping by 2 both ways reads about
            // a quarter of the pixels.
            const double ratio = shot.devicePixelRatio();
            for (int y = int((area.top() + 50) * ratio); y < int((area.bottom() - 60) * ratio); y += 2)
                for (int x = int(area.left() * ratio); x < int(area.right() * ratio); x += 2)
                    if (qGray(shot.pixel(x, y)) < 100)
                        return true;
            return false;
        });
    };

    ui::TableView& table = *browser->tableView();
    ASSERT_EQ(table.numberOfRowsInSection(0), 3);
    // A file opens in the pane, never on the browser's navigation.
    ASSERT_NO_FATAL_FAILURE(tapRowNamed(u"notes.txt"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* preview = shownPreview();
        return preview && preview->attachmentPreviewItem() &&
               preview->paneState() == WebViewDocumentPreviewController::PaneState::Rendered;
    }));
    EXPECT_EQ(shownPreview()->attachmentPreviewItem()->displayName(), u"notes.txt"_s);
    EXPECT_EQ(master->topViewController(), browser.get());
    // One controller in the pane means that the file took the place of the empty screen and was
    // not pushed on top of it, so there is nothing to go back to.
    EXPECT_EQ(pane->viewControllers().size(), 1u);
    EXPECT_FALSE(pane->isNavigationBarHidden());
    ASSERT_TRUE(waitForTextInPane(*pane));
    saveScreenshot(u"attachments_browser_pane_tablet"_s);

    // Turned to portrait: the browser's navigation lays out at the primary column's new width, the
    // pane takes the rest.
    ui::Screen::mainScreen().setBounds(QSizeF(768, 1024));
    // The window is resized along with the screen bounds, so that both agree on the portrait size
    // before the layout settles.
    window->QWidget::resize(768, 1024);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(browser->view()->bounds().width(), master->view()->bounds().width());
    EXPECT_EQ(table.frame().width(), master->view()->bounds().width());
    EXPECT_EQ(master->view()->bounds().width(), split->primaryColumnWidth());
    // Measured only after settling; the same frame is compared below with the right edge of the
    // browser's column, which it has to meet within 2 points.
    const QRectF paneFrame = pane->view()->convertRectToView(pane->view()->bounds(), nullptr);
    EXPECT_NEAR(paneFrame.right(), 768, 1);
    ASSERT_TRUE(waitForTextInPane(*pane));
    EXPECT_NEAR(paneFrame.left(),
                master->view()->convertRectToView(master->view()->bounds(), nullptr).right(), 2);
    saveScreenshot(u"attachments_browser_pane_tablet_portrait"_s);

    // A contact card shows its contact screen in the pane.
    ASSERT_NO_FATAL_FAILURE(tapRowNamed(u"Ann Lee.vcf"_s));
    ContactViewController* contact = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        contact = dynamic_cast<ContactViewController*>(pane->topViewController());
        return contact && contact->contact();
    }));
    EXPECT_EQ(contact->contact()->lastName(), u"Lee"_s);
    EXPECT_EQ(master->topViewController(), browser.get());

    // The Offline list keeps a shown offline file (its row selected); Recent Files again shows
    // "Tap any file".
    ASSERT_NO_FATAL_FAILURE(tapRowNamed(u"plan.txt"_s));
    // The contact screen is still on top at first, so shownPreview gives null until the pane has
    // changed back to a preview. The name is compared to be sure that it is the new file.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* preview = shownPreview();
        return preview && preview->attachmentPreviewItem() &&
               preview->attachmentPreviewItem()->displayName() == u"plan.txt"_s;
    }));
    ui::SegmentedControl* segment = browser->attachmentSegmentButton();
    // Takes the place as a fraction of the control's width: 0.25 is the middle of the left half,
    // Recent Files, and 0.75 the middle of the right half, Offline.
    const auto tapSegment = [&](double at) {
        const QRectF frame = segment->convertRectToView(segment->bounds(), nullptr);
        uitest::tapAt(*window, QPointF(frame.left() + frame.width() * at, frame.center().y()));
    };
    tapSegment(0.75);
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(browser->list(), FileAttachmentTableViewController::OfflineFiles);
    ASSERT_TRUE(shownPreview() && shownPreview()->attachmentPreviewItem());
    EXPECT_EQ(shownPreview()->attachmentPreviewItem()->displayName(), u"plan.txt"_s);
    // In the recent list plan.txt was the third row; in the offline list it is the only one. The
    // selection therefore has to be found again for the file and cannot be carried over as a row
    // number.
    EXPECT_EQ(table.indexPathForSelectedRow(), std::optional<ui::IndexPath>(ui::IndexPath{0, 0}));
    tapSegment(0.25);
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(browser->list(), FileAttachmentTableViewController::RecentFiles);
    ASSERT_TRUE(shownPreview());
    EXPECT_EQ(shownPreview()->paneState(), WebViewDocumentPreviewController::PaneState::NoItem);

    // The file shown deleted from the store: the pane goes back to "Tap any file".
    ASSERT_NO_FATAL_FAILURE(tapRowNamed(u"notes.txt"_s));
    // The preview item gives only the id of its attachment, so the object to delete is fetched
    // through the test's own context. The name check makes sure that the wait does not end on
    // another file.
    std::shared_ptr<FileAttachment> shown;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* preview = shownPreview();
        if (!preview || !preview->attachmentPreviewItem() ||
            !preview->attachmentPreviewItem()->attachmentID())
            return false;
        shown = std::dynamic_pointer_cast<FileAttachment>(
            context_->existingObjectWithID(*preview->attachmentPreviewItem()->attachmentID()));
        return shown && shown->displayName() == u"notes.txt"_s;
    }));
    // The deletion goes through the store and not through the browser, which has to notice it by
    // itself after the save.
    context_->deleteObject(shown);
    ASSERT_TRUE(context_->save());
    // Pane and table need not follow the deletion at the same moment, so the wait ends only when
    // the pane is empty and the rows have gone from three to two.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto* preview = shownPreview();
        return preview && preview->paneState() == WebViewDocumentPreviewController::PaneState::NoItem &&
               table.numberOfRowsInSection(0) == 2;
    })) << "rows "
        << table.numberOfRowsInSection(0) << " preview " << (shownPreview() != nullptr) << " state "
        << (shownPreview() ? int(shownPreview()->paneState()) : -1);
    EXPECT_EQ(master->topViewController(), browser.get());
    EXPECT_TRUE(pane->isToolbarHidden()) << "no file, no bar";
    saveScreenshot(u"attachments_browser_pane_empty_tablet_portrait"_s);

    // The browser leaves its navigation: the message pane comes back.
    master->setViewControllers({list}, false);
    ASSERT_NO_FATAL_FAILURE(settle());
    // The split has to show the very pane it was created with, not a new one.
    EXPECT_EQ(split->detailVC(), messagePane);

    // Right to left the browser stands at the right edge, the pane with its file on the left.
    useLook(uitest::Look{ui::UserInterfaceIdiom::Pad, true, false});
    // Navigation, split and browser are all built again, so that every view is created under the
    // new look.
    master = std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>());
    split = AppSplitViewController::create(
        master, std::make_shared<AppNavigationController>(std::make_shared<ui::ViewController>()));
    window->setRootViewController(split);
    browser = std::make_shared<FileAttachmentTableViewController>(
        account_->accountId(), FileAttachmentTableViewController::Normal, recorded.browserServices());
    browser->showAttachmentFolderInNavigationController(*master);
    ASSERT_NO_FATAL_FAILURE(settle());
    // The member now holds a new browser, so its pane and table are fetched again; pane and table
    // above were taken from the browser it replaced.
    const auto& rightToLeftPane = browser->documentViewNavigationController();
    ui::TableView& rows = *browser->tableView();
    window->layoutIfNeeded();
    // The store is still the same one, so the deleted notes.txt stays missing and two rows remain.
    ASSERT_EQ(rows.numberOfRowsInSection(0), 2);
    ASSERT_NO_FATAL_FAILURE(tapRowNamed(u"plan.txt"_s));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        window->layoutIfNeeded();
        const auto* preview =
            dynamic_cast<WebViewDocumentPreviewController*>(rightToLeftPane->topViewController());
        return preview && preview->paneState() == WebViewDocumentPreviewController::PaneState::Rendered;
    }));
    // The centres are compared instead of the edges, which tests the side each part stands on
    // without fixing any width.
    EXPECT_LT(
        rightToLeftPane->view()->convertRectToView(rightToLeftPane->view()->bounds(), nullptr).center().x(),
        master->view()->convertRectToView(master->view()->bounds(), nullptr).center().x());
    ASSERT_TRUE(waitForTextInPane(*rightToLeftPane));
    saveScreenshot(u"attachments_browser_pane_tablet-rtl"_s);
}

} // namespace attachments_browser_screen_test
