// The pictures prompt against a loopback listener (nothing fetched before "Show pictures", exactly
// the body's pictures after; "Always show pictures from this sender" stored per account; the
// policy refusal; the setting changed while a message is shown), the button under a truncated or
// expired body, and the security bars and marks of rights-managed and S/MIME messages.
#include "LoopbackListener.h"
#include "MessageViewFixture.h"
#include "mail/FileAttachment.h"
#include "mail/MailModelServices.h"
#include "mail/MessageSecurityServices.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/webengine/ContentSchemes.h"
#include "store/ActiveSyncPolicies.h"
#include "store/RightsManagementLicense.h"
#include "ui/messagebody/InlinePictures.h"
#include "ui/messagebody/StoredMessageParts.h"
#include "ui/toolkit/ButtonUtils.h"
#include "ui/toolkit/DynamicTypePromptAction.h"
#include "ui/toolkit/IndicatorButtons.h"
#include "ui/toolkit/StatusViews.h"

#include <QtCore/QBuffer>
#include <QtCore/QRandomGenerator>

using namespace Qt::StringLiterals;

namespace message_view_pictures_test {

using messageviewtest::MessageViewFixture;

namespace {

// The picture is two pixels wide, so a natural width of 2 in the page proves that it was decoded.
// Each call encodes the same pixels, which lets tests compare served bytes with a fresh call.
QByteArray bluePicture() {
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    blue.save(&buffer, "PNG");
    return png;
}

// The bytes `parts` serves for the content id once the part's stream has finished (nothing: no
// part); every part served is a PNG.
std::optional<QByteArray> servedBytes(StoredMessageParts& parts, const QString& id) {
    std::optional<ui::MessagePart> part = parts.partForContentId(id);
    if (!part)
        return std::nullopt;
    // A wrong type is reported without stopping, so the bytes are still collected and compared by
    // the caller.
    EXPECT_EQ(part->mimeType, "image/png") << id.toStdString();
    // The stream stays owned by `part`, which lives to the end of the function; the pointer must
    // not be used beyond that.
    ui::PartStream* stream = part->content.get();
    QByteArray data;
    // The stream delivers in pieces, so every poll appends what has arrived before asking whether
    // the stream is finished.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        data += stream->takeAvailable();
        return stream->isFinished();
    })) << id.toStdString();
    // Bytes can arrive between the last take in the loop and the finished check. This final take
    // picks them up, so the tail of the part is not lost.
    return data + stream->takeAvailable();
}

} // namespace

class MessageViewPictures : public MessageViewFixture {
protected:
    void SetUp() override {
        MessageViewFixture::SetUp();
        // The list of messages allowed for this run is shared by the whole process. Without
        // clearing it a message allowed by an earlier test could show its pictures without a
        // prompt.
        MessageItemAllowedInlineLoadList::removeAllMessageObjectIDs();
        // Both paths serve the same picture, so the tests tell the requests apart by path and not
        // by content.
        listener.serve(u"/pic.png"_s, "image/png", bluePicture());
        listener.serve(u"/bg.png"_s, "image/png", bluePicture());
    }
    void TearDown() override {
        // The security services are global and some tests here install them. Clearing them in the
        // tear-down also covers a test that stopped early at a failed assertion.
        MailModelServices::setSMime(nullptr);
        MailModelServices::setRightsManagement(nullptr);
        MessageViewFixture::TearDown();
    }
    // Gives a body with one remote picture, or two remote references when a style background is
    // added. The sender matters as much as the body, because the permission to always show
    // pictures is tied to it.
    MessageItemPtr remoteMessage(const QString& itemId, bool withBackground,
                                 const QString& sender = u"bob@example.test"_s) {
        QString html = u"<p>Pictures from afar:</p><img src=\"%1\" width=\"40\" height=\"40\">"_s.arg(
            listener.url(u"/pic.png"_s));
        if (withBackground)
            html += u"<p style=\"background: url('%1')\">styled</p>"_s.arg(listener.url(u"/bg.png"_s));
        auto m = htmlMessage(itemId, html);
        m->setFrom(address(sender, u"Bob"_s));
        return m;
    }
    QString promptTitle(MessageViewController& screen) {
        // A hidden button counts as having no title, so a title left over from before it was
        // hidden cannot satisfy a check.
        return screen.showImagesButton()->isHidden() ? QString()
                                                     : ButtonUtils::defaultTitle(*screen.showImagesButton());
    }
    // The picture's natural width in the page (2 once it loaded).
    QString pictureWidth(MessageViewController& screen) {
        // There are three outcomes: an empty string when the page has no picture element, "0"
        // while the picture is blocked or not yet loaded, and "2" once it is decoded. The width
        // attribute of 40 in the body does not affect this value.
        return eval(screen, u"document.images.length ? String(document.images[0].naturalWidth) : ''"_s);
    }
    // The test framework makes a new fixture object for each test, so the list of requested paths
    // starts empty every time and then grows for the whole test.
    testsupport::LoopbackListener listener;
};

TEST_F(MessageViewPictures, NothingIsFetchedBeforeShowPicturesAndTheSenderIsAllowedForItsAccountOnly) {
    ASSERT_TRUE(listener.isListening());
    // The first two messages share a sender and the third has another one. That separates what is
    // remembered for a message from what is remembered for a sender.
    auto first = remoteMessage(u"first"_s, true);
    auto second = remoteMessage(u"second"_s, false);
    auto single = remoteMessage(u"single"_s, false, u"carol@example.test"_s);
    ASSERT_TRUE(context_->save());
    showList({first, second, single});

    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // The picture element and the background in the style attribute are both counted, which is why
    // the title is plural although the page has one image.
    EXPECT_EQ(screen->remoteReferenceCount(), 2);
    EXPECT_EQ(screen->showImagesPromptMode(), MessageViewController::ShowImagesPromptShowPictures);
    EXPECT_EQ(promptTitle(*screen), u"Show pictures"_s);
    EXPECT_EQ(pictureWidth(*screen), u"0"_s);
    // Work already queued on the main thread runs first, so a fetch that was started but not yet
    // carried out would have its chance to show up in the list.
    testsupport::drainMainQueue();
    EXPECT_TRUE(listener.requestedPaths().isEmpty()) << listener.requestedPaths().join(u", "_s).toStdString();
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_pictures_prompt"_s);

    uitest::tap(*screen->showImagesButton());
    ASSERT_TRUE(waitForPage(*screen));
    // The natural width speaks for the image element alone. The background picture has no such
    // value in the page, so its arrival is awaited through the listener's count instead.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictureWidth(*screen) == u"2"_s; }, 20));
    ASSERT_TRUE(testsupport::waitUntil([&] { return listener.requestedPaths().size() == 2; }));
    QStringList fetched = listener.requestedPaths();
    // The two requests may come in either order, so they are sorted. Comparing whole lists also
    // rules out a repeated or a third request.
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{u"/bg.png"_s, u"/pic.png"_s}));
    // The first tap allows this one message for the current run. Nothing is stored for the sender
    // until the button, now in its second mode, is tapped again.
    EXPECT_TRUE(MessageItemAllowedInlineLoadList::containsMessageObjectID(first->objectID()));
    EXPECT_EQ(screen->showImagesPromptMode(), MessageViewController::ShowImagesPromptAlwaysFromSender);
    EXPECT_EQ(promptTitle(*screen), u"Always show pictures from this sender"_s);
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_pictures_shown"_s);

    // It is the same button with another meaning: what a tap does depends on the prompt mode, so
    // this one stores the sender and hides the prompt.
    uitest::tap(*screen->showImagesButton());
    EXPECT_EQ(screen->showImagesPromptMode(), MessageViewController::ShowImagesPromptHidden);
    EXPECT_TRUE(screen->showImagesButton()->isHidden());
    EXPECT_EQ(countRows(u"AllowedInlineSender"_s), 1);
    navigation->popViewControllerAnimated(false);

    // The same sender's other message: no prompt, its picture loads at once.
    screen = open(1);
    ASSERT_TRUE(screen);
    // This message was never allowed by itself, so the missing prompt can come just from the
    // stored sender.
    EXPECT_TRUE(screen->showImagesButton()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictureWidth(*screen) == u"2"_s; }, 20));
    navigation->popViewControllerAnimated(false);

    // Another sender with one picture: asked for again, in the singular.
    const int before = int(listener.requestedPaths().size());
    screen = open(2);
    ASSERT_TRUE(screen);
    EXPECT_EQ(promptTitle(*screen), u"Show picture"_s);
    testsupport::drainMainQueue();
    EXPECT_EQ(listener.requestedPaths().size(), before);
    navigation->popViewControllerAnimated(false);

    // The sender allowed for this account is not allowed for another one.
    auto other = TKExchangeAccount::createAccountWithHostname(
        u"other.example.test"_s, u"https"_s, 443, u"me2"_s, QString(), QString(), false, context_);
    auto elsewhere = remoteMessage(u"elsewhere"_s, false);
    elsewhere->setExchangeAccount(other);
    ASSERT_TRUE(context_->save());
    // The new message goes to the end of the host's list as row 3, and the table has to be
    // reloaded before that row can be opened.
    host->messages().push_back(elsewhere);
    host->tableView()->reloadData();
    screen = open(3);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->showImagesPromptMode(), MessageViewController::ShowImagesPromptShowPictures);
}

TEST_F(MessageViewPictures, PolicyRefusalAndTheSettingTurnedOnWhileShown) {
    auto m = remoteMessage(u"policy"_s, false);
    auto policies = ActiveSyncPolicies::insertInManagedObjectContext(context_);
    // The policy is attached to the account before the screen opens. The prompt is still offered
    // under it; the refusal comes on the tap.
    policies->setAttachmentsEnabledValue(false);
    account_->setActiveSyncPolicies(policies);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    uitest::tap(*screen->showImagesButton());
    // The refusal is presented over the screen. It must leave no trace behind: the prompt keeps
    // its first mode and the message is not put on the allowed list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }));
    EXPECT_EQ(screen->showImagesPromptMode(), MessageViewController::ShowImagesPromptShowPictures);
    EXPECT_FALSE(MessageItemAllowedInlineLoadList::containsMessageObjectID(m->objectID()));
    // The alert is removed before the test goes on, so that the second half runs on the plain
    // message screen.
    navigation->dismissViewControllerAnimated(false);

    // Allowed again; the setting that always loads pictures turned off changes nothing, turned on
    // loads them at once.
    policies->setAttachmentsEnabledValue(true);
    ASSERT_TRUE(context_->save());
    auto& center = fnd::NotificationCenter::defaultCenter();
    const QString name = QString::fromUtf16(MessageViewController::kShowPicturesSettingsChangedNotification);
    const QString key = QString::fromUtf16(MessageViewController::kShowPicturesSettingKey);
    // The new value travels in the notification itself. False is posted first to show that the
    // screen looks at the value and does not reload on every change.
    center.post(name, nullptr, {{key, false}});
    testsupport::drainMainQueue();
    EXPECT_TRUE(listener.requestedPaths().isEmpty());
    // No tap follows, so the request must come from the open screen reacting on its own. The list
    // must equal this one path, which also means that the refused tap fetched nothing.
    center.post(name, nullptr, {{key, true}});
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return listener.requestedPaths() == QStringList{u"/pic.png"_s}; }, 20));
}

TEST_F(MessageViewPictures, InlinePartsOnTheDeviceShowWithoutAPrompt) {
    // The body names the part without angle brackets while the stored content id has them, so the
    // picture loads only if the lookup bridges the two spellings.
    auto m = htmlMessage(u"inline"_s, u"<p>Inline:</p><img src=\"cid:pic@example.test\" width=\"40\">"_s);
    auto part = FileAttachment::createWithData(bluePicture(), u"pic.png"_s, u"<pic@example.test>"_s, true,
                                               u"image/png"_s, account_, std::nullopt, context_);
    ASSERT_TRUE(part);
    // The part is tied to the message before the save, so the screen finds it when it counts what
    // is still to be loaded. Its data is already there, which leaves a count of 0 and no prompt.
    m->addFileAttachmentsObject(part);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->showImagesButton()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] { return pictureWidth(*screen) == u"2"_s; }, 20));
}

// The parts of a shown message as its page asks for them, one content id after another: each spelling
// of an id finds the part the store holds for it (the id as the body writes it before the id in angle
// brackets), a part that is not inline is a transparent picture, and what changed in the store after
// the first request (a part added, a part's file gone) is what the next request sees.
TEST_F(MessageViewPictures, StoredPartsAreFoundByTheirIdsAndLaterChangesAreSeen) {
    auto m = htmlMessage(u"parts"_s, u"<p>Parts</p>"_s);
    // A red picture of three by three pixels, so its bytes cannot be mistaken for those of the
    // blue one.
    QImage second(3, 3, QImage::Format_RGB32);
    second.fill(Qt::red);
    QByteArray red;
    QBuffer buffer(&red);
    buffer.open(QIODevice::WriteOnly);
    second.save(&buffer, "PNG");
    // The file name and the type are the same for all parts, so a lookup can tell them apart only
    // by content id and by the inline flag.
    const auto attach = [&](const QByteArray& data, const QString& contentId, bool isInline) {
        auto part = FileAttachment::createWithData(data, u"part.png"_s, contentId, isInline, u"image/png"_s,
                                                   account_, std::nullopt, context_);
        m->addFileAttachmentsObject(part);
        return part;
    };
    // This part is kept by name because its file is deleted further down.
    const auto bracketed = attach(bluePicture(), u"<a@example.test>"_s, true);
    attach(red, u"b@example.test"_s, true);
    attach(bluePicture(), u"<b@example.test>"_s, true);
    attach(bluePicture(), u"<c@example.test>"_s, false);
    ASSERT_TRUE(context_->save());

    // The null last argument means there is no account controller, so a part whose file is missing
    // cannot be downloaded and must come back as nothing.
    StoredMessageParts parts(m->objectID(), account_->accountId(), nullptr);
    const auto served = [&](const QString& id) { return servedBytes(parts, id); };
    const QByteArray transparent = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        image.save(&out, "PNG");
        return png;
    }();
    struct Case {
        QString id;
        std::optional<QByteArray> expected;
    };
    for (const Case& c :
         {Case{u"a@example.test"_s, bluePicture()}, Case{u"b@example.test"_s, red},
          Case{u"c@example.test"_s, transparent}, Case{u"missing@example.test"_s, std::nullopt}})
        EXPECT_EQ(served(c.id), c.expected) << c.id.toStdString();

    // Changed after the first requests: a part added, a part's file gone (not on the device now, and
    // not downloaded here without an account controller).
    attach(red, u"<later@example.test>"_s, true);
    ASSERT_TRUE(context_->save());
    // Only the file goes; the store's record of the part stays as it was. The request therefore
    // has to look at the device again and may not answer from what it served before.
    ASSERT_TRUE(QFile::remove(bracketed->absoluteFilePath()));
    EXPECT_EQ(served(u"later@example.test"_s), red);
    EXPECT_EQ(served(u"a@example.test"_s), std::nullopt);
    // Three requests were answered with stored bytes: a, b and later. The transparent picture, the
    // unknown id and the part whose file is gone add nothing to the count.
    EXPECT_EQ(parts.partsRead(), 3u);
}

// The parts read ahead on a worker when the screen opens: the first request serves what the store
// has then, whether the worker read before the store changed or while it changed (a part added, a
// part's file gone, a part come on the device since).
TEST_F(MessageViewPictures, PartsReadAheadServeWhatTheStoreHasAtTheRequest) {
    // One round lets the worker finish before the store changes, the other changes the store while
    // the worker may still be reading. Both must serve the same result, so the outcome cannot
    // depend on timing.
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "the worker has read" : "the store changes at once");
        // The round is part of the id, giving ahead-1 and ahead-0, because both messages live in
        // the same store.
        auto m = htmlMessage(u"ahead-%1"_s.arg(int(readFirst)), u"<p>Parts</p>"_s);
        const auto attach = [&](const QString& contentId, bool onDevice) {
            auto part = FileAttachment::createWithData(bluePicture(), u"part.png"_s, contentId, true,
                                                       u"image/png"_s, account_, std::nullopt, context_);
            // The bytes are given at creation either way; this flag is what marks a part as
            // present or still to come.
            part->setDownloadDidCompleteSucessfullyValue(onDevice);
            m->addFileAttachmentsObject(part);
            return part;
        };
        attach(u"<kept@example.test>"_s, true);
        const auto gone = attach(u"<gone@example.test>"_s, true);
        const auto arriving = attach(u"<arriving@example.test>"_s, false);
        ASSERT_TRUE(context_->save());

        StoredMessageParts parts(m->objectID(), account_->accountId(), nullptr);
        parts.readAhead();
        // The condition is never true, so this is simply a wait of half a second that gives the
        // worker time to read. The result is dropped because running out of time is what is
        // wanted.
        if (readFirst)
            (void)testsupport::waitUntil([] { return false; }, 0.5);
        // Three changes follow, one for each way in which data read ahead can be out of date: a
        // part the worker never saw, one it saw as absent, and one whose file it saw but which is
        // now gone.
        attach(u"<later@example.test>"_s, true);
        arriving->setDownloadDidCompleteSucessfullyValue(true);
        ASSERT_TRUE(context_->save());
        ASSERT_TRUE(QFile::remove(gone->absoluteFilePath()));

        const auto served = [&](const QString& id) { return servedBytes(parts, id); };
        // The kept part is the control: nothing happened to it, so it shows that reading ahead
        // works at all. The other three each fail if the worker's result is served without
        // checking it against the store.
        for (const auto& [id, expected] :
             {std::pair{u"kept@example.test"_s, std::optional(bluePicture())},
              std::pair{u"later@example.test"_s, std::optional(bluePicture())},
              std::pair{u"arriving@example.test"_s, std::optional(bluePicture())},
              std::pair{u"gone@example.test"_s, std::optional<QByteArray>()}})
            EXPECT_EQ(served(id), expected) << id.toStdString();
        // Kept, later and arriving have bytes to serve and gone has none. The count is 3 in both
        // rounds, so reading ahead must not make a part count twice.
        EXPECT_EQ(parts.partsRead(), 3u);
    }
}

// A generated mail that shows one inline part of a few megabytes under a hundred spellings of its
// content id: the part is read from the store once, the page gets it while its bound allows and
// shows the part's placeholder for the rest.
TEST_F(MessageViewPictures, OnePartUnderManySpellingsIsReadOnceAndServedWithinThePageBound) {
    // Random pixels hardly compress: 900 x 900 pixels with three random bytes each are 2,430,000
    // bytes, and the PNG stays close to that. The fixed seed makes the same picture in every run.
    QImage noise(900, 900, QImage::Format_RGB32);
    QRandomGenerator random(11);
    // Pixels are written straight into the scan lines. The top byte is set to ff because this
    // image format expects it, and the lower three bytes carry the noise.
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "PNG");
    // A guard on the test's own data: a picture that compressed well would let more copies fit the
    // page's bound and weaken the check on refused ones.
    ASSERT_GT(png.size(), 2000000);
    const QString id = u"big@example.test"_s;
    QString html = u"<p>One picture, many names:</p>"_s;
    for (int k = 0; k < 100; ++k) {
        // Some characters percent-encoded, the angle brackets for every other one.
        QString spelled;
        // Bit i % 6 of k decides whether character i is percent-encoded. For k = 1 these are
        // characters 0, 6 and 12, which gives %62ig@ex%61mple.%74est. For k = 0 the id stays
        // plain.
        for (qsizetype i = 0; i < id.size(); ++i)
            spelled += (k >> (i % 6)) & 1 ? u"%"_s + QString::number(id[i].unicode(), 16) : QString(id[i]);
        // Six bits give 64 spellings, so from k = 64 on the pattern repeats and the encoded angle
        // brackets keep the addresses different. All 100 are distinct, so the page cannot reuse
        // one loaded picture for two of them.
        html += u"<img width=\"8\" height=\"8\" src=\"cid:%1\">"_s.arg(k >= 64 ? u"%3C"_s + spelled + u"%3E"_s
                                                                               : spelled);
    }
    auto m = htmlMessage(u"spellings"_s, html);
    auto part = FileAttachment::createWithData(png, u"big.png"_s, u"<big@example.test>"_s, true,
                                               u"image/png"_s, account_, std::nullopt, context_);
    ASSERT_TRUE(part);
    m->addFileAttachmentsObject(part);
    ASSERT_TRUE(context_->save());
    showList({m});
    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // An image counts as complete when it has failed as well, so this waits for each one to be
    // settled and says nothing yet about what it shows.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return eval(*screen, u"String(document.images.length == 100 && "
                                 u"Array.from(document.images).every(i => i.complete))"_s) == u"true"_s;
        },
        60));
    ASSERT_TRUE(screen->messageParts());
    // A hundred requests and a single read: the spellings must be reduced to one part before its
    // bytes are fetched from the store.
    EXPECT_EQ(screen->messageParts()->partsRead(), 1u);
    // Whole copies that fit the bound, by integer division: a bound of three and a half times the
    // picture's size would give 3. A part that would go beyond the bound is refused as a whole and
    // not cut short.
    const qint64 served = ui::CIDProtocol::kMaxPartBytesPerPage / png.size();
    EXPECT_EQ(
        eval(*screen, u"String(Array.from(document.images).filter(i => i.naturalWidth == 900).length)"_s),
        QString::number(served));
    // The placeholder has a width of its own, so the refused images can be counted. Together with
    // the served ones they must make 100, which leaves no image broken or empty.
    EXPECT_EQ(
        eval(*screen, u"String(Array.from(document.images).filter(i => i.naturalWidth == %1).length)"_s.arg(
                          ui::CIDProtocol::kRefusedPartPictureWidth)),
        QString::number(100 - served))
        << "the refused show the part's placeholder";
    saveScreenshot(u"message_view_one_part_many_spellings"_s);
}

TEST_F(MessageViewPictures, TheButtonUnderATruncatedOrExpiredBody) {
    installMessageSecurityServices();
    auto truncated = htmlMessage(u"truncated"_s, u"<p>The first part of a long message</p>"_s);
    // The truncated flag is what brings up the button, and the estimated size goes into its title:
    // 12345 bytes are shown as 12 KB.
    truncated->itemBody()->setIsTruncatedValue(true);
    truncated->itemBody()->setEstimatedDataSizeValue(12345);
    auto expired = htmlMessage(u"expired"_s, u"<p>Protected content</p>"_s);
    auto license = RightsManagementLicense::insertInManagedObjectContext(context_);
    // An hour in the past, so the permission has already run out when the screen opens.
    license->setContentExpiryDate(fnd::Date::now().addingTimeInterval(-3600));
    license->setTemplateName(u"Do Not Forward"_s);
    expired->setRightsManagementLicense(license);
    ASSERT_TRUE(context_->save());
    showList({truncated, expired});

    MessageViewController* screen = open(0);
    ASSERT_TRUE(screen);
    // The button appears some time after the screen has opened, so it is awaited and not checked
    // at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->loadMessageButton()->isHidden(); }));
    EXPECT_EQ(ButtonUtils::defaultTitle(*screen->loadMessageButton()), u"Download complete message\n12 KB"_s);
    // The page is given as much room at the bottom as the button is high, so the end of the body
    // can be scrolled clear of it.
    EXPECT_EQ(screen->bodyWebView()->bottomInset(), screen->loadMessageButton()->frame().height());
    ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
    saveScreenshot(u"message_view_truncated"_s);
    // The account has no engine here: the download fails and says so.
    uitest::tap(*screen->loadMessageButton());
    ASSERT_TRUE(testsupport::waitUntil([&] { return navigation->presentedViewController() != nullptr; }, 30));
    // The cast gives null if something other than an alert was presented, and the assertion then
    // stops the test before the title is read.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(
        navigation->presentedViewController()->shared_from_this());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), u"Download Failed"_s);
    // After a failure the button must be usable again and its progress animation stopped,
    // otherwise the user could not try a second time.
    EXPECT_TRUE(screen->loadMessageButton()->isEnabled());
    EXPECT_FALSE(screen->loadMessageButton()->isAnimating());
    // The alert goes first and then the message screen, which brings the list back for the next
    // message.
    navigation->dismissViewControllerAnimated(false);
    navigation->popViewControllerAnimated(false);

    // Expired rights-managed content: the body goes, the page says why, the button re-fetches.
    screen = open(1);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->bodyLoadType(), MessageViewController::MessageBodyLoadTypeLegacy);
    EXPECT_TRUE(
        screen->bodyWebView()->plainText().contains(u"The permission to view this message has expired"_s));
    EXPECT_FALSE(screen->irmIndicatorView()->isHidden());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->loadMessageButton()->isHidden(); }));
    EXPECT_EQ(ButtonUtils::defaultTitle(*screen->loadMessageButton()), u"Re-fetch message"_s);
    // The body is removed from the message itself and not just left out of the page, so the
    // content can be had again only by fetching it.
    EXPECT_FALSE(expired->itemBody());
}

TEST_F(MessageViewPictures, SecurityBarsAndMarksSayWhatTheMessageIs) {
    installMessageSecurityServices();
    // Gives an archived record that is either trusted or carries an error, never both. The bytes
    // are archived at the return, after the chosen branch has filled the record.
    const auto certificate = [](bool trusted, quint64 crypto) {
        CertificateInfo info;
        info.crypto = crypto;
        if (!trusted)
            info.setError(
                fnd::Error::withDescription(u"SMimeErrorDomain"_s, 5, u"certificate has expired"_s));
        else
            info.setIsCertTrusted(true);
        return info.archivedData();
    };
    // One row per message: what is stored in it, then what the screen must show. The three flags
    // at the end are checked in both directions, so a bar that appears without reason fails as
    // well.
    struct Case {
        QString itemId;
        qint32 mimeState;
        QByteArray info;
        bool protectedContent;
        QString mark;
        bool encryptedBar;
        bool errorPrompt;
        bool irmBar;
    };
    // States 11 and 13 are the signed ones, and 13 also expects the encryption bar. State 3 has no
    // certificate record and expects the decryption prompt. The last row is rights-managed with no
    // S/MIME state. An empty mark on a signed message means that the label may be anything but the
    // trusted one.
    const std::vector<Case> cases = {
        {u"trusted"_s, 11, certificate(true, 2), false, u"Signed by a trusted certificate"_s, false, false,
         false},
        {u"untrusted"_s, 11, certificate(false, 2), false, QString(), false, false, false},
        {u"signed-encrypted"_s, 13, certificate(true, 4), false, u"Signed by a trusted certificate"_s, true,
         false, false},
        {u"undecryptable"_s, 3, QByteArray(), false, QString(), false, true, false},
        {u"restricted"_s, 0, QByteArray(), true, QString(), false, false, true},
    };
    // The messages are added in the order of the table, so row i of the list belongs to cases[i].
    std::vector<MessageItemPtr> messages;
    for (const auto& c : cases) {
        auto m = htmlMessage(c.itemId, u"<p>The content of "_s + c.itemId + u".</p>"_s);
        m->setFrom(address(u"bob@example.test"_s, u"Bob Builder"_s));
        m->setMimeStateValue(c.mimeState);
        // A message without a certificate has none set at all, which is not the same as one with
        // an empty record.
        if (!c.info.isEmpty())
            m->setCertificateInfo(c.info);
        if (c.protectedContent) {
            auto license = RightsManagementLicense::insertInManagedObjectContext(context_);
            // With no expiry date the content stays readable and the restriction bar can be
            // checked next to the body. A date in the past would have the body replaced.
            license->setContentExpiryDate(RightsManagementLicense::noExpirationDate());
            license->setTemplateName(u"Do Not Forward"_s);
            license->setTemplateDescription(u"Recipients can read this message, but cannot forward it."_s);
            m->setRightsManagementLicense(license);
        }
        messages.push_back(m);
    }
    ASSERT_TRUE(context_->save());
    showList(messages);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.itemId.toStdString());
        MessageViewController* screen = open(qsizetype(i));
        ASSERT_TRUE(screen);
        ui::ImageView& mark = *screen->trustedCertificateImageView();
        // The mark's visibility depends on the message being signed and not on trust, so an
        // untrusted signature still shows a mark.
        const bool signedMessage = c.mimeState == 11 || c.mimeState == 13;
        EXPECT_EQ(!mark.isHidden(), signedMessage);
        if (signedMessage && !c.mark.isEmpty())
            EXPECT_EQ(mark.accessibilityLabel(), c.mark);
        // The wording for an untrusted signer is left open here. What matters is that a
        // certificate with an error can never carry the trusted label.
        if (signedMessage && c.mark.isEmpty())
            EXPECT_NE(mark.accessibilityLabel(), u"Signed by a trusted certificate"_s)
                << "never shown as trusted";
        EXPECT_EQ(!screen->sMimeEncryptionIndicatorView()->isHidden(), c.encryptedBar);
        EXPECT_EQ(!screen->sMimeErrorView()->isHidden(), c.errorPrompt);
        EXPECT_EQ(!screen->irmIndicatorView()->isHidden(), c.irmBar);
        if (c.irmBar)
            EXPECT_EQ(screen->irmIndicatorView()->messageLabel()->text(), u"This mail is restricted."_s);
        // The prompt's text and its action are read only for the row that expects them, as the
        // other rows keep this view hidden.
        if (c.errorPrompt) {
            EXPECT_EQ(screen->sMimeErrorView()->prompt()->text(), u"Unable to decrypt the content."_s);
            EXPECT_EQ(ButtonUtils::defaultTitle(*screen->sMimeErrorView()->action()), u"Try Again?"_s);
        }
        ASSERT_TRUE(waitForPaintedText(screen->headerHeight() + 44));
        saveScreenshot(u"message_view_security_"_s + c.itemId);
        // The next round opens from the list again. The references taken from this screen must not
        // be used after this point.
        navigation->popViewControllerAnimated(false);
    }
}

} // namespace message_view_pictures_test
