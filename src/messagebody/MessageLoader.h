// One pass of a message body through the cleaner before a page shows it or an editor quotes it:
// the body's HTML comes back cleaned (HtmlSanitizer.h: nothing that runs, remote addresses kept
// for the page to decide on) with the document attributes the caller asked for.
//
// The pass needs no web view: the body is parsed with scripts and network off by construction
// (libxml2), and the attributes are read from that parsed document. It works in slices on the main
// queue, so the caller's loop keeps turning, and it never keeps a caller waiting: after the time
// limit (kDefaultTimeLimit unless set) it stops and delivers the body's text instead (escaped,
// with line breaks) through the loaded block, without attributes. A body that cannot be cleaned
// at all (too large, unreadable) ends in the failed block with an error whose user info holds that
// same text under kMessageLoaderFallbackHtmlKey, so no caller has reason to show the raw body.
// The text is made off the main thread (HtmlSanitizer::textFallback, bounded by kMaxFallbackLength
// and the text time limit, kFallbackTimeLimit unless set) and handed back to the main queue; when it is cut,
// or the body was too large to clean, a notice paragraph (class "BodyNotice") comes before it and says so.
//
// Each pass calls exactly one of its blocks, once, on the main thread, on a later turn of the main
// loop than its start. A new pass replaces the one running (whose blocks are then never called,
// even when its text is being made); a loader destroyed during a pass calls nothing. Main thread
// only.
#pragma once

#include "mail/MessageItem.h"
#include "messagebody/HtmlSanitizer.h"
#include "platform/foundation/Error.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace messagebody {

inline const QString kMessageLoaderFallbackHtmlKey = QStringLiteral("MessageLoaderFallbackHTML");

class MessageLoader {
public:
    // Options of the loader (a bit set).
    enum Option : unsigned {
        // Editability ("contenteditable") is removed from the body.
        MessageLoaderOptionRemoveContentEditable = 1,
    };
    // Attributes a pass can read (a bit set, also the keys of the attribute dictionary).
    enum DocumentAttribute : unsigned {
        // The body's background colour as CSS text (HtmlSanitizer.h says how it is read).
        DocumentAttributeBodyBackgroundColor = 1,
        // How many references of the body name something on the network, in decimal (only when
        // there is at least one): what the page fetches only with the user's consent.
        DocumentAttributeRemoteReferenceCount = 2,
    };
    using DocumentAttributes = QMap<quint64, QString>;
    // The cleaned inner HTML of the body, and the attributes read: nullopt when none was asked
    // for or none was found.
    using BodyLoadedCallback =
        std::function<void(const QString& innerHtml, const std::optional<DocumentAttributes>& attributes)>;
    using BodyLoadFailedCallback = std::function<void(const fnd::Error& error)>;
    // What a pass has cleaned so far, after each of its slices that did not end it
    // (HtmlSanitizer::cleanedSoFar: the views hold until the pass's next slice).
    using BodyCleanedSoFarCallback = std::function<void(const CleanedSoFar& cleaned)>;

    static constexpr std::chrono::milliseconds kDefaultTimeLimit{3000};

    explicit MessageLoader(unsigned messageLoaderOptions = 0);
    ~MessageLoader();
    MessageLoader(const MessageLoader&) = delete;
    MessageLoader& operator=(const MessageLoader&) = delete;

    unsigned messageLoaderOptions() const { return options_; }
    // The attributes of the current (or last) pass.
    unsigned documentAttributes() const { return documentAttributes_; }
    // The limit of the passes started from now on.
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    // The limit of the text made in place of a cleaned body, for the passes started from now on
    // (HtmlSanitizer::kFallbackTimeLimit unless set).
    void setTextTimeLimit(std::chrono::milliseconds limit) { textTimeLimit_ = limit; }
    // Called, for the passes started from now on, on the main thread after each slice that did not
    // end its pass, once the body has started (never after the pass's own blocks, and not for a
    // pass replaced); none: nothing is told before the end.
    void setCleanedSoFarCallback(BodyCleanedSoFarCallback callback) { cleanedSoFar_ = std::move(callback); }

    // Starts a pass over the HTML of the message's body (`BodyItem::bodyAsHtml`; an absent body
    // or message is the empty string).
    void startMessageLoadWithMessageItem(const MessageItemPtr& messageItem,
                                         unsigned requiredDocumentAttributes,
                                         BodyLoadedCallback bodyLoadedCallback,
                                         BodyLoadFailedCallback bodyLoadFailedCallback);
    // The same over an HTML text.
    void startBodyLoadWithHtml(const QString& html, unsigned requiredDocumentAttributes,
                               BodyLoadedCallback bodyLoadedCallback,
                               BodyLoadFailedCallback bodyLoadFailedCallback);

private:
    struct Pass;
    static void runSlice(const std::weak_ptr<Pass>& weakPass);
    static void deliverTextFallback(const std::weak_ptr<Pass>& weakPass, Pass& pass,
                                    std::optional<fnd::Error> error);

    unsigned options_ = 0;
    unsigned documentAttributes_ = 0;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
    std::chrono::milliseconds textTimeLimit_ = HtmlSanitizer::kFallbackTimeLimit;
    BodyCleanedSoFarCallback cleanedSoFar_;
    std::shared_ptr<Pass> pass_;
};

} // namespace messagebody
