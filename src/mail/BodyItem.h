// A message body (entity "BodyItem"): the text in the AirSyncBase body type (1 plain text, 2 HTML,
// 4 MIME), the MIME text of a MIME body, the server's preview, and whether only part was downloaded.
#pragma once

#include "store/_BodyItem.h"

class AirSyncBodyParser;

class BodyItem : public _BodyItem {
public:
    using _BodyItem::_BodyItem;
    using BodyPtr = std::shared_ptr<BodyItem>;

    // New bodies in the context: HTML (type 2) or plain text (type 1) holding the content.
    static BodyPtr createFromHtml(const QString& html, const store::ManagedObjectContextPtr& context);
    static BodyPtr createFromText(const QString& text, const store::ManagedObjectContextPtr& context);
    // A new body filled from a synced or fetched Body element.
    static BodyPtr createFromActiveSyncBody(const AirSyncBodyParser& body,
                                            const store::ManagedObjectContextPtr& context);

    void setBodyAsHtmlWithContent(const QString& html);
    void setBodyAsTextWithContent(const QString& text);
    // Copies body, body type and MIME body.
    void setBodyFromBodyItem(const BodyItem& other);
    // A copy of the body in another context.
    BodyPtr copyInContext(const store::ManagedObjectContextPtr& context) const;

    // The server's preview when there is one, else the first characters of the body's text (HTML
    // markup removed, white space collapsed).
    QString preview() const override;
    // The preview made of a text: white space simplified, at most kPreviewLength characters (one
    // fewer where the cut would split a surrogate pair).
    static QString previewOfText(QStringView text);
    // HTML and MIME bodies as stored; any other body escaped for HTML, line feeds as "<br>" and links
    // made clickable, in the plain-text HTML page.
    QString bodyAsHtml() const;
    // bodyAsHtml of a body of that text and type (for work off the thread of the body's context).
    static QString htmlForBody(const QString& body, qint32 bodyType);
    // The body as plain text (HTML markup removed and entities decoded).
    QString bodyAsText() const;

    // HTML as plain text: scripts, styles and the head dropped, line breaks for break and block ends,
    // the other tags removed and character entities decoded.
    static QString textFromHtml(const QString& html);

    static constexpr qsizetype kPreviewLength = 255;
};

using BodyItemPtr = std::shared_ptr<BodyItem>;
