// The URL schemes the Chromium web view serves itself, each a QWebEngineUrlSchemeHandler installed
// on the view's profile (the schemes are registered by WebEngineView::prepareProcess, before the
// application object):
// - MemoryCachedProtocol ("vesquor-content:"): outside documents held in memory, each served once
//   and then forgotten; a second request for the same URL is not found. A document may be served
//   as it is written (StreamedDocument): the request gets what is there and the rest as it comes.
// - CIDProtocol ("cid:"): the parts of the message a page shows. Each outside document is served
//   from a host of its own; a part request is answered only from the part source registered for
//   the host of the page that asks, so a page never reaches another message's parts. An
//   application page (the editor quoting a message, "vesquor-page://<host>/...") gets parts only
//   when a source was registered for its host. Parts stream as they arrive.
//   Per page (one registration): each part is asked of the source once, by its content id as
//   decoded (contentIdOf: "cid:a%62c", "cid:abc" and "cid:%3Cabc%3E" are one part), and held once;
//   every request for it reads that one copy as it arrives (from the engine's thread: the copy is
//   guarded). What the page is served in all, every request counted, is at most
//   kMaxPartBytesPerPage: a request for a part whose known size no longer fits is refused before
//   anything of it is read, and answered with the part's placeholder (refusedPartPicture: the
//   picture file type's icon and a line that says why, where a broken picture showed without a
//   word); a part of unknown size that arrives past the bound ends there.
// - HtmlFileUrlProtocol ("vesquor-attachment://local/<path>"): HTML files of the attachment folder
//   (setAttachmentFolder), with the outside-content policy put before their text; files outside
//   that folder, and other types, are not found.
// Main thread only.
#pragma once

#include "platform/webengine/OutsideContent.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>
#include <memory>
#include <mutex>

namespace ui {

// Bytes written while requests read them (an outside document, a served message part): appended to
// on the main thread, read by the engine from its own thread (the bytes are guarded), ended by
// finish. Each request reads all of it from its start, through a reader of its own.
class StreamedDocument {
public:
    // Nothing is added after finish; each append tells the readers.
    void append(QByteArrayView bytes);
    void append(const QByteArray& bytes);
    void finish();
    bool isFinished() const;
    // All that was written so far.
    QByteArray written() const;
    // A request's reader, told of each append and of the end (main thread).
    void addReader(QIODevice* reader);
    // Whether a reader is still there.
    bool hasReaders();

private:
    friend class StreamedDocumentReader;
    // Appends `bytes`; `whole`, when given, holds just them (kept as it is when nothing came before).
    void write(QByteArrayView bytes, const QByteArray* whole);
    void tellReaders();
    mutable std::mutex mutex_;
    QByteArray data_;
    bool finished_ = false;
    // The readers of the requests under way (main thread).
    QList<QPointer<QIODevice>> readers_;
};

class MemoryCachedProtocol : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Stores `content` to be served once under `url`; an existing entry is replaced.
    static void setContent(const QString& url, const QByteArray& content);
    // Stores a document to be served once under `url` as it is written; an existing entry is
    // replaced.
    static void setStream(const QString& url, std::shared_ptr<StreamedDocument> document);
    static void removeContent(const QString& url);
    static bool hasContent(const QString& url);
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

class CIDProtocol : public QWebEngineUrlSchemeHandler {
public:
    // What one page may be served of its message's parts in all.
    static constexpr qint64 kMaxPartBytesPerPage = 64 * 1024 * 1024;
    // The picture a part past the bound is answered with (SVG, the size below); it runs nothing.
    static QByteArray refusedPartPicture();
    static constexpr int kRefusedPartPictureWidth = 240;
    static constexpr int kRefusedPartPictureHeight = 60;

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // The parts of the message shown by the page served from `documentHost` (an outside
    // document's or an application page's host).
    static void registerMessage(const QString& documentHost, std::weak_ptr<MessagePartSource> parts);
    static void unregisterMessage(const QString& documentHost);
    // The bytes the page served from `documentHost` was given of its parts so far (0 for a host
    // without registration).
    static qint64 servedBytes(const QString& documentHost);
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

class HtmlFileUrlProtocol : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    static void setAttachmentFolder(const QString& folder);
    static QString attachmentFolder();
    // The URL for a file in the attachment folder; nothing for other files or non-HTML files.
    static std::optional<QUrl> urlForFile(const QString& filePath);
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

} // namespace ui
