// The ready-made sheet rows and the sheets for links, phone numbers, mail addresses and street
// addresses, on a recording URL handler that says which schemes some application could open (no
// program is started); rows for detected text; the popover presentation delegate's anchors, its
// repositioning after the window turns, and the right-to-left split view. Screenshots of a phone
// sheet in a view and a row-anchored popover in both directions.
#include "ServiceFakes.h"
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/TableViewCell.h"
#include "ui/toolkit/CustomActionSheetFactory.h"
#include "ui/toolkit/CustomURLAction.h"
#include "ui/toolkit/DynamicTypeViews.h"
#include "ui/toolkit/PopoverControllerDelegate.h"
#include "ui/toolkit/RTLSplitViewController.h"
#include "ui/toolkit/TextCheckingActionHandler.h"
#include "ui/toolkit/WebViewUtils.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace sheet_factories_popovers_test {

using toolkit_screen::ScreenFixture;

namespace {

using RecordingOpener = uitest::RecordingUrlOpener;

// Sets the device idiom for a scope. The destructor clears the setting instead of bringing back
// the one before, so when an inner guard ends inside an outer one, the outer idiom no longer holds
// either.
struct Idiom {
    explicit Idiom(ui::UserInterfaceIdiom idiom) { ui::Device::currentDevice().setUserInterfaceIdiom(idiom); }
    ~Idiom() { ui::Device::currentDevice().setUserInterfaceIdiom(std::nullopt); }
};

// Notes the recipient and then passes it on to the message composer. A "Send Message" row
// therefore leaves two traces: an entry in recipients and an sms URL in the opener's list.
struct Composer : CustomActionSheetMessageComposeProtocol {
    void presentMFMessageComposeViewControllerForRecipient(const QString& recipient) override {
        recipients << recipient;
        ui::MessageComposer::composeMessageToRecipient(recipient);
    }
    QStringList recipients;
};

// A text that does not parse fails the test but still yields a valid URL, so the caller goes on
// and its own checks report too, instead of an empty optional being read.
fnd::Url url(const QString& text) {
    auto parsed = fnd::Url::fromString(text);
    EXPECT_TRUE(parsed) << text.toStdString();
    return parsed ? *parsed : *fnd::Url::fromString(u"about:blank"_qs);
}

// The rows of the sheet's sections, then "|" and its cancel actions; "nil" for no sheet.
QString rows(const std::shared_ptr<CustomActionSheet>& sheet) {
    if (!sheet)
        return u"nil"_qs;
    QStringList titles;
    for (qsizetype section = 0; section < sheet->sectionKeys().size(); ++section)
        for (qsizetype row = 0;; ++row) {
            // The inner loop has no end of its own: it relies on the sheet answering null for the
            // first row past a section's end. The sections run together in the text, so a row that
            // moves to another section without changing the order goes unnoticed here.
            auto action = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(row, section));
            if (!action)
                break;
            titles << action->title;
        }
    QString text = titles.join(u", ");
    for (const auto& cancel : sheet->cancelCustomActions())
        text += u" | "_qs + cancel->title;
    return text;
}

// Looks in section 0 only and gives null when the rows run out without a match. Callers that use
// the result directly depend on the title being there; the loop over the phone rows asserts it
// first.
std::shared_ptr<CustomActionSheetAction> row(const std::shared_ptr<CustomActionSheet>& sheet,
                                             const QString& title) {
    for (qsizetype r = 0;; ++r) {
        auto action = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(r, 0));
        if (!action || action->title == title)
            return action;
    }
}

fnd::TextCheckingResult phone(const QString& number) {
    fnd::TextCheckingResult result;
    result.resultType = fnd::TextCheckingResult::Type::PhoneNumber;
    result.phoneNumber = number;
    return result;
}
// Sets the URL and leaves the result type at its default, so the code under test has to know a
// link by its URL.
fnd::TextCheckingResult link(const QString& text) {
    fnd::TextCheckingResult result;
    result.url = fnd::Url::fromString(text);
    return result;
}
fnd::TextCheckingResult address(const QString& street, const QString& city) {
    fnd::TextCheckingResult result;
    result.resultType = fnd::TextCheckingResult::Type::Address;
    result.addressComponents.insert(QString::fromUtf16(fnd::kTextCheckingStreetKey), street);
    result.addressComponents.insert(QString::fromUtf16(fnd::kTextCheckingCityKey), city);
    return result;
}

// Makes a new cell for each request, so a cell pointer taken before a reload may no longer be the
// one on screen. The Value1 style gives the rows the detail text that the popover tests point at.
// Row 3 reads "Attendee 4".
struct TableHost : ui::TableViewDataSource {
    qsizetype numberOfRowsInSection(ui::TableView&, qsizetype) override { return 30; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&,
                                                             const ui::IndexPath& ip) override {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value1);
        cell->textLabel()->setText(u"Attendee %1"_qs.arg(ip.row + 1));
        cell->detailTextLabel()->setText(u"Accepted"_qs);
        return cell;
    }
};

} // namespace

struct SheetFactories : ScreenFixture {};

TEST_F(SheetFactories, SheetsForLinksByScheme) {
    // These are the schemes that count as openable. The sms scheme is missing, so no "Send
    // Message" row appears although a composer is passed, and ftp is missing, so that link gives
    // no sheet.
    RecordingOpener opener({u"http"_qs, u"https"_qs, u"tel"_qs});
    auto composer = std::make_shared<Composer>();
    const struct {
        const char16_t* link;
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        // The text is the link itself, with or without one trailing slash: no "Copy Link".
        {u"https://example.org/", u"https://example.org", u"Open, Copy | Cancel"},
        {u"https://example.org", u"https://example.org/", u"Open, Copy | Cancel"},
        {u"https://example.org/a", u"the agenda", u"Open, Copy, Copy Link | Cancel"},
        {u"HTTP://example.org/a", u"", u"Open, Copy Link | Cancel"},
        // Lower-case "tvntel" becomes "tel" (which can be called); other spellings keep their scheme.
        {u"tvntel:+1%20555%20123", u"+1 555 123", u"Call, Copy | Cancel"},
        {u"TVNTEL:+1555123", u"", u"nil"},
        {u"tel:+1555123", u"", u"Call | Cancel"},
        {u"mailto:ann@example.org", u"ann@example.org", u"Send Mail, Copy | Cancel"},
        {u"mailto:ann%40example.org", u"Ann", u"Send Mail, Copy, Copy Link | Cancel"},
        {u"mailto:ann@example.org", u"", u"Send Mail, Copy Link | Cancel"},
        {u"file:///etc/passwd", u"passwd", u"nil"},
        {u"ftp://example.org/", u"files", u"nil"},
    };
    for (const auto& c : cases) {
        const QString linkText = QString::fromUtf16(c.link);
        // A missing sheet is written as "nil", so the table can tell it from a sheet without rows.
        // The text after the bar is the cancel action, which customActionSheetForURL adds.
        EXPECT_EQ(rows(CustomActionSheetFactory::customActionSheetForURL(
                      url(linkText), QString::fromUtf16(c.text), composer)),
                  QString::fromUtf16(c.expected))
            << linkText.toStdString();
    }
    // A web link nothing can open still gives its copy rows.
    opener.openable = {};
    // The builder for one scheme adds no cancel action, so the expected text has no bar. It also
    // returns a sheet where the opener knows no scheme at all.
    EXPECT_EQ(rows(CustomActionSheetFactory::buildActionSheetForHttpWithUrl(url(u"https://example.org/a"_qs),
                                                                            u"agenda"_qs)),
              u"Copy, Copy Link"_qs);
    // With no link text there is nothing for a "Copy" row to hold, and the copied link is what
    // remains.
    EXPECT_EQ(rows(CustomActionSheetFactory::buildActionSheetForHttpWithUrl(url(u"https://example.org/"_qs),
                                                                            QString())),
              u"Copy Link"_qs);
}

TEST_F(SheetFactories, PhoneAndMailRowsFollowWhatTheDesktopCanOpen) {
    auto composer = std::make_shared<Composer>();
    const fnd::Url tel = url(u"tel:(555)%20123-4567"_qs);
    // "Send Message" takes both the sms scheme and a composer: the same scheme without a composer
    // gives no phone sheet at all. "Send Mail" is in every mail list although no case names the
    // mailto scheme, while the call rows follow their schemes one by one.
    const struct {
        QStringList schemes;
        bool withComposer;
        const char16_t* phoneRows;
        const char16_t* mailRows;
    } cases[] = {
        {{}, true, u"nil", u"Send Mail, Copy Link"},
        {{u"tel"_qs}, true, u"Call", u"Send Mail, Copy Link"},
        {{u"sms"_qs}, true, u"Send Message", u"Send Mail, Send Message, Copy Link"},
        {{u"sms"_qs}, false, u"nil", u"Send Mail, Copy Link"},
        {{u"tel"_qs, u"sms"_qs, u"facetime"_qs, u"facetime-audio"_qs},
         true,
         u"Call, Send Message, FaceTime, FaceTime Audio",
         u"Send Mail, Send Message, FaceTime, FaceTime Audio, Copy Link"},
        {{u"facetime-audio"_qs}, true, u"FaceTime Audio", u"Send Mail, FaceTime Audio, Copy Link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schemes.join(u',').toStdString() + (c.withComposer ? "" : " no composer"));
        RecordingOpener opener(c.schemes);
        // A null delegate stands for a caller that cannot show a message composer.
        const auto delegate = c.withComposer ? composer : nullptr;
        EXPECT_EQ(rows(CustomActionSheetFactory::buildActionSheetForTelUrl(tel, QString(), delegate)),
                  QString::fromUtf16(c.phoneRows));
        EXPECT_EQ(rows(CustomActionSheetFactory::buildActionSheetForMailToUrl(
                      url(u"mailto:bo%40example.org"_qs), QString(), delegate)),
                  QString::fromUtf16(c.mailRows));
    }

    // The rows act on the dialable number and the decoded address, through the desktop's handlers.
    RecordingOpener opener({u"tel"_qs, u"sms"_qs, u"facetime"_qs, u"facetime-audio"_qs, u"mailto"_qs});
    auto phoneSheet =
        CustomActionSheetFactory::buildActionSheetForTelUrl(tel, u"(555) 123-4567"_qs, composer);
    // The order of the titles matters: the opener logs URLs as the handlers run, and the list
    // compared below is in this order.
    for (const QString& title : {u"Call"_qs, u"Send Message"_qs, u"FaceTime"_qs, u"FaceTime Audio"_qs}) {
        auto action = row(phoneSheet, title);
        ASSERT_TRUE(action) << title.toStdString();
        action->handler(*action);
    }
    // A handler takes its own action as argument, hence the row is looked up twice.
    row(phoneSheet, u"Copy"_qs)->handler(*row(phoneSheet, u"Copy"_qs));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"(555) 123-4567"_qs);
    // The message number comes from the URL, decoded and without the space: "(555)%20123-4567"
    // becomes "(555)123-4567". The clipboard above got the text as passed in, with its space. One
    // recipient is enough here, as the table of cases reads titles and runs no handler.
    EXPECT_EQ(composer->recipients, QStringList{u"(555)123-4567"_qs});
    // "Call" opens the given URL unchanged, with its encoded space, while the other three build
    // theirs from the number without the space.
    EXPECT_EQ(opener.opened,
              (QStringList{u"tel:(555)%20123-4567"_qs, u"sms:(555)123-4567"_qs,
                           u"facetime://(555)123-4567"_qs, u"facetime-audio://(555)123-4567"_qs}));

    // A mail target cannot add a path or query to the FaceTime URL.
    opener.opened.clear();
    auto mailSheet = CustomActionSheetFactory::buildActionSheetForMailToUrl(
        url(u"mailto:eve%40example.org%2Fx%3Fy%3D1"_qs), QString(), composer);
    row(mailSheet, u"FaceTime"_qs)->handler(*row(mailSheet, u"FaceTime"_qs));
    EXPECT_EQ(opener.opened, QStringList{u"facetime://eve@example.org%2Fx%3Fy=1"_qs});
    row(mailSheet, u"Copy Link"_qs)->handler(*row(mailSheet, u"Copy Link"_qs));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"eve@example.org/x?y=1"_qs);
}

TEST_F(SheetFactories, SendMailGoesToComposeOrToTheSystem) {
    RecordingOpener opener({u"mailto"_qs});
    const fnd::Url mail = url(u"mailto:ann@example.org?subject=Hi"_qs);
    // With no mail handler set, the action opens the whole mailto URL, query included, through the
    // opener.
    auto withoutCompose = CustomActionSheetAction::composeMessageActionForURL(mail);
    withoutCompose->handler(*withoutCompose);
    EXPECT_EQ(opener.opened, QStringList{mail.absoluteString()});

    QStringList composed;
    // The handler is static state that outlives this test, and it refers to the local list. It has
    // to be cleared again before composed goes out of scope, or a later mail link would write into
    // a list that is gone.
    WebViewRequestHandler::setMailToHandler(
        [&composed](const fnd::Url& u) { composed << u.absoluteString(); });
    auto withCompose = CustomActionSheetAction::composeMessageActionForURL(mail);
    withCompose->handler(*withCompose);
    WebViewRequestHandler::setMailToHandler(nullptr);
    EXPECT_EQ(composed, QStringList{mail.absoluteString()});
    // Still the one entry from the first half: once a handler is set, the URL goes there and not
    // to the system as well.
    EXPECT_EQ(opener.opened.size(), 1);

    // On a tablet compose opens only once the popover has gone; on a phone as the sheet slides out.
    {
        // The action is created while the guard holds, since the idiom then decides its two flags.
        // The braces end this guard before the phone guard starts; if they overlapped, the first
        // destructor to run would clear the idiom for both.
        Idiom pad(ui::UserInterfaceIdiom::Pad);
        auto action = CustomActionSheetAction::composeMessageActionForURL(mail);
        EXPECT_TRUE(action->animateDismiss && action->handleAfterDismiss);
    }
    Idiom phone(ui::UserInterfaceIdiom::Phone);
    auto action = CustomActionSheetAction::composeMessageActionForURL(mail);
    EXPECT_TRUE(action->animateDismiss);
    EXPECT_FALSE(action->handleAfterDismiss);
}

TEST_F(SheetFactories, StreetAddressSheetsAndTheirMapsRows) {
    const QString place = u"1 Main Street\nSpringfield"_qs;
    // The two maps rows depend on different schemes, http for the first and comgooglemaps for the
    // second, so either can appear alone. "Copy" needs no scheme and is there in every case.
    const struct {
        QStringList schemes;
        const char16_t* rows;
    } cases[] = {
        {{}, u"Copy"},
        {{u"http"_qs}, u"Open in Maps, Copy"},
        {{u"http"_qs, u"comgooglemaps"_qs}, u"Open in Maps, Open in Google Maps, Copy"},
        {{u"comgooglemaps"_qs}, u"Open in Google Maps, Copy"},
    };
    for (const auto& c : cases) {
        RecordingOpener opener(c.schemes);
        EXPECT_EQ(rows(CustomActionSheetFactory::actionSheetForMapLocation(place)),
                  QString::fromUtf16(c.rows));
        // The same rows as from the map builder, with a cancel action added.
        EXPECT_EQ(rows(CustomActionSheetFactory::customActionSheetForStreetAddress(place)),
                  QString::fromUtf16(c.rows) + u" | Cancel"_qs);
    }
    RecordingOpener opener({u"http"_qs});
    auto sheet = CustomActionSheetFactory::actionSheetForMapLocation(place);
    // The line break in the address becomes a space, so the query reads
    // "1%20Main%20Street%20Springfield". The check looks at the start of the URL and leaves open
    // what may follow.
    row(sheet, u"Open in Maps"_qs)->handler(*row(sheet, u"Open in Maps"_qs));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(
        opener.opened.front().startsWith(u"http://maps.apple.com/?q=1%20Main%20Street%20Springfield"));
}

TEST_F(SheetFactories, AttachmentsQuestionGoesAtOnceAndRunsTheChosenHandler) {
    Idiom phone(ui::UserInterfaceIdiom::Phone);
    // The choice is both the row to tap and the index of the expected log entry; 2 stands for the
    // cancel button, which is not a table row. The log is new in each pass and is declared before
    // the sheet whose handlers refer to it.
    for (const int choice : {0, 1, 2}) {
        QStringList log;
        auto sheet = CustomActionSheetFactory::actionSheetForAttachments([&log] { log << u"include"_qs; },
                                                                         [&log] { log << u"without"_qs; },
                                                                         [&log] { log << u"cancel"_qs; });
        EXPECT_EQ(sheet->title(), u"Include attachments from original message?"_qs);
        EXPECT_EQ(rows(sheet), u"Include, Don't Include | Cancel"_qs);
        // Both flags together mean that the sheet goes without sliding and the handler runs after
        // it has gone. The row and the cancel action are built alike in this respect.
        for (const auto& action : {row(sheet, u"Include"_qs), sheet->cancelCustomActions().front()})
            EXPECT_TRUE(!action->animateDismiss && action->handleAfterDismiss);
        sheet->showInView(*root->view());
        // The sheet comes in over time. The tap waits for full opacity, so that the layout and the
        // row positions used below are the final ones.
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }));
        window->layoutIfNeeded();
        if (choice == 2) {
            uitest::tap(*sheet->cancelButton());
        } else {
            ui::TableView* table = sheet->tableView();
            // The row's rectangle is in the table's coordinates; converting its centre with a null
            // target gives the window point that the tap needs.
            const QRectF rect = table->rectForRowAtIndexPath(ui::IndexPath::forRowInSection(choice, 0));
            uitest::tapAt(*window, table->convertPointToView(rect.center(), nullptr));
        }
        // A row: the sheet goes at once; Cancel: the sheet slides out as every cancelled sheet does.
        // Either way the handler has already run.
        if (choice == 2)
            EXPECT_TRUE(testsupport::waitUntil([&] { return sheet->superview() == nullptr; }));
        else
            EXPECT_EQ(sheet->superview(), nullptr) << choice;
        const QStringList expected = {u"include"_qs, u"without"_qs, u"cancel"_qs};
        // Comparing the whole list shows that the chosen handler ran once and that neither of the
        // others ran.
        EXPECT_EQ(log, QStringList{expected[choice]});
    }
}

// A meeting location: one address runs at once on a tap and shows its map sheet on a long press;
// several go into a sheet; nothing found, or nothing that opens maps, gives no action.
TEST_F(SheetFactories, LocationTextsOfferTheirDetectedAddresses) {
    RecordingOpener opener({u"http"_qs});
    // Collects the sheets that a handler asks to have shown. The size grows through the test, 1,
    // 2, then 3, so each check also shows that the step before it added no sheet too many.
    struct Shown : TextCheckingActionHandlerProtocol {
        std::vector<std::shared_ptr<CustomActionSheet>> sheets;
        void textCheckingActionHandlerShowActionSheetForAddressActions(
            TextCheckingActionHandler&, const std::shared_ptr<CustomActionSheet>& sheet) override {
            sheets.push_back(sheet);
        }
    };
    const auto shown = std::make_shared<Shown>();
    const auto one =
        TextCheckingActionHandler::handlerWithAddressText(u"Room 4, 1 Infinite Loop"_qs, shown, {});
    EXPECT_TRUE(one->hasLocationActions());
    // With a single address the tap opens the maps URL itself, so the opener gets an entry and no
    // sheet is handed over.
    one->performSingleTapAction();
    EXPECT_TRUE(shown->sheets.empty());
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_TRUE(opener.opened.front().startsWith(u"http://maps.apple.com/?q="_qs))
        << opener.opened.front().toStdString();
    one->performLongTapAction();
    ASSERT_EQ(shown->sheets.size(), 1u);
    EXPECT_TRUE(rows(shown->sheets.back()).contains(u"Copy"_qs)) << rows(shown->sheets.back()).toStdString();

    const auto two = TextCheckingActionHandler::handlerWithAddressText(
        u"1 Infinite Loop or 221B Baker Street"_qs, shown, {});
    two->performSingleTapAction();
    ASSERT_EQ(shown->sheets.size(), 2u);
    // Here the rows are the addresses themselves, in the order of the text, and the sheet has no
    // cancel action yet.
    EXPECT_EQ(rows(shown->sheets.back()), u"1 Infinite Loop, 221B Baker Street"_qs);

    const auto none = TextCheckingActionHandler::handlerWithAddressText(u"Conference room B"_qs, shown, {});
    EXPECT_FALSE(none->hasLocationActions());
    // A long press hands over a sheet even when nothing was found, but one without rows. A caller
    // that must not show an empty sheet has to ask hasLocationActions first.
    none->performLongTapAction();
    ASSERT_EQ(shown->sheets.size(), 3u);
    EXPECT_EQ(rows(shown->sheets.back()), QString());
    opener.openable.clear();
    // The same handler that had actions before now has none, so the answer follows what can be
    // opened at the time of the call and is not fixed when the handler is made.
    EXPECT_FALSE(one->hasLocationActions());
}

TEST_F(SheetFactories, RowsForDetectedText) {
    RecordingOpener opener({u"http"_qs, u"https"_qs});
    using DetectedTextActions::customActionSheetAction;
    // No telephony: no row for a number; a mail link is titled with its bare address although no mail
    // application is there; an address whose maps URL nothing opens gives none.
    EXPECT_EQ(customActionSheetAction(phone(u"555 1234"_qs)), nullptr);
    auto mail = customActionSheetAction(link(u"mailto:ann@example.org"_qs));
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->title, u"ann@example.org"_qs);
    // The address row and the plain web link both need http. With https alone openable, neither
    // gets a row, which shows that the two schemes are not taken for one another.
    opener.openable = {u"https"_qs};
    EXPECT_EQ(customActionSheetAction(address(u"1 Main Street"_qs, u"Springfield"_qs)), nullptr);
    EXPECT_EQ(customActionSheetAction(link(u"http://example.org"_qs)), nullptr);

    // With telephony: separators go from the URL, the title keeps the number as written.
    opener.openable = {u"tel"_qs, u"http"_qs};
    // Spaces, brackets, the hyphen and the dot are dropped and the leading plus stays: "+1 (555)
    // 123-45.67" becomes "+15551234567", opened with two slashes after the scheme.
    auto call = customActionSheetAction(phone(u"+1 (555) 123-45.67"_qs));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->title, u"Call +1 (555) 123-45.67"_qs);
    call->handler(*call);
    EXPECT_EQ(opener.opened, QStringList{u"tel://+15551234567"_qs});

    // Two addresses and one link: the addresses are titled with themselves, the link "Open Link".
    const std::vector<fnd::TextCheckingResult> results = {
        address(u"1 Main Street"_qs, u"Springfield"_qs), link(u"http://example.org/agenda"_qs),
        fnd::TextCheckingResult{}, address(u"2 High Street"_qs, u"Shelbyville"_qs)};
    QStringList titles;
    // The result without type or URL gives no row, so four results make three titles, and the
    // others keep their order.
    for (const auto& action : DetectedTextActions::customActionSheetActions(results))
        titles << action->title;
    EXPECT_EQ(titles, (QStringList{u"1 Main Street, Springfield"_qs, u"Open Link"_qs,
                                   u"2 High Street, Shelbyville"_qs}));
    // With two links a shared "Open Link" title would not tell them apart, so each is titled with
    // its own URL.
    const std::vector<fnd::TextCheckingResult> links = {link(u"http://a.example/"_qs),
                                                        link(u"http://b.example/"_qs)};
    titles.clear();
    for (const auto& action : DetectedTextActions::customActionSheetActions(links))
        titles << action->title;
    EXPECT_EQ(titles, (QStringList{u"http://a.example/"_qs, u"http://b.example/"_qs}));

    // A file link and a link of an unknown scheme get no row, even where something would open them.
    opener.openable = {u"file"_qs, u"ftp"_qs, u"sms"_qs};
    EXPECT_EQ(customActionSheetAction(link(u"file:///etc/passwd"_qs)), nullptr);
    EXPECT_EQ(customActionSheetAction(link(u"ftp://example.org/f"_qs)), nullptr);
    // An sms link does get a row under the same opener, so the two refusals above come from the
    // kind of link and not from the opener.
    auto sms = customActionSheetAction(link(u"sms:+15551234567"_qs));
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->title, u"Open Link"_qs);
}

TEST_F(SheetFactories, LabelledLinksAskTheirPermissionTest) {
    RecordingOpener opener({u"facetime"_qs});
    auto labelled = std::make_shared<CustomURLAction>();
    labelled->urlLabel = u"FaceTime mobile"_qs;
    labelled->urlString = u"facetime://+15551234"_qs;
    auto action = labelled->customActionSheetAction();
    EXPECT_EQ(action->title, u"FaceTime mobile"_qs);
    EXPECT_EQ(action->style, CustomActionSheetAction::StyleDefault);
    // The block is set after the action was made and still stops it, so the action asks when it
    // runs and not when it is built. An answer of false opens nothing; with no block at all the
    // link opens.
    labelled->policyBlock = [] { return false; };
    action->handler(*action);
    EXPECT_TRUE(opener.opened.isEmpty());
    labelled->policyBlock = nullptr;
    action->handler(*action);
    EXPECT_EQ(opener.opened, QStringList{u"facetime://+15551234"_qs});
}

// Screenshots: the phone sheet in a view on a phone, in both directions.
TEST_F(SheetFactories, PhoneSheetScreenshotsInBothDirections) {
    Idiom phoneIdiom(ui::UserInterfaceIdiom::Phone);
    RecordingOpener opener({u"tel"_qs, u"sms"_qs, u"facetime"_qs, u"facetime-audio"_qs});
    auto composer = std::make_shared<Composer>();
    // The direction is set before the sheet is built, so its rows are laid out in that direction
    // from the start.
    for (const auto direction : {ui::LayoutDirection::LeftToRight, ui::LayoutDirection::RightToLeft}) {
        const bool rtl = direction == ui::LayoutDirection::RightToLeft;
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto sheet = CustomActionSheetFactory::customActionSheetForURL(
            url(u"tvntel:+1%20555%20123%204567"_qs), u"+1 555 123 4567"_qs, composer);
        ASSERT_TRUE(sheet);
        sheet->showInView(*root->view());
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->alpha() == 1.0; }));
        window->layoutIfNeeded();
        // Call, Send Message, FaceTime, FaceTime Audio and Copy. There is no "Copy Link", as the
        // text is the link's own number, and the cancel button is not a row of this section.
        EXPECT_EQ(sheet->tableView()->numberOfRowsInSection(0), 5);
        const QRectF content = sheet->content()->frame();
        // The sheet's content must reach down to y 667, with half a point allowed for rounding.
        EXPECT_NEAR(content.bottom(), 667, 0.5);
        // Row text starts at the leading edge.
        ui::TableViewCell* first =
            sheet->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRowInSection(0, 0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->textLabel()->text(), u"Call"_qs);
        saveScreenshot(rtl ? u"toolkit_phone_sheet_rtl"_qs : u"toolkit_phone_sheet"_qs);
        // The sheet is cancelled and awaited until it has left the view, so the next pass does not
        // put a second sheet over one still sliding out.
        sheet->cancelActionSheet();
        ASSERT_TRUE(testsupport::waitUntil([&] { return sheet->superview() == nullptr; }));
    }
}

struct Popovers : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        // The base set-up comes first because it provides the window, which is then given a
        // tablet's size. The table takes 420 of the 1024 points, so the anchors that the tests
        // place at x 600 lie clear of it.
        window->setFrame(QRectF(0, 0, 1024, 768));
        host = std::make_shared<TableHost>();
        table = std::make_shared<ui::TableView>(QRectF(0, 0, 420, 768));
        table->setDataSource(host);
        add(table);
        table->reloadData();
        // Without this layout the table would have no cells on screen for the tests to ask for.
        window->layoutIfNeeded();
    }
    std::shared_ptr<TableHost> host;
    std::shared_ptr<ui::TableView> table;
    // As a member the guard is in force before SetUp runs and lasts for the whole test, so
    // presentations are made as on a tablet.
    Idiom pad{ui::UserInterfaceIdiom::Pad};
};

TEST_F(Popovers, DelegatesPrepareTheirAnchors) {
    const ui::IndexPath row3 = ui::IndexPath::forRowInSection(3, 0);
    ui::TableViewCell* cell = table->cellForRowAtIndexPath(row3);
    ASSERT_NE(cell, nullptr);
    const QRectF rowRect = table->rectForRowAtIndexPath(row3);
    auto item = ui::BarButtonItem::withTitle(u"Share"_qs, ui::BarButtonItemStyle::Plain, {});
    auto anchor = std::make_shared<ui::View>(QRectF(600, 300, 50, 30));
    add(anchor);
    // For a whole row the anchor is a line and not the full rectangle, so that the arrow meets the
    // middle. For a row at (0, 132, 420, 44), arrows up give the upright line (210, 132, 0, 44)
    // and arrows left the flat line (0, 154, 420, 0). An origin the delegate does not know leaves
    // an empty rectangle, but still sets the table and the arrows.
    const struct {
        const char* name;
        std::shared_ptr<PopoverControllerDelegate> delegate;
        ui::View* view;
        QRectF rect;
        bool barItem;
        unsigned arrows;
    } cases[] = {
        {"bar item", PopoverControllerDelegate::delegateForBarButtonItem(item), nullptr, QRectF(), true, 0},
        {"view",
         PopoverControllerDelegate::delegateForSourceView(anchor.get(), QRectF(5, 5, 10, 10), 4, {}, {}),
         anchor.get(), QRectF(5, 5, 10, 10), false, 4},
        {"row, arrows up", PopoverControllerDelegate::delegateForTableView(*table, row3, 0, 1, {}, {}),
         table.get(), QRectF(rowRect.center().x(), rowRect.y(), 0, rowRect.height()), false, 1},
        {"row, arrows left", PopoverControllerDelegate::delegateForTableView(*table, row3, 0, 4, {}, {}),
         table.get(), QRectF(rowRect.x(), rowRect.center().y(), rowRect.width(), 0), false, 4},
        {"text", PopoverControllerDelegate::delegateForTableView(*table, row3, 1, 15, {}, {}), table.get(),
         cell->convertRectToView(cell->textLabel()->frame(), table.get()), false, 15},
        {"detail text", PopoverControllerDelegate::delegateForTableView(*table, row3, 2, 15, {}, {}),
         table.get(), cell->convertRectToView(cell->detailTextLabel()->frame(), table.get()), false, 15},
        {"unknown origin", PopoverControllerDelegate::delegateForTableView(*table, row3, 7, 2, {}, {}),
         table.get(), QRectF(), false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::PopoverPresentationController presentation(std::make_shared<ui::ViewController>());
        // Calls the delegate directly on a fresh presentation and shows nothing, so what is read
        // back below was set by this one call.
        c.delegate->prepareForPopoverPresentation(presentation);
        EXPECT_EQ(presentation.sourceView(), c.view);
        EXPECT_EQ(presentation.sourceRect(), c.rect);
        EXPECT_EQ(presentation.barButtonItem() != nullptr, c.barItem);
        EXPECT_EQ(presentation.permittedArrowDirections(), c.arrows);
    }
    // Without this, the detail text case could pass by comparing one empty rectangle with another.
    EXPECT_FALSE(cell->detailTextLabel()->frame().isEmpty());

    // Arrows in a right-to-left layout: a one-sided horizontal arrow swaps, the rest stays.
    const unsigned given[] = {4, 8, 5, 15, 12, 1};
    // Worked in bits: left is 4 and right is 8, so 5, which is up and left, becomes 9. 15 and 12
    // contain both sides and stay, and 1 has neither.
    const unsigned rtl[] = {8, 4, 9, 15, 12, 1};
    for (size_t i = 0; i < std::size(given); ++i) {
        EXPECT_EQ(PopoverControllerDelegate::adjustForRTLArrowDirection(given[i]), given[i]);
        // The direction is switched and set back within each turn, because the next turn begins
        // with the left-to-right check.
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::RightToLeft);
        EXPECT_EQ(PopoverControllerDelegate::adjustForRTLArrowDirection(given[i]), rtl[i]) << given[i];
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(
            ui::LayoutDirection::LeftToRight);
    }
}

TEST_F(Popovers, RowPopoverFollowsItsRowAndReportsStyleAndDismissal) {
    auto content = std::make_shared<ui::ViewController>();
    content->setPreferredContentSize(QSizeF(240, 150));
    std::vector<ui::ModalPresentationStyle> styles;
    int dismissed = 0;
    const ui::IndexPath row5 = ui::IndexPath::forRowInSection(5, 0);
    auto delegate = PopoverControllerDelegate::delegateForTableView(
        *table, row5, PopoverControllerDelegate::CellOriginDetailTextLabel, ui::PopoverArrowDirectionAny,
        [&styles](ui::PopoverPresentationController&, ui::ModalPresentationStyle style,
                  const ui::PresentationTransitionCoordinator*) { styles.push_back(style); },
        [&dismissed] { ++dismissed; });
    auto presentation = std::make_shared<ui::PopoverPresentationController>(content);
    presentation->setDelegate(delegate);
    ASSERT_TRUE(presentation->present(*root, false));
    // On the tablet the style callback gets "none", meaning no adaptation, and gets it once.
    EXPECT_EQ(styles, std::vector<ui::ModalPresentationStyle>{ui::kModalPresentationNone});
    // Taken while the presentation is still at hand: after the reset below, the test has no other
    // way to reach the popover.
    auto popover = presentation->popover();
    ASSERT_TRUE(popover && popover->isPopoverVisible());
    // A weak pointer does not prolong the presentation's life, so it can show at the end that
    // dismissal released the last owner.
    std::weak_ptr<ui::PopoverPresentationController> weakPresentation = presentation;
    presentation.reset(); // kept alive while shown

    // Scrolled away, then the window turns: the row comes back into view and the popover points at
    // its detail text again.
    table->setContentOffset(QPointF(0, 400));
    window->setFrame(QRectF(0, 0, 768, 1024));
    auto pointsAtDetail = [&] {
        // The cell is fetched anew on each poll, since it is missing while the row is scrolled
        // away and may be a different object afterwards. Until then the answer is false and the
        // wait goes on.
        ui::TableViewCell* cell = table->cellForRowAtIndexPath(row5);
        if (!cell || !popover->popoverView())
            return false;
        const QRectF detail =
            cell->detailTextLabel()->convertRectToView(cell->detailTextLabel()->bounds(), nullptr);
        const QRectF box = popover->popoverView()->frame();
        // The popover may end up on any side of the text, so it is enough that one edge of the box
        // lies within a point of the facing edge of the detail label. The test does not fix which
        // side is chosen.
        return std::abs(box.top() - detail.bottom()) < 1 || std::abs(box.bottom() - detail.top()) < 1 ||
               std::abs(box.left() - detail.right()) < 1 || std::abs(box.right() - detail.left()) < 1;
    };
    ASSERT_TRUE(testsupport::waitUntil(pointsAtDetail));
    // The offset was set to 400 by hand, so a smaller one shows that the table was scrolled back
    // to the row and the popover did not merely move.
    EXPECT_LT(table->contentOffset().y(), 400);

    // A tap outside closes it and tells the dismiss block once; the presentation lets go of itself.
    uitest::tapAt(*window, QPointF(700, 1000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !popover->isPopoverVisible(); }));
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(weakPresentation.expired());
}

TEST_F(Popovers, ViewBlockAnchorAndThePhonesFullScreenAdaptation) {
    auto first = std::make_shared<ui::View>(QRectF(600, 100, 40, 40));
    auto second = std::make_shared<ui::View>(QRectF(600, 500, 40, 40));
    add(first);
    add(second);
    auto delegate = PopoverControllerDelegate::delegateForSourceView(first.get(), first->bounds(),
                                                                     ui::PopoverArrowDirectionUp, {}, {});
    // The block is set after the delegate was made with the first view. The popover still opens
    // under the first, at 100 + 40 = 140, and moves under the second, at 500 + 40 = 540, once the
    // window changes size. The block is thus asked when repositioning, not when first shown.
    delegate->viewBlock = [&second] { return second.get(); };
    auto content = std::make_shared<ui::ViewController>();
    content->setPreferredContentSize(QSizeF(200, 100));
    auto presentation = std::make_shared<ui::PopoverPresentationController>(content);
    presentation->setDelegate(delegate);
    ASSERT_TRUE(presentation->present(*root, false));
    auto popover = presentation->popover();
    EXPECT_NEAR(popover->popoverView()->frame().top(), 140, 0.5);
    window->setFrame(QRectF(0, 0, 1000, 768));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return std::abs(popover->popoverView()->frame().top() - 540) < 0.5; }));
    presentation->dismiss(false);
    EXPECT_FALSE(popover->isPopoverVisible());

    // No anchor at all on the tablet: refused.
    ui::PopoverPresentationController bare(std::make_shared<ui::ViewController>());
    EXPECT_FALSE(bare.present(*root, false));

    // On a phone the presentation adapts to full screen and the presenter shows the controller.
    Idiom phone(ui::UserInterfaceIdiom::Phone);
    std::vector<ui::ModalPresentationStyle> styles;
    auto adapting = PopoverControllerDelegate::delegateForSourceView(
        first.get(), first->bounds(), ui::PopoverArrowDirectionAny,
        [&styles](ui::PopoverPresentationController&, ui::ModalPresentationStyle style,
                  const ui::PresentationTransitionCoordinator*) { styles.push_back(style); },
        {});
    auto onPhone = std::make_shared<ui::PopoverPresentationController>(content);
    onPhone->setDelegate(adapting);
    ASSERT_TRUE(onPhone->present(*root, false));
    // The callback now reports full screen, and the content is presented by the root controller
    // with no popover created. Dismissing through the same presentation object takes the
    // controller away again, so callers need not know which form was used.
    EXPECT_EQ(styles, std::vector<ui::ModalPresentationStyle>{ui::ModalPresentationStyle::FullScreen});
    EXPECT_EQ(root->presentedViewController(), content.get());
    EXPECT_EQ(onPhone->popover(), nullptr);
    onPhone->dismiss(false);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(Popovers, RightToLeftSplitViewMirrorsItsPanes) {
    for (const auto direction : {ui::LayoutDirection::LeftToRight, ui::LayoutDirection::RightToLeft}) {
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        auto split = std::make_shared<RTLSplitViewController>();
        auto primary = std::make_shared<ui::ViewController>();
        auto secondary = std::make_shared<ui::ViewController>();
        split->setViewControllers({primary, secondary});
        window->setRootViewController(split);
        window->layoutIfNeeded();
        // The view is right to left in both passes: it does not follow the application's
        // direction, and the frames below are the same for both.
        EXPECT_EQ(split->view()->layoutDirection(), Qt::RightToLeft);
        // Laid out left to right in its own 1024-point width, then mirrored: 0 + 320 goes to 704.
        EXPECT_EQ(primary->view()->frame(), QRectF(704, 0, 320, 768));
        // Before mirroring, the second pane runs from 321 to 1024, one point after the first.
        // Mirrored, it starts at 1024 - 321 - 703 = 0, and the free point lies between 703 and
        // 704.
        EXPECT_EQ(secondary->view()->frame(), QRectF(0, 0, 703, 768));
        // A second layout pass mirrors the fresh left-to-right frames again, not the mirrored ones.
        split->view()->setNeedsLayout();
        window->layoutIfNeeded();
        // Mirroring the already mirrored frame would put the pane at 1024 - 704 - 320 = 0, so 704
        // shows that the pass began from fresh frames.
        EXPECT_EQ(primary->view()->frame().x(), 704);
    }
}

// Screenshots: a popover pointing at a row's detail text, in both directions.
TEST_F(Popovers, RowPopoverScreenshotsInBothDirections) {
    for (const auto direction : {ui::LayoutDirection::LeftToRight, ui::LayoutDirection::RightToLeft}) {
        const bool rtl = direction == ui::LayoutDirection::RightToLeft;
        ui::Application::sharedApplication().setUserInterfaceLayoutDirection(direction);
        // Right to left the table moves to the other edge, x 604 to 1024, so the popover has the
        // free part of the window on its left. The reload then has the cells made again under the
        // new direction.
        table->setFrame(QRectF(rtl ? 1024 - 420 : 0, 0, 420, 768));
        table->reloadData();
        window->layoutIfNeeded();

        auto content = std::make_shared<ui::ViewController>();
        content->setPreferredContentSize(QSizeF(260, 150));
        // Leaves 16 points on all sides of the 260 by 150 content: 260 - 32 = 228 and 150 - 32 =
        // 118. Zero lines means no limit, so the sentence can wrap.
        auto label = std::make_shared<DynamicTypeLabel>(QRectF(16, 16, 228, 118));
        label->setNumberOfLines(0);
        label->setText(u"Attendee 4 accepted the meeting and proposed no new time."_qs);
        content->view()->addSubview(label);

        // Left stays left in the first pass and becomes right in the second. The adjusted value
        // goes to the delegate and is also what the popover must report, so no further swap may
        // happen on the way.
        const unsigned arrows =
            PopoverControllerDelegate::adjustForRTLArrowDirection(ui::PopoverArrowDirectionLeft);
        const ui::IndexPath row3 = ui::IndexPath::forRowInSection(3, 0);
        auto delegate = PopoverControllerDelegate::delegateForTableView(
            *table, row3, PopoverControllerDelegate::CellOriginDetailTextLabel, arrows, {}, {});
        auto presentation = std::make_shared<ui::PopoverPresentationController>(content);
        presentation->setDelegate(delegate);
        ASSERT_TRUE(presentation->present(*root, false));
        auto popover = presentation->popover();
        EXPECT_EQ(popover->popoverArrowDirection(), arrows);
        ui::TableViewCell* cell = table->cellForRowAtIndexPath(row3);
        // A null target converts to window coordinates, the same ones that the popover's frame is
        // compared in.
        const QRectF detail =
            cell->detailTextLabel()->convertRectToView(cell->detailTextLabel()->bounds(), nullptr);
        const QRectF box = popover->popoverView()->frame();
        // The box sits beside the detail text, on the trailing side of the arrow.
        if (rtl)
            EXPECT_NEAR(box.right(), detail.left(), 1);
        else
            EXPECT_NEAR(box.left(), detail.right(), 1);
        saveScreenshot(rtl ? u"toolkit_row_popover_rtl"_qs : u"toolkit_row_popover"_qs);
        // Dismissed before the next pass moves the table, so no popover is left pointing at a row
        // that has gone elsewhere.
        presentation->dismiss(false);
    }
}

} // namespace sheet_factories_popovers_test
