// The list's status toolbar and the message chooser of an opened file, with real taps over a real
// store: the bottom bar's sets per folder and idiom (triage view button, status line, compose button;
// Drafts without the triage view button, the Outbox with compose only, the tablet with the status
// line only), the triage view button opening the folder's or the conversation's triage view zoomed
// in over the list, and compose opening a new message; the chooser's panel, a message row and a
// conversation's own chooser handing the message and the files back, New Message, Cancel, and no Edit
// or swipes. And the whole list screen in every look, right to left and in Arabic.
#include "MailListTestSupport.h"
#include "platform/foundation/NumberFormatter.h"
#include "ui/maillist/SelectMessageForReplyView.h"
#include "ui/maillist/SelectMessageForReplyViewController.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QTextLayout>

namespace maillist_toolbar_test {

using namespace maillist_test;

class MailListToolbar : public MailListFixture {
protected:
    // The bottom bar's items now, by what they are: P (triage view), S (status line), C (compose).
    QString barLetters(ui::ViewController& screen) {
        MessageFolderStatusToolbarController& toolbar = statusToolbar(screen);
        QString letters;
        for (const auto& item : screen.toolbarItems()) {
            if (item == toolbar.previewButton())
                letters += u'P';
            else if (item == toolbar.statusLabel())
                letters += u'S';
            else if (item == toolbar.newButton())
                letters += u'C';
        }
        return letters;
    }
    static MessageFolderStatusToolbarController& statusToolbar(ui::ViewController& screen) {
        auto* list = dynamic_cast<MessageFolderViewController*>(&screen);
        EXPECT_TRUE(list);
        auto* toolbar =
            dynamic_cast<MessageFolderStatusToolbarController*>(list->statusToolbarController().get());
        EXPECT_TRUE(toolbar);
        return *toolbar;
    }
    void waitForAnimations() {
        testsupport::waitUntil([] { return ui::Animation::runningCount() == 0; });
        window->layoutIfNeeded();
    }
    std::shared_ptr<FileAttachment> file(const QString& name, qint64 bytes) {
        auto attachment = FileAttachment::insertInManagedObjectContext(store.context);
        attachment->setDisplayName(name);
        attachment->setEstimatedDataSize(bytes);
        return attachment;
    }
};

TEST_F(MailListToolbar, TheStatusBarsSetsAndItsTriageAndComposeButtons) {
    store.add({u"Budget"_s, 1});
    store.add({u"Trip"_s, 10, false, false, u"Ann Lee"_s, u"trip"_s});
    store.add({u"Re: Trip"_s, 5, true, false, u"Ben Ray"_s, u"trip"_s});
    store.add({u"Unsent"_s, 2}, store.outbox);
    store.add({u"Draft"_s, 3}, store.drafts);
    MessageFolderViewController& screen = showList();
    EXPECT_EQ(barLetters(screen), u"PSC"_s);

    // The triage view button opens the folder's triage view, zooming in over the list.
    uitest::tap(*statusToolbar(screen).previewButton()->barView());
    ASSERT_EQ(recorded.triaged.size(), 1u);
    EXPECT_EQ(recorded.triaged[0].first->folderId(), u"inbox"_s);
    EXPECT_TRUE(recorded.triaged[0].second.isEmpty());
    ui::ViewController* triage = navigation->presentedViewController();
    ASSERT_TRUE(dynamic_cast<AppPortraitNavigationController*>(triage));
    waitForAnimations();
    EXPECT_DOUBLE_EQ(triage->view()->alpha(), 1.0);
    EXPECT_TRUE(triage->view()->transform().isIdentity());
    EXPECT_DOUBLE_EQ(navigation->view()->alpha(), 0.0);
    navigation->dismissViewControllerAnimated(false);
    navigation->view()->setAlpha(1);

    // Compose opens a new message, full screen on the phone.
    uitest::tap(*statusToolbar(screen).newButton()->barView());
    ASSERT_EQ(recorded.composed.size(), 1u);
    EXPECT_FALSE(recorded.composed[0].message);
    EXPECT_EQ(recorded.composed[0].type, ComposeType::NewMessage);
    ui::ViewController* compose = navigation->presentedViewController();
    ASSERT_TRUE(compose);
    EXPECT_EQ(compose->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    navigation->dismissViewControllerAnimated(false);

    // A conversation's drill-down opens the conversation's triage view.
    Settings::setOrganizeByThread(true);
    MessageFolderViewController& threaded = showList();
    const qsizetype trip = subjects().indexOf(u"Re: Trip"_s);
    ASSERT_GE(trip, 0);
    tapRow(trip);
    waitForAnimations();
    auto* drillDown = dynamic_cast<MessageFolderViewController*>(navigation->topViewController());
    ASSERT_TRUE(drillDown && drillDown != &threaded && drillDown->isDrillDown());
    EXPECT_EQ(barLetters(*drillDown), u"PSC"_s);
    uitest::tap(*statusToolbar(*drillDown).previewButton()->barView());
    ASSERT_EQ(recorded.triaged.size(), 2u);
    EXPECT_EQ(recorded.triaged[1].second, drillDown->conversationId());
    navigation->dismissViewControllerAnimated(false);
    navigation->view()->setAlpha(1);
    Settings::setOrganizeByThread(false);

    // Drafts have no triage view; the Outbox offers compose only, in the same places.
    MessageFolderViewController& drafts = showList(u"drafts"_s);
    EXPECT_EQ(barLetters(drafts), u"SC"_s);
    MessageFolderViewController& outbox = showList(store.outbox->folderId());
    EXPECT_EQ(barLetters(outbox), u"SC"_s);
    uitest::tap(*statusToolbar(outbox).newButton()->barView());
    ASSERT_EQ(recorded.composed.size(), 2u);
    EXPECT_EQ(recorded.composed[1].type, ComposeType::NewMessage);
    navigation->dismissViewControllerAnimated(false);

    // The tablet's list has the status line only (compose is on the pane's bar).
    showTabletList();
    EXPECT_EQ(barLetters(*list), u"S"_s);
}

TEST_F(MailListToolbar, TheMessageChooserHandsBackTheMessageOrANewMessageWithTheFiles) {
    store.add({u"Budget"_s, 1});
    store.add({u"Trip"_s, 10, false, false, u"Ann Lee"_s, u"trip"_s});
    store.add({u"Re: Trip"_s, 5, true, false, u"Ben Ray"_s, u"trip"_s});
    const SelectMessageForReplyViewController::Attachments files{file(u"plan.pdf"_s, 120000),
                                                                 file(u"photo.jpg"_s, 80000)};
    ASSERT_TRUE(store.context->save());
    Settings::setOrganizeByThread(true);

    std::vector<std::pair<QString, size_t>> chosen;
    std::vector<size_t> newMessages;
    int cancelled = 0;
    SelectMessageForReplyViewController::Callbacks callbacks;
    callbacks.existingMessage = [&](SelectMessageForReplyViewController&,
                                    const MessageFolderViewController::MessagePtr& message,
                                    const SelectMessageForReplyViewController::Attachments& attachments) {
        chosen.emplace_back(message->subject(), attachments.size());
    };
    callbacks.newMessage = [&](SelectMessageForReplyViewController&,
                               const SelectMessageForReplyViewController::Attachments& attachments) {
        newMessages.push_back(attachments.size());
    };
    callbacks.cancelled = [&] { ++cancelled; };
    const auto present = [&] {
        auto chooser = std::make_shared<SelectMessageForReplyViewController>(
            store.account->accountId(), files, callbacks,
            testsupport::withMailListModel(recorded.screens(), store.context, sync));
        auto carrier = std::make_shared<AppNavigationController>(chooser);
        carrier->setToolbarHidden(false);
        carrier->setModalPresentationStyle(
            SelectMessageForReplyViewController::presentationStyleForSelectMessageViewController());
        root->presentViewController(carrier, false);
        window->layoutIfNeeded();
        list = chooser;
        navigation = carrier;
        return chooser;
    };
    const auto chooser = present();
    SelectMessageForReplyView* panel = chooser->selectMessageView();
    EXPECT_EQ(panel->promptLabel()->text(), u"Select a message for these attachments"_s);
    EXPECT_TRUE(panel->attachmentLabel()->text().startsWith(u"2 files, "_s))
        << panel->attachmentLabel()->text().toStdString();
    // The panel stands above the list; no Edit, the status line alone below.
    EXPECT_LE(panel->convertRectToView(panel->bounds(), nullptr).bottom(),
              table().convertRectToView(table().bounds(), nullptr).top() + 0.5);
    EXPECT_FALSE(chooser->navigationItem().rightBarButtonItem());
    EXPECT_EQ(barLetters(*chooser), u"S"_s);
    saveScreenshot(u"mail_list_chooser_phone"_s);

    // A swipe opens no sheet; a message's row hands the message and the files back.
    swipeRow(subjects().indexOf(u"Budget"_s));
    EXPECT_FALSE(shownSheet());
    tapRow(subjects().indexOf(u"Budget"_s));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], std::make_pair(u"Budget"_s, size_t(2)));

    // A conversation of two opens its own chooser, whose rows answer the same way.
    tapRow(subjects().indexOf(u"Re: Trip"_s));
    waitForAnimations();
    auto* drillDown = dynamic_cast<SelectMessageForReplyViewController*>(navigation->topViewController());
    ASSERT_TRUE(drillDown && drillDown != chooser.get());
    EXPECT_TRUE(drillDown->isDrillDown());
    EXPECT_EQ(drillDown->title(), u"trip"_s); // the thread topic
    ASSERT_EQ(drillDown->tableView()->numberOfRowsInSection(0), 2);
    ui::TableView& rows = *drillDown->tableView();
    uitest::tapAt(*window, rows.convertRectToView(rows.rectForRowAtIndexPath({0, 1}), nullptr).center());
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[1].first, u"Trip"_s);
    navigation->popViewControllerAnimated(false);
    window->layoutIfNeeded();

    // New Message hands the files back for a new message.
    uitest::tap(*panel->composeButton());
    ASSERT_EQ(newMessages, std::vector<size_t>{2});

    // Cancel dismisses the chooser and says so.
    ASSERT_TRUE(chooser->navigationItem().leftBarButtonItem());
    uitest::tap(*chooser->navigationItem().leftBarButtonItem()->barView());
    ASSERT_TRUE(testsupport::waitUntil([&] { return cancelled == 1; }));
    EXPECT_FALSE(root->presentedViewController());

    // The chooser in the other looks.
    for (const auto& look : {uitest::kScreenLooks[1], uitest::kScreenLooks[2], uitest::kScreenLooks[3]}) {
        useLook(look);
        present();
        waitForAnimations();
        saveScreenshot(u"mail_list_chooser_"_s + look.name());
        root->dismissViewControllerAnimated(false);
    }
}

// The chooser's prompt panel alone: its texts (singular and plural, Eastern Arabic digits in
// Arabic), the stack of prompt, count line and button row with the height it reports, a button row
// fixed at the text size the panel was made at, and a New Message tap without a callback.
TEST_F(MailListToolbar, ThePromptPanelStacksItsLinesOverAButtonRowFixedAtCreation) {
    struct Case {
        const char16_t* category;
        double rowHeight;
    };
    const Case cases[] = {{ui::kContentSizeCategoryLarge, 44},
                          {ui::kContentSizeCategoryAccessibilityExtraExtraExtraLarge, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.category).toStdString());
        ui::Application::sharedApplication().setPreferredContentSizeCategory(QString::fromUtf16(c.category));
        auto panel = std::make_shared<SelectMessageForReplyView>();
        EXPECT_EQ(panel->heightForViews(), c.rowHeight);
        EXPECT_EQ(panel->promptLabel()->text(), u"Select a message for this attachment"_s);
        panel->configureWithAttachmentCount(1, 2048);
        EXPECT_EQ(panel->promptLabel()->text(), u"Select a message for this attachment"_s);
        EXPECT_EQ(panel->attachmentLabel()->text(),
                  u"1 file, "_s + fnd::ByteCountFormatter::stringFromByteCount(2048));
        const QSizeF fitting = panel->systemLayoutSizeFittingSize(QSizeF(375, 0));
        panel->setFrame(QRectF(QPointF(), fitting));
        add(panel);
        panel->layoutIfNeeded();
        EXPECT_EQ(fitting.width(), 375);
        EXPECT_EQ(panel->promptLabel()->frame().top(), 8);
        EXPECT_EQ(panel->attachmentLabel()->frame().top(), panel->promptLabel()->frame().bottom() + 9);
        EXPECT_EQ(panel->composeButton()->frame().top(), panel->attachmentLabel()->frame().bottom() + 8);
        EXPECT_EQ(panel->composeButton()->frame().width(), 375);
        EXPECT_EQ(panel->composeButton()->frame().height(), c.rowHeight);
        // The reported height ends at the button row's bottom edge.
        EXPECT_NEAR(panel->composeButton()->frame().bottom(), fitting.height(), 1);
        // Without a callback a tap does nothing; with one it is told.
        uitest::tap(*panel->composeButton());
        int told = 0;
        panel->setComposeButtonAction([&] { ++told; });
        uitest::tap(*panel->composeButton());
        EXPECT_EQ(told, 1);
        saveScreenshot(u"select_message_prompt_"_s +
                       (c.rowHeight == 44 ? u"phone"_s : u"phone-largest-text"_s));
        // A later text size rescales the texts, not the button row.
        ui::Application::sharedApplication().setPreferredContentSizeCategory(
            QString::fromUtf16(ui::kContentSizeCategoryExtraSmall));
        panel->scaleDynamicType();
        panel->layoutIfNeeded();
        EXPECT_EQ(panel->composeButton()->frame().height(), c.rowHeight);
        panel->removeFromSuperview();
    }
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));

    qputenv("LANGUAGE", "ar");
    fnd::Locale::currentLocaleDidChange();
    auto arabic = std::make_shared<SelectMessageForReplyView>();
    arabic->configureWithAttachmentCount(3, 4096);
    EXPECT_EQ(arabic->promptLabel()->text(), u"Select a message for these attachments"_s);
    EXPECT_TRUE(arabic->attachmentLabel()->text().startsWith(u"\u0663 files, "_s))
        << arabic->attachmentLabel()->text().toStdString();
    EXPECT_FALSE(arabic->attachmentLabel()->text().contains(QRegularExpression(u"[0-9]"_s)));
    qunsetenv("LANGUAGE");
    fnd::Locale::currentLocaleDidChange();
}

namespace {

// Whether the status line's date is drawn left of its time: the x of the first digit of each, as
// Qt lays the text out in the label's font.
bool dateDrawnBeforeTime(const ui::Label& label) {
    const QString text = label.text();
    const QRegularExpression digit(u"[0-9\u0660-\u0669]"_s);
    const qsizetype date = text.indexOf(digit);
    const qsizetype gap = text.indexOf(QRegularExpression(u"[ \u00a0\u202f]"_s), date);
    const qsizetype time = gap < 0 ? -1 : text.indexOf(digit, gap);
    if (date < 0 || time < 0)
        return false;
    QTextLayout layout(text, label.font().qfont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() && line.cursorToX(int(date)) < line.cursorToX(int(time));
}

} // namespace

// The whole list screen (bars, rows with their icons and dates, the status line) in each look, and
// in Arabic on the phone and the tablet, left to be looked at.
TEST_F(MailListToolbar, TheWholeListInEveryLookAndInArabic) {
    store.add({u"Budget 2027"_s, 5, false, true, u"Ann Lee"_s, QString(), 2, true});
    store.add({u"Lunch on Friday"_s, 70, true, false});
    store.add({u"Release notes"_s, 60 * 30, false, false, u"Frank Ocean"_s, QString(), 0});
    store.add({u"Offsite agenda"_s, 60 * 24 * 3, true, true, u"Erin Wu"_s, QString(), 1, true});
    store.add({u"Quarterly figures"_s, 60 * 24 * 40, false, false, u"Carol Jones"_s});
    struct Shot {
        const char* name;
        uitest::Look look;
        bool arabic;
    };
    const Shot shots[] = {
        {"mail_list_whole_phone", uitest::kScreenLooks[0], false},
        {"mail_list_whole_tablet", uitest::kScreenLooks[1], false},
        {"mail_list_whole_phone_rtl", uitest::kScreenLooks[2], false},
        {"mail_list_whole_tablet_rtl", {ui::UserInterfaceIdiom::Pad, true, false}, false},
        {"mail_list_whole_phone_largest_text", uitest::kScreenLooks[3], false},
        {"mail_list_whole_tablet_largest_text", {ui::UserInterfaceIdiom::Pad, false, true}, false},
        {"mail_list_whole_phone_arabic", uitest::kScreenLooks[2], true},
        {"mail_list_whole_tablet_arabic", {ui::UserInterfaceIdiom::Pad, true, false}, true},
        {"mail_list_whole_phone_arabic_largest_text", {ui::UserInterfaceIdiom::Phone, true, true}, true},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        if (shot.arabic)
            useArabic();
        if (shot.look.idiom == ui::UserInterfaceIdiom::Pad) {
            showComposedTabletList(shot.look);
        } else {
            useLook(shot.look);
            showList();
        }
        waitForAnimations();
        ASSERT_EQ(table().numberOfRowsInSection(0), 5);
        const bool rtl = shot.look.rightToLeft;
        // Right to left, each row's subject starts at the right of its sender's row.
        MessageCell* first = cellAt(0);
        ASSERT_TRUE(first);
        const QRectF subject =
            first->subjectLabel()->convertRectToView(first->subjectLabel()->bounds(), nullptr);
        const QRectF row = first->convertRectToView(first->bounds(), nullptr);
        if (rtl)
            EXPECT_GT(subject.right(), row.center().x());
        else
            EXPECT_LT(subject.left(), row.center().x());
        // In Arabic the rows' dates use the counts' Eastern Arabic digits, and so does the status
        // line, its date drawn before its time as in every other language.
        const QRegularExpression westernDigit(u"[0-9]"_s);
        EXPECT_EQ(first->dateSentLabel()->text().contains(westernDigit), !shot.arabic)
            << first->dateSentLabel()->text().toStdString();
        ui::Label* status = nullptr;
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (auto* label = dynamic_cast<ui::Label*>(widget);
                label && label->isVisibleTo(window.get()) && label->text().startsWith(u"Updated "_s))
                status = label;
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->text().contains(westernDigit), !shot.arabic) << status->text().toStdString();
        EXPECT_TRUE(dateDrawnBeforeTime(*status)) << status->text().toStdString();
        saveScreenshot(QString::fromLatin1(shot.name));
        if (shot.arabic) {
            qunsetenv("LANGUAGE");
            fnd::Locale::currentLocaleDidChange();
        }
    }
}

} // namespace maillist_toolbar_test
