// The round trip to the file-sharing application: a screen that wants links to files kept there
// sends a request URL ("tvn-qz://attachFiles?nonce=<nonce>"); the file-sharing application answers
// through this application's own scheme ("tvnmail://attachFiles?nonce=<nonce>&ombreldata=<data>", the
// data being the percent-encoded standard Base64 of a JSON document {"links": [{"displaynames":
// [...], "qzlink": "..."}]}); the waiting request hands the links to its screen, which inserts them
// into its text as HTML (OmbrelHelper).
//
// What an answer is trusted with: it is outside input from any local program that can open our
// scheme. Only the waiting request's nonce is accepted, and only a nonce match (or the request's
// time-out) ends the wait, so another program cannot cancel a request; the data must be strict
// Base64 of a JSON object; a link must be an https URL; names and links go into the HTML escaped.
// Main thread only.
#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Url.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {
class ViewController;
}

struct OmbrelLink {
    fnd::Url url;
    QStringList displayNamesOfFilesInLink;
};

class OmbrelManagerProtocol {
public:
    virtual ~OmbrelManagerProtocol() = default;
    // A non-empty list, in the order of the answer.
    virtual void didReceiveOmbrelLinks(const std::vector<OmbrelLink>& links) = 0;
};

class OmbrelManager : public std::enable_shared_from_this<OmbrelManager> {
public:
    // How long a request waits for its answer.
    static constexpr double kRequestTimeout = 600;

    explicit OmbrelManager(std::weak_ptr<OmbrelManagerProtocol> delegate);

    const QString& ombrelNonce() const { return nonce_; }
    fnd::Url requestUrl() const;
    // Opens the request URL; when it was opened this manager is the one waiting for an answer.
    bool flipToOmbrel();
    static bool isOldOmbrelAppVersionPresent();

    static std::shared_ptr<OmbrelManager> activeInstance();
    static void setActiveInstance(std::shared_ptr<OmbrelManager> manager);
    // The shell's route for an answer URL: to the waiting request; false when none waits.
    static bool invokeActiveInstanceForUrl(const fnd::Url& url);
    void invokeOmbrelDelegateForURL(const fnd::Url& url);

    // The answer's bytes: "ombreldata" percent-decoded once more, then strict Base64; nothing when
    // missing or not Base64.
    static std::optional<QByteArray>
    decodeURLWithQueryParameterDictionary(const QMap<QString, QString>& query);
    // The usable links of the document, in order (elements without names or without an https link
    // are left out).
    static std::vector<OmbrelLink> ombrelLinksFromJsonDictionary(const QJsonObject& document);

    // The entry point of a screen offering the action: the request, or the alert that the
    // file-sharing application is missing or too old, presented on `screen`.
    static void onAttachFromOmbrelAppSelectedWithDelegate(ui::ViewController& screen,
                                                          std::weak_ptr<OmbrelManagerProtocol> delegate);

private:
    QString nonce_;
    std::weak_ptr<OmbrelManagerProtocol> delegate_;
    fnd::Date requestedAt_;
};

namespace OmbrelHelper {
// One line per link: the link as anchor and text, a space, "[ names ]" joined by ", ", "<br>";
// everything escaped. Empty for no links.
QString htmlStringFromAttachmentLinksReturnedByOmbrelApp(const std::vector<OmbrelLink>& links);
// One block per link string: "<div dir="auto"><br><a href="link">link</a></div>", escaped.
QString htmlStringFromAttachmentLinks(const QStringList& links);
} // namespace OmbrelHelper
