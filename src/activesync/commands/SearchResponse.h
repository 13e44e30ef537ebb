// The replies of the Search command: the common frame (status, store status, range, total and the
// results in reply order) read by SearchResponse, and one subclass per store that creates its own
// result class and reads the Properties element of one result:
//   GalResponse         the global address list: GalSearchResult, with an optional GalPicture;
//   SearchMailResponse  the mailbox: SearchMailResult, its properties handed to the per-page parsers
//                       as the session's version reads them;
//   SearchDocResponse   a document library: SearchDocResult with its DocLibParser.
//
// Within each container the listed elements are read and every other element is skipped whole. A
// Result is kept only when it held a Class, CollectionId, LongId or Properties element; several
// Store elements add to one list, a later range, status or total replacing the earlier one.
// Malformed or cut-off replies end in ParserException.
#pragma once

#include "activesync/elements/ItemContainer.h"
#include "activesync/elements/RightsMgmtParser.h"
#include "activesync/wbxml/Parser.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

// What every search result carries.
class SearchResult {
public:
    virtual ~SearchResult() = default;

    // The item class named by the server.
    QString searchResultClass;
    // The long id for fetching the item.
    QString longId;
    // The folder.
    QString collectionId;
};

// The picture of a directory entry. `data` is null when the reply carries no Data.
class GalPicture {
public:
    qint64 status = 0;
    QByteArray data;
    std::shared_ptr<RightsMgmtLic> rightsMgmtLic;
};

// One directory entry.
class GalSearchResult : public SearchResult {
public:
    void setEmailAdress(const QString& address) { emailAddress = address; }
    // "FirstName=..., LastName=..., DisplayName=..., Company=..., Phone=..., Office=..., Title=...,
    // Mobile=..., home=..."
    QString description() const;

    QString displayName;
    QString emailAddress;
    QString phone;
    QString office;
    QString title;
    QString company;
    QString alias;
    QString firstName;
    QString lastName;
    QString homePhone;
    QString mobilePhone;
    // None when the entry has no Picture element.
    std::shared_ptr<GalPicture> galPicture;
};

// One mailbox hit: one parser per code page met in its properties, each none until used.
// Contacts and contacts2 elements are skipped until their parsers exist; `docLib` stays none.
class SearchMailResult : public SearchResult, public ItemParsers {};

// One document-library hit.
class SearchDocResult : public SearchResult {
public:
    std::shared_ptr<DocLibParser> docLib;
};

class SearchResponse : public Parser {
public:
    explicit SearchResponse(QByteArray data);

    // Throws ParserException for a root other than Search and for malformed input.
    void parse() override;

    qint64 status() const { return status_; }
    qint64 storeStatus() const { return storeStatus_; }
    // Null when the reply has no Range.
    const QString& storeRange() const { return storeRange_; }
    qint64 storeTotal() const { return storeTotal_; }
    const QList<std::shared_ptr<SearchResult>>& storeResults() const { return storeResults_; }

protected:
    // A new, empty result; a null result leaves that Result element out.
    virtual std::shared_ptr<SearchResult> allocateResult();
    // Reads one Properties element (its start tag just read) into `result`; the base skips it.
    virtual void parseProperties(SearchResult& result);

private:
    void readResponse();
    void readStore();
    void readResult();

    qint64 status_ = 0;
    qint64 storeStatus_ = 0;
    QString storeRange_;
    qint64 storeTotal_ = 0;
    QList<std::shared_ptr<SearchResult>> storeResults_;
};

class GalResponse : public SearchResponse {
public:
    using SearchResponse::SearchResponse;

    // Reads one Picture element (its start tag just read) into `picture`.
    void parsePicture(GalPicture& picture);

protected:
    std::shared_ptr<SearchResult> allocateResult() override;
    void parseProperties(SearchResult& result) override;
};

class SearchMailResponse : public SearchResponse {
public:
    // `protocolVersion`: the version of the session that sent the search (0: not given, read as 12.0
    // and later); at 2.5 a hit's body and attachments come on the Email page and are read into its
    // AirSyncBase parser (ItemContainer::dispatch), as a Sync reply's are.
    explicit SearchMailResponse(QByteArray data, double protocolVersion = 0);

protected:
    std::shared_ptr<SearchResult> allocateResult() override;
    void parseProperties(SearchResult& result) override;

private:
    double protocolVersion_ = 0;
};

// No command asks for a document-library search yet; this reader stands ready for one.
class SearchDocResponse : public SearchResponse {
public:
    using SearchResponse::SearchResponse;

protected:
    std::shared_ptr<SearchResult> allocateResult() override;
    void parseProperties(SearchResult& result) override;
};
