// The message screen's attachment table opening the kinds it does not hand to the document preview,
// with real taps offscreen over a store: an attached mail parsed into a message screen of its own
// (deleted from the store when that screen goes), a contact card in the contact screen with its
// first card, an empty card refused with "Can't Preview Contact", a calendar file in the screen the
// event screens install (a recording stand-in here: this binary links no event screens), and a
// settings file in the settings import (refused for a sender who is not the account's).
#include "MessageViewFixture.h"
#include "contacts/ManagedObjectContact.h"
#include "mail/FileAttachment.h"
#include "platform/ui/TableView.h"
#include "store/TKUserManager.h"
#include "ui/attachments/AttachmentTableViewController.h"
#include "ui/attachments/MessageAttachmentTable.h"
#include "ui/contacts/ContactViewController.h"
#include "ui/messageview/MessageViewServices.h"

#include <gtest/gtest.h>

namespace attachment_kinds_test {

using namespace Qt::StringLiterals;

namespace {

const QByteArray kAttachedMail = "From: Carol <carol@example.test>\r\n"
                                 "To: Alice <alice@example.test>\r\n"
                                 "Subject: The attached minutes\r\n"
                                 "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: text/plain; charset=utf-8\r\n"
                                 "\r\n"
                                 "Minutes of the meeting.\r\n";
const QByteArray kTwoCards = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lee;Ann;;;\r\nFN:Ann Lee\r\n"
                             "EMAIL;TYPE=WORK:ann@example.test\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ray;Ben;;;\r\nFN:Ben Ray\r\nEND:VCARD\r\n";
const QByteArray kEvent = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                          "UID:kinds-1\r\nDTSTART:20270105T100000Z\r\nDTEND:20270105T110000Z\r\n"
                          "SUMMARY:Planning\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

MessageAttachmentTable* tableOf(MessageViewController& screen) {
    for (const auto& child : screen.attachmentSlot()->subviews())
        if (auto* table = dynamic_cast<MessageAttachmentTable*>(child.get()))
            return table;
    return nullptr;
}

} // namespace

class AttachmentKinds : public messageviewtest::MessageViewFixture {
protected:
    void SetUp() override {
        MessageViewFixture::SetUp();
        // The contact screen makes a card's contact in the logged-on account.
        TKUserManager::sharedInstance().setLoggedOnAccountId(account_->accountId());
        recorded.withAttachmentTable = true;
    }
    void TearDown() override {
        TKUserManager::sharedInstance().setLoggedOnAccountId(QString());
        MessageViewFixture::TearDown();
    }
    std::shared_ptr<ui::AlertController> alertShown() {
        window->layoutIfNeeded();
        ui::ViewController* shown = navigation->presentedViewController();
        return shown ? std::dynamic_pointer_cast<ui::AlertController>(shown->shared_from_this()) : nullptr;
    }
};

TEST_F(AttachmentKinds, MailsCardsEventsAndSettingsOpenTheirOwnScreens) {
    QStringList calendarFiles;
    auto eventScreen = std::make_shared<ui::ViewController>();
    recorded.kit.messageView->calendarFileScreen =
        [&](const QString& path, const MessageItemPtr&) -> std::shared_ptr<ui::ViewController> {
        calendarFiles << QFileInfo(path).suffix();
        return eventScreen;
    };
    auto mail = htmlMessage(u"kinds"_s, u"<p>Files of every kind.</p>"_s);
    mail->setFrom(address(u"mallory@example.test"_s, u"Mallory"_s));
    struct File {
        QString name;
        QByteArray data;
        QString type;
    };
    const File files[] = {
        {u"minutes.eml"_s, kAttachedMail, u"message/rfc822"_s},
        {u"people.vcf"_s, kTwoCards, u"text/vcard"_s},
        {u"empty.vcf"_s, QByteArray(), u"text/vcard"_s},
        {u"planning.ics"_s, kEvent, u"text/calendar"_s},
        {u"mine.tekusettings"_s, "not a settings file", u"application/octet-stream"_s},
    };
    for (const File& file : files) {
        auto attachment = FileAttachment::createWithData(file.data, file.name, QString(), false, file.type,
                                                         account_, std::nullopt, context_);
        ASSERT_TRUE(attachment) << file.name.toStdString();
        attachment->setSenderEmailAddress(u"mallory@example.test"_s);
        mail->addFileAttachmentsObject(attachment);
    }
    ASSERT_TRUE(context_->save());
    const qint64 messagesBefore = countRows(u"MessageItem"_s);
    showList({mail});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    MessageAttachmentTable* attachments = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] { return (attachments = tableOf(*screen)) != nullptr; }));
    ui::TableView& table = *attachments->controller()->tableView();
    const auto tapSection = [&](qsizetype section) {
        window->layoutIfNeeded();
        ui::TableViewCell* cell = table.cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, section));
        ASSERT_TRUE(cell) << section;
        uitest::tap(*cell);
    };
    const auto back = [&] {
        navigation->popViewControllerAnimated(false);
        window->layoutIfNeeded();
        EXPECT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == screen; }));
    };
    tapSection(0); // the header opens the list
    ASSERT_TRUE(attachments->controller()->showAttachments());

    // The attached mail: a message screen of its own, the parsed message gone with it.
    tapSection(1);
    MessageViewController* attached = nullptr;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            attached = dynamic_cast<MessageViewController*>(navigation->topViewController());
            return attached && attached != screen;
        },
        30));
    EXPECT_EQ(attached->message()->subject(), u"The attached minutes"_s);
    EXPECT_TRUE(table.isUserInteractionEnabled());
    saveScreenshot(u"attachment_kinds_attached_mail_phone"_s);
    back();
    EXPECT_TRUE(testsupport::waitUntil([&] { return countRows(u"MessageItem"_s) == messagesBefore; }));

    // The card: the contact screen with the first of its two cards.
    tapSection(2);
    ContactViewController* contact = nullptr;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return (contact = dynamic_cast<ContactViewController*>(navigation->topViewController())) != nullptr;
    }));
    ASSERT_TRUE(contact->contact());
    EXPECT_EQ(contact->contact()->firstName(), u"Ann"_s);
    EXPECT_EQ(contact->contact()->lastName(), u"Lee"_s);
    saveScreenshot(u"attachment_kinds_contact_phone"_s);
    back();

    // An empty card, then a settings file from someone else: refused with their alerts.
    struct Refusal {
        qsizetype section;
        QString title;
    };
    const Refusal refusals[] = {{3, u"Can't Preview Contact"_s}, {5, u"Import Failed"_s}};
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.title.toStdString());
        tapSection(refusal.section);
        std::shared_ptr<ui::AlertController> alert;
        ASSERT_TRUE(testsupport::waitUntil([&] { return (alert = alertShown()) != nullptr; }));
        EXPECT_EQ(alert->title(), refusal.title);
        EXPECT_EQ(navigation->topViewController(), screen);
        navigation->dismissViewControllerAnimated(false);
    }

    // The calendar file: the event screens' own.
    tapSection(4);
    EXPECT_EQ(calendarFiles, QStringList{u"ics"_s});
    EXPECT_TRUE(testsupport::waitUntil([&] { return navigation->topViewController() == eventScreen.get(); }));
}

} // namespace attachment_kinds_test
