// One attachment of a parsed message with its decoded bytes, as RFC822Parser's extraction hands it
// out; the mail model turns it into a stored attachment.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Why an attachment is shown inside the HTML rather than as a file.
enum MimeInlineDispositionType : qint64 {
    MimeInlineDispositionNone = 0,        // not inline
    MimeInlineDispositionInline = 1,      // the disposition is "inline"
    MimeInlineDispositionByContentId = 2, // only because the part has a Content-ID
};

struct MimeAttachment {
    MimeAttachment() = default;
    MimeAttachment(QString guid, QString messageItemId, QString fileName, QString contentId, QString mimeType,
                   bool isInline, qint64 inlineDispositionType)
        : guid(std::move(guid))
        , messageItemId(std::move(messageItemId))
        , fileName(std::move(fileName))
        , contentId(std::move(contentId))
        , mimeType(std::move(mimeType))
        , isInline(isInline)
        , inlineDispositionType(inlineDispositionType) {}

    QString guid;          // not set by the parser
    QString messageItemId; // not set by the parser
    QString fileName;
    QString contentId; // without angle brackets
    QString mimeType;  // the part's media type as written
    bool isInline = false;
    qint64 inlineDispositionType = MimeInlineDispositionNone;
    QByteArray data; // the decoded bytes
};
