#include "messagebody/MessageLoader.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "messagebody/CleanedBodies.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Escaping.h"

#include <QtCore/QDeadlineTimer>
#include <atomic>
#include <utility>

using namespace Qt::StringLiterals;

namespace messagebody {

namespace {

// The longest stretch of one slice: the main loop turns at least this often during a pass.
constexpr std::chrono::milliseconds kSliceLength{8};

// The text shown for a body that is not cleaned, with a notice first when not all of the body is
// shown as it was written: its text cut at the fallback's bounds, or the body too large to clean.
QString fallbackPage(const TextFallback& text, bool tooLarge) {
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

// The cleaning of one pass: on the loader's queue only, but for its drop from the main thread.
struct MessageLoader::Cleaning {
    Cleaning(const QString& html, SanitizerOptions options, std::chrono::milliseconds limit, bool tells)
        : sanitizer(html, options)
        , deadline(limit)
        , tells(tells) {}

    HtmlSanitizer sanitizer;
    QDeadlineTimer deadline;
    // Whether what is written is told after each slice, and how much of it was.
    bool tells;
    bool headTold = false;
    qsizetype headBytesTold = 0;
    qsizetype bodyBytesTold = 0;
    // The pass was replaced or its loader went: the cleaning stops after its slice.
    std::atomic<bool> dropped{false};
};

// A pass, on the main thread.
struct MessageLoader::Pass {
    Pass(const QString& html, unsigned attributes, std::chrono::milliseconds limit,
         std::chrono::milliseconds textLimit, BodyLoadedCallback loaded, BodyLoadFailedCallback failed)
        : html(html)
        , attributes(attributes)
        , limit(limit)
        , textLimit(textLimit)
        , loaded(std::move(loaded))
        , failed(std::move(failed)) {}
    ~Pass() {
        if (cleaning)
            cleaning->dropped = true;
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    QString html;
    unsigned attributes;
    std::chrono::milliseconds limit;
    std::chrono::milliseconds textLimit;
    BodyLoadedCallback loaded;
    BodyLoadFailedCallback failed;
    BodyCleanedSoFarCallback cleanedSoFar;
    // What the cleaning told so far, which the views handed to cleanedSoFar show.
    QByteArray headStyles;
    QByteArray body;
    // Where the cleaned body is kept, with the options it was cleaned with; none: it is not.
    std::shared_ptr<CleanedBodies> keepIn;
    unsigned loaderOptions = 0;
    std::shared_ptr<Cleaning> cleaning;
};

MessageLoader::MessageLoader(unsigned messageLoaderOptions)
    : options_(messageLoaderOptions)
    , queue_(fnd::DispatchQueue::createSerial(u"com.tovrin.vesquor.messagebody.cleaning"_s,
                                              fnd::DispatchQoS::UserInitiated)) {}

MessageLoader::~MessageLoader() = default;

SanitizerOptions MessageLoader::sanitizerOptions(unsigned messageLoaderOptions) {
    SanitizerOptions options;
    options.removeContentEditable = (messageLoaderOptions & MessageLoaderOptionRemoveContentEditable) != 0;
    return options;
}

void MessageLoader::startMessageLoadWithMessageItem(const MessageItemPtr& messageItem,
                                                    unsigned requiredDocumentAttributes,
                                                    BodyLoadedCallback bodyLoadedCallback,
                                                    BodyLoadFailedCallback bodyLoadFailedCallback) {
    const auto body = messageItem ? messageItem->itemBody() : nullptr;
    const bool mayKeep = copies_ && messageItem && CleanedBodies::mayKeep(*messageItem);
    startPass(body ? body->bodyAsHtml() : QString(), requiredDocumentAttributes,
              std::move(bodyLoadedCallback), std::move(bodyLoadFailedCallback), mayKeep ? copies_ : nullptr);
}

void MessageLoader::startBodyLoadWithHtml(const QString& html, unsigned requiredDocumentAttributes,
                                          BodyLoadedCallback bodyLoadedCallback,
                                          BodyLoadFailedCallback bodyLoadFailedCallback) {
    startPass(html, requiredDocumentAttributes, std::move(bodyLoadedCallback),
              std::move(bodyLoadFailedCallback), nullptr);
}

void MessageLoader::startPass(const QString& html, unsigned requiredDocumentAttributes,
                              BodyLoadedCallback bodyLoadedCallback,
                              BodyLoadFailedCallback bodyLoadFailedCallback,
                              std::shared_ptr<CleanedBodies> copies) {
    documentAttributes_ = requiredDocumentAttributes;
    // Replacing the pass drops the one running: its cleaning stops, and what it posted finds it gone.
    pass_ = std::make_shared<Pass>(html, requiredDocumentAttributes, timeLimit_, textTimeLimit_,
                                   std::move(bodyLoadedCallback), std::move(bodyLoadFailedCallback));
    const std::weak_ptr<Pass> weakPass = pass_;
    if (copies) {
        if (auto copy = copies->find(html, options_)) {
            TVN_LOG(TVNLOG_INFO, u"Showing a message body of %@ characters cleaned before"_s,
                    QString::number(html.size()));
            fnd::DispatchQueue::main()->async([weakPass, copy = std::move(*copy)] {
                if (const auto pass = weakPass.lock())
                    deliverCleaned(*pass, copy);
            });
            return;
        }
        pass_->keepIn = std::move(copies);
        pass_->loaderOptions = options_;
    }
    pass_->cleanedSoFar = cleanedSoFar_;
    pass_->cleaning =
        std::make_shared<Cleaning>(html, sanitizerOptions(options_), timeLimit_, bool(cleanedSoFar_));
    TVN_LOG(TVNLOG_INFO, u"Starting to clean a message body of %@ characters"_s,
            QString::number(html.size()));
    queue_->async([cleaning = pass_->cleaning, weakPass] { clean(cleaning, weakPass); });
}

void MessageLoader::clean(const std::shared_ptr<Cleaning>& cleaning, const std::weak_ptr<Pass>& weakPass) {
    Cleaning& c = *cleaning;
    bool done = false;
    while (!c.dropped && !c.deadline.hasExpired()) {
        const QDeadlineTimer sliceEnd(std::min<qint64>(kSliceLength.count(), c.deadline.remainingTime()));
        done = c.sanitizer.advance(sliceEnd);
        if (done)
            break;
        if (c.tells)
            tellSoFar(c, weakPass);
    }
    if (c.dropped)
        return;
    const auto main = fnd::DispatchQueue::main();
    if (!done) {
        main->async([weakPass] {
            const auto pass = weakPass.lock();
            if (!pass)
                return;
            TVN_LOG(TVNLOG_WARNING, u"Cleaning the message body took longer than %@ ms; showing its text"_s,
                    QString::number(pass->limit.count()));
            deliverTextFallback(weakPass, *pass, std::nullopt);
        });
        return;
    }
    if (const auto& error = c.sanitizer.error()) {
        main->async([weakPass, error = *error] {
            const auto pass = weakPass.lock();
            if (!pass)
                return;
            TVN_LOG(
                TVNLOG_ERROR,
                u"Cleaning the message body failed: error.domain=%@, error.code=%@, error.description=%@"_s,
                error.domain(), QString::number(error.code()), error.localizedDescription());
            deliverTextFallback(weakPass, *pass, error);
        });
        return;
    }
    main->async([weakPass, body = c.sanitizer.result()] {
        const auto pass = weakPass.lock();
        if (!pass)
            return;
        if (pass->keepIn)
            pass->keepIn->keep(pass->html, pass->loaderOptions, body);
        TVN_LOG(TVNLOG_INFO, u"innerHTML of message is now ready for rendering"_s);
        deliverCleaned(*pass, body);
    });
}

void MessageLoader::tellSoFar(Cleaning& c, const std::weak_ptr<Pass>& weakPass) {
    const auto cleaned = c.sanitizer.cleanedSoFar();
    if (!cleaned)
        return;
    // The head's sheets when they are new (once, unless a second head changed them), and the body's
    // bytes written since the last slice; the main thread puts them together again.
    std::optional<QByteArray> head;
    if (!c.headTold || cleaned->headStyles.size() != c.headBytesTold)
        head = cleaned->headStyles.toByteArray();
    c.headTold = true;
    c.headBytesTold = cleaned->headStyles.size();
    QByteArray more = cleaned->body.sliced(std::min(c.bodyBytesTold, cleaned->body.size())).toByteArray();
    c.bodyBytesTold = cleaned->body.size();
    fnd::DispatchQueue::main()->async(
        [weakPass, head = std::move(head), more = std::move(more), colour = cleaned->backgroundColor] {
            const auto pass = weakPass.lock();
            if (!pass || !pass->cleanedSoFar)
                return;
            if (head)
                pass->headStyles = *head;
            pass->body.append(more);
            pass->cleanedSoFar(CleanedSoFar{pass->headStyles, pass->body, colour});
        });
}

void MessageLoader::deliverCleaned(Pass& pass, const SanitizedBody& body) {
    // The pass ends here: its blocks are taken out so that nothing can call them again.
    const BodyLoadedCallback loaded = std::move(pass.loaded);
    pass.loaded = nullptr;
    pass.failed = nullptr;
    pass.cleanedSoFar = nullptr;
    DocumentAttributes found;
    if ((pass.attributes & DocumentAttributeBodyBackgroundColor) && !body.backgroundColor.isEmpty())
        found.insert(DocumentAttributeBodyBackgroundColor, body.backgroundColor);
    if ((pass.attributes & DocumentAttributeRemoteReferenceCount) && body.remoteReferences > 0)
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
    textQueue->async([weakPass, html = std::exchange(pass.html, QString()), limit = pass.textLimit,
                      error = std::move(error)] {
        if (weakPass.expired())
            return;
        const TextFallback text = HtmlSanitizer::textFallback(html, QDeadlineTimer(limit));
        if (text.cut)
            TVN_LOG(TVNLOG_WARNING, u"The text of the message body is cut after %@ characters"_s,
                    QString::number(text.html.size()));
        const bool tooLarge = error && error->code() == MessageBodyErrorTooLarge;
        fnd::DispatchQueue::main()->async(
            [weakPass, page = fallbackPage(text, tooLarge), error = std::move(error)] {
                const auto livePass = weakPass.lock();
                if (!livePass)
                    return;
                const BodyLoadedCallback loaded = std::move(livePass->loaded);
                const BodyLoadFailedCallback failed = std::move(livePass->failed);
                livePass->loaded = nullptr;
                livePass->failed = nullptr;
                if (!error) {
                    if (loaded)
                        loaded(page, std::nullopt);
                    return;
                }
                fnd::Error withFallback = *error;
                withFallback.userInfo().insert(kMessageLoaderFallbackHtmlKey, page);
                if (failed)
                    failed(withFallback);
            });
    });
}

} // namespace messagebody
