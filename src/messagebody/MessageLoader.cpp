/*
 * Cleans a body in short slices on the main queue, each slice queueing the next until the cleaner
 * is done or the pass's deadline expires. A clean result goes straight to the loaded block; a
 * timeout or an error goes through a text queue and back to the main queue first. The loader holds
 * the pass by shared pointer while queued work holds weak ones, so replacing or destroying the
 * pass is all it takes to cancel it.
 */
#include "messagebody/MessageLoader.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Escaping.h"

#include <QtCore/QDeadlineTimer>
#include <utility>

using namespace Qt::StringLiterals;

namespace messagebody {

namespace {

// The longest stretch of one slice: the main loop turns at least this often during a pass.
constexpr std::chrono::milliseconds kSliceLength{8};

// The text shown for a body that is not cleaned, with a notice first when not all of the body is
// shown as it was written: its text cut at the fallback's bounds, or the body too large to clean.
QString fallbackPage(const TextFallback& text, bool tooLarge) {
    // A cut text takes precedence: a body both too large and cut gets the cut notice alone. A body
    // that merely timed out, with its text complete, gets none.
    QString notice;
    if (text.cut)
        notice = fnd::localized(u"MessageBodyTextCutNotice");
    else if (tooLarge)
        notice = fnd::localized(u"MessageBodyTextOnlyNotice");
    if (notice.isEmpty())
        return text.html;
    return u"<p dir=\"auto\" class=\"BodyNotice\"><i>"_s + fnd::htmlEscaped(notice) + u"</i></p>"_s +
           text.html;
}

} // namespace

// The state of one pass, fixed at its start so that later changes to the loader's settings do not
// reach it.
struct MessageLoader::Pass {
    Pass(const QString& html, SanitizerOptions options, unsigned attributes, std::chrono::milliseconds limit,
         std::chrono::milliseconds textLimit, BodyLoadedCallback loaded, BodyLoadFailedCallback failed)
        : html(html)
        , sanitizer(html, options)
        , attributes(attributes)
        , deadline(limit)
        , limit(limit)
        , textLimit(textLimit)
        , loaded(std::move(loaded))
        , failed(std::move(failed)) {}

    // Kept for the text fallback, which takes it out when cleaning does not succeed.
    QString html;
    HtmlSanitizer sanitizer;
    unsigned attributes;
    // Runs from construction, so time spent waiting in the main queue between slices counts
    // against the limit too.
    QDeadlineTimer deadline;
    std::chrono::milliseconds limit;
    // Still a duration here: its clock starts only when the text queue reaches this pass.
    std::chrono::milliseconds textLimit;
    BodyLoadedCallback loaded;
    BodyLoadFailedCallback failed;
    BodyCleanedSoFarCallback cleanedSoFar;
};

MessageLoader::MessageLoader(unsigned messageLoaderOptions)
    : options_(messageLoaderOptions) {}

MessageLoader::~MessageLoader() = default;

void MessageLoader::startMessageLoadWithMessageItem(const MessageItemPtr& messageItem,
                                                    unsigned requiredDocumentAttributes,
                                                    BodyLoadedCallback bodyLoadedCallback,
                                                    BodyLoadFailedCallback bodyLoadFailedCallback) {
    const auto body = messageItem ? messageItem->itemBody() : nullptr;
    startBodyLoadWithHtml(body ? body->bodyAsHtml() : QString(), requiredDocumentAttributes,
                          std::move(bodyLoadedCallback), std::move(bodyLoadFailedCallback));
}

void MessageLoader::startBodyLoadWithHtml(const QString& html, unsigned requiredDocumentAttributes,
                                          BodyLoadedCallback bodyLoadedCallback,
                                          BodyLoadFailedCallback bodyLoadFailedCallback) {
    documentAttributes_ = requiredDocumentAttributes;
    SanitizerOptions options;
    options.removeContentEditable = (options_ & MessageLoaderOptionRemoveContentEditable) != 0;
    // Replacing the pass drops the one running: its scheduled slices find it gone.
    pass_ = std::make_shared<Pass>(html, options, requiredDocumentAttributes, timeLimit_, textTimeLimit_,
                                   std::move(bodyLoadedCallback), std::move(bodyLoadFailedCallback));
    pass_->cleanedSoFar = cleanedSoFar_;
    TVN_LOG(TVNLOG_INFO, u"Starting to clean a message body of %@ characters"_s,
            QString::number(html.size()));
    // Even the first slice is queued, so no block can run inside the caller's own call.
    fnd::DispatchQueue::main()->async([weak = std::weak_ptr<Pass>(pass_)] { runSlice(weak); });
}

void MessageLoader::runSlice(const std::weak_ptr<Pass>& weakPass) {
    // This strong reference keeps the pass alive to the end of the slice, even if a block called
    // below starts another pass or destroys the loader.
    const auto pass = weakPass.lock();
    if (!pass)
        return;
    bool done = false;
    if (!pass->deadline.hasExpired()) {
        // A slice never plans past the pass's deadline: with 3000 ms left it gets 8 ms, with 5 ms
        // left it gets 5.
        const QDeadlineTimer sliceEnd(std::min<qint64>(kSliceLength.count(), pass->deadline.remainingTime()));
        done = pass->sanitizer.advance(sliceEnd);
    }
    // Testing done first means a body finished in its last slice is delivered as cleaned, even if
    // the deadline expired meanwhile.
    if (!done && !pass->deadline.hasExpired()) {
        fnd::DispatchQueue::main()->async([weakPass] { runSlice(weakPass); });
        // The views handed over last until the next advance, which is the slice just queued, so
        // the callback has to use or copy them before it returns. If it starts a new pass, that
        // queued slice finds this one gone.
        if (pass->cleanedSoFar) {
            if (const auto cleaned = pass->sanitizer.cleanedSoFar())
                pass->cleanedSoFar(*cleaned);
        }
        return;
    }
    if (!done) {
        TVN_LOG(TVNLOG_WARNING, u"Cleaning the message body took longer than %@ ms; showing its text"_s,
                QString::number(pass->limit.count()));
        // No error is passed, which is what later sends the text to the loaded block instead of
        // the failed one.
        deliverTextFallback(weakPass, *pass, std::nullopt);
        return;
    }
    if (const auto& error = pass->sanitizer.error()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Cleaning the message body failed: error.domain=%@, error.code=%@, error.description=%@"_s,
                error->domain(), QString::number(error->code()), error->localizedDescription());
        deliverTextFallback(weakPass, *pass, *error);
        return;
    }
    // The pass ends here: its blocks are taken out so that nothing can call them again.
    const BodyLoadedCallback loaded = std::move(pass->loaded);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    pass->loaded = nullptr;
    pass->failed = nullptr;
    TVN_LOG(TVNLOG_INFO, u"innerHTML of message is now ready for rendering"_s);
    const SanitizedBody body = pass->sanitizer.result();
    DocumentAttributes found;
    // An attribute is delivered only when it was both asked for and found: with both bits set (3),
    // a body with a colour and no remote references yields the colour alone.
    if ((pass->attributes & DocumentAttributeBodyBackgroundColor) && !body.backgroundColor.isEmpty())
        found.insert(DocumentAttributeBodyBackgroundColor, body.backgroundColor);
    if ((pass->attributes & DocumentAttributeRemoteReferenceCount) && body.remoteReferences > 0)
        found.insert(DocumentAttributeRemoteReferenceCount, QString::number(body.remoteReferences));
    std::optional<DocumentAttributes> attributes;
    if (!found.isEmpty())
        attributes = found;
    if (loaded)
        loaded(body.innerHtml, attributes);
}

void MessageLoader::deliverTextFallback(const std::weak_ptr<Pass>& weakPass, Pass& pass,
                                        std::optional<fnd::Error> error) {
    // The body's text is made on a queue of its own (one text at a time; its scan is bounded by
    // length and time; a pass replaced before its turn is skipped) and handed to the main queue,
    // where the pass, if it still runs, calls its block.
    static const fnd::DispatchQueuePtr textQueue = fnd::DispatchQueue::createSerial(
        u"com.tovrin.vesquor.messagebody.text"_s, fnd::DispatchQoS::UserInitiated);
    // The text is moved out of the pass, and the task holds the pass only weakly, so a pass
    // replaced while waiting is freed at once.
    textQueue->async([weakPass, html = std::exchange(pass.html, QString()), limit = pass.textLimit,
                      error = std::move(error)] {
        // Only checked, not locked: a strong reference held here could become the last one and
        // destroy the pass, with its blocks, on this queue's thread.
        if (weakPass.expired())
            return;
        const TextFallback text = HtmlSanitizer::textFallback(html, QDeadlineTimer(limit));
        if (text.cut)
            TVN_LOG(TVNLOG_WARNING, u"The text of the message body is cut after %@ characters"_s,
                    QString::number(text.html.size()));
        // After a timeout there is no error, so this is false.
        const bool tooLarge = error && error->code() == MessageBodyErrorTooLarge;
        fnd::DispatchQueue::main()->async(
            [weakPass, page = fallbackPage(text, tooLarge), error = std::move(error)] {
                // Checked again because the pass may have been replaced while its text was being
                // made.
                const auto livePass = weakPass.lock();
                if (!livePass)
                    return;
                const BodyLoadedCallback loaded = std::move(livePass->loaded);
                const BodyLoadFailedCallback failed = std::move(livePass->failed);
                livePass->loaded = nullptr;
                livePass->failed = nullptr;
                // The timeout case: the text arrives as a loaded body, without attributes.
                if (!error) {
                    if (loaded)
                        loaded(page, std::nullopt);
                    return;
                }
                // The captured error is const within this lambda, so the page is added to a copy.
                fnd::Error withFallback = *error;
                withFallback.userInfo().insert(kMessageLoaderFallbackHtmlKey, page);
                if (failed)
                    failed(withFallback);
            });
    });
}

} // namespace messagebody
