#include "messagebody/MessageLoader.h"

#include "logging/TvnLog.h"
#include "mail/BodyItem.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Dispatch.h"

#include <QtCore/QDeadlineTimer>

using namespace Qt::StringLiterals;

namespace messagebody {

namespace {

// The longest stretch of one slice: the main loop turns at least this often during a pass.
constexpr std::chrono::milliseconds kSliceLength{8};

} // namespace

struct MessageLoader::Pass {
    Pass(const QString& html, SanitizerOptions options, unsigned attributes, std::chrono::milliseconds limit,
         BodyLoadedCallback loaded, BodyLoadFailedCallback failed)
        : html(html)
        , sanitizer(html, options)
        , attributes(attributes)
        , deadline(limit)
        , limit(limit)
        , loaded(std::move(loaded))
        , failed(std::move(failed)) {}

    QString html;
    HtmlSanitizer sanitizer;
    unsigned attributes;
    QDeadlineTimer deadline;
    std::chrono::milliseconds limit;
    BodyLoadedCallback loaded;
    BodyLoadFailedCallback failed;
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
    pass_ = std::make_shared<Pass>(html, options, requiredDocumentAttributes, timeLimit_,
                                   std::move(bodyLoadedCallback), std::move(bodyLoadFailedCallback));
    TVN_LOG(TVNLOG_INFO, u"Starting to clean a message body of %@ characters"_s,
            QString::number(html.size()));
    fnd::DispatchQueue::main()->async([weak = std::weak_ptr<Pass>(pass_)] { runSlice(weak); });
}

void MessageLoader::runSlice(const std::weak_ptr<Pass>& weakPass) {
    const auto pass = weakPass.lock();
    if (!pass)
        return;
    bool done = false;
    if (!pass->deadline.hasExpired()) {
        const QDeadlineTimer sliceEnd(std::min<qint64>(kSliceLength.count(), pass->deadline.remainingTime()));
        done = pass->sanitizer.advance(sliceEnd);
    }
    if (!done && !pass->deadline.hasExpired()) {
        fnd::DispatchQueue::main()->async([weakPass] { runSlice(weakPass); });
        return;
    }
    // The pass ends here: its blocks are taken out so that nothing can call them again.
    const BodyLoadedCallback loaded = std::move(pass->loaded);
    const BodyLoadFailedCallback failed = std::move(pass->failed);
    pass->loaded = nullptr;
    pass->failed = nullptr;
    if (!done) {
        TVN_LOG(TVNLOG_WARNING, u"Cleaning the message body took longer than %@ ms; showing its text"_s,
                QString::number(pass->limit.count()));
        if (loaded)
            loaded(HtmlSanitizer::plainTextFallback(pass->html), std::nullopt);
        return;
    }
    if (const auto& error = pass->sanitizer.error()) {
        TVN_LOG(TVNLOG_ERROR,
                u"Cleaning the message body failed: error.domain=%@, error.code=%@, error.description=%@"_s,
                error->domain(), QString::number(error->code()), error->localizedDescription());
        fnd::Error withFallback = *error;
        withFallback.userInfo().insert(kMessageLoaderFallbackHtmlKey,
                                       HtmlSanitizer::plainTextFallback(pass->html));
        if (failed)
            failed(withFallback);
        return;
    }
    TVN_LOG(TVNLOG_INFO, u"innerHTML of message is now ready for rendering"_s);
    const SanitizedBody body = pass->sanitizer.result();
    DocumentAttributes found;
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

} // namespace messagebody
