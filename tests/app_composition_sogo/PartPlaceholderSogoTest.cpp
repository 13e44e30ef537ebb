// The bound on what one page is served of its message's parts, in the application as it composes
// itself (ApplicationComposition::compose()), against the real server (SOGo on loopback): bob's
// mail shows one inline picture of 3 MB thirty times (many_pictures.py, over IMAP); synced, its
// picture downloaded by the account controller, opened from the Inbox with a real tap. The page is
// served the picture while the bound allows and shows the part's placeholder (the picture file
// type's icon and why) for the rest, where broken pictures showed without a word. In the four looks,
// with screenshots.
#include "InboxScreens.h"
#include "PeerProcess.h"
#include "activesync/ascontroller/ASController.h"
#include "activesync/ascontroller/ControllerServices.h"
#include "platform/webengine/ContentSchemes.h"
#include "platform/webengine/WebEngineView.h"

#include <gtest/gtest.h>

namespace part_placeholder_sogo_test {

using namespace Qt::StringLiterals;

const QString kPicturesScript = QStringLiteral(VESQUOR_MANY_PICTURES_SCRIPT);

class PartPlaceholderSogo : public inbox_screens::InboxScreens {
protected:
    PartPlaceholderSogo()
        : InboxScreens(u"vqplace-"_s) {}

    // The mail's inline picture downloaded, as a first look at the mail (or Wi-Fi) leaves it.
    bool downloadThePicture(const QString& subject) {
        auto request = store::FetchRequest::withEntityName(MessageItem::entityName());
        request.predicate = store::key(_MessageItemAttributes::subject) == subject;
        const auto message = StoreLog::fetchFirst<MessageItem>(stack()->managedObjectContext(), request);
        if (!message || message->fileAttachments().empty())
            return false;
        const auto picture = message->fileAttachments().front();
        bool ended = false;
        bool failed = false;
        AttachmentDownloadCallbacks callbacks;
        callbacks.success = [&](const auto&) { ended = true; };
        callbacks.failure = [&](const auto&, const fnd::Error&) { ended = failed = true; };
        callbacks.cancelled = [&](const auto&) { ended = failed = true; };
        fnd::Error error;
        if (!ASController::sharedInstance().getAttachmentAsync(picture, callbacks, accountId, &error))
            return false;
        if (!testsupport::waitUntil([&] { return ended; }, 120) || failed)
            return false;
        stack()->managedObjectContext()->refreshObject(picture, false);
        return testsupport::waitUntil([&] {
            stack()->managedObjectContext()->refreshObject(picture, false);
            return picture->downloadDidCompleteSucessfullyValue();
        });
    }
};

TEST_F(PartPlaceholderSogo, PicturesPastThePagesBoundShowThePartsPlaceholder) {
    constexpr int kPictures = 30;
    const QString subject = tag + u" pictures"_s;
    const auto appended = testsupport::runProgram(
        {u"/usr/bin/python3"_s, kPicturesScript, u"append"_s, subject, QString::number(kPictures)});
    ASSERT_TRUE(appended && appended->exitCode == 0)
        << (appended ? appended->output.toStdString() : std::string());
    ASSERT_TRUE(syncUntilStored({subject}));
    ASSERT_TRUE(downloadThePicture(subject));
    for (const uitest::Look& wanted : uitest::kScreenLooks) {
        SCOPED_TRACE(wanted.name().toStdString());
        ASSERT_NO_FATAL_FAILURE(start(wanted));
        MessageViewController* screen = openMessage(subject);
        ASSERT_TRUE(screen);
        const auto eval = [&](const QString& script) {
            return screen->bodyWebView()->stringByEvaluatingJavaScriptFromString(script);
        };
        const auto count = [&](const QString& test) {
            return eval(u"String(Array.from(document.images).filter(i => %1).length)"_s.arg(test)).toInt();
        };
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return eval(u"String(document.images.length == %1 && "
                            u"Array.from(document.images).every(i => i.complete))"_s.arg(kPictures)) ==
                       u"true"_s;
            },
            120));
        const int shown = count(u"i.naturalWidth == 100"_s);
        const int placeholders = count(
            u"i.naturalWidth == %1 && i.naturalHeight == %2"_s.arg(ui::CIDProtocol::kRefusedPartPictureWidth)
                .arg(ui::CIDProtocol::kRefusedPartPictureHeight));
        EXPECT_GT(shown, 0);
        EXPECT_GT(placeholders, 0) << "the bound is passed";
        EXPECT_EQ(shown + placeholders, kPictures) << "no broken picture";
        EXPECT_EQ(count(u"i.naturalWidth == 0"_s), 0);
        // Scrolled with the wheel, as a person does, until the last picture (a placeholder) is in view.
        ui::View& web = *screen->bodyWebView();
        const QPointF middle = web.convertPointToView(web.bounds().center(), nullptr);
        const auto lastInView = [&] {
            return eval(u"String(document.images[document.images.length - 1].getBoundingClientRect().bottom "
                        u"<= window.innerHeight)"_s) == u"true"_s;
        };
        for (int step = 0; step < 80 && !lastInView(); ++step) {
            uitest::wheelAt(*window, middle, -3);
            testsupport::waitUntil([&] { return settled(); }, 2);
        }
        EXPECT_TRUE(lastInView());
        // Until the window shows the placeholder's light face where the page has the last picture.
        const auto lastCentre = [&] {
            const QStringList xy =
                eval(u"(r => (r.left + r.width / 2) + ',' + (r.top + r.height / 2))("
                     u"document.images[document.images.length - 1].getBoundingClientRect())"_s)
                    .split(u',');
            return xy.size() == 2
                       ? web.convertPointToView(QPointF(xy[0].toDouble(), xy[1].toDouble()), nullptr)
                       : QPointF();
        };
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                const QImage shot = window->snapshot();
                const QPointF at = lastCentre() * shot.devicePixelRatio();
                const QColor colour = shot.pixelColor(at.toPoint());
                return colour.red() > 200 && colour.green() > 200 && colour.blue() > 200 &&
                       colour != Qt::white;
            },
            20))
            << "the placeholder is not painted";
        uitest::saveScreenshot(*window, u"message_view_part_placeholder_"_s + wanted.name());
        closeApplication();
    }
}

} // namespace part_placeholder_sogo_test
