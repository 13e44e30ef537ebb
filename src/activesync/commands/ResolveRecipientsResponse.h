// The reply of the ResolveRecipients command: one ResolveRecipientsResponseElement per queried
// recipient, each with the directory or contact entries it resolved to and, per entry, the S/MIME
// certificates, the merged free/busy string and the picture the server sent.
//
// Within each container the listed elements are read and every other element is skipped whole. A
// repeated Certificates, Availability or Picture block inside one Recipient replaces the earlier
// record. Malformed or cut-off replies end in ParserException.
#pragma once

#include "activesync/wbxml/Parser.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

class RecipientCertificates {
public:
    qint64 status = 0;
    qint64 certificateCount = 0;
    qint64 recipientCount = 0;
    // Each Certificate decoded from Base64 (an empty element gives an empty value; text that is not
    // Base64 gives a null one).
    QList<QByteArray> certificates;
    // Each MiniCertificate as its Base64 text (sent as opaque bytes: the Base64 text of those).
    QList<QString> miniCertificates;
};

class RecipientAvailability {
public:
    qint64 status = 0;
    // One digit per time slot of the requested range, as the server sent it.
    QString mergedFreeBusy;
};

class RecipientPicture {
public:
    qint64 status = 0;
    // The picture's Base64 text (sent as opaque bytes: the Base64 text of those).
    QString data;
};

// One resolved entry; each record is none when its block was absent.
class Recipient {
public:
    // 1 a GAL entry, 2 a contact.
    qint64 type = 0;
    QString displayName;
    QString emailAddress;
    std::shared_ptr<RecipientAvailability> availability;
    std::shared_ptr<RecipientCertificates> certificates;
    std::shared_ptr<RecipientPicture> picture;
};

// One queried recipient.
class ResolveRecipientsResponseElement {
public:
    qint64 status = 0;
    // The queried address as the server echoes it.
    QString to;
    // How many entries the server resolved it to.
    qint64 recipientCount = 0;
    const QList<std::shared_ptr<Recipient>>& recipients() const { return recipients_; }
    void addRecipient(std::shared_ptr<Recipient> recipient) { recipients_.append(std::move(recipient)); }

private:
    QList<std::shared_ptr<Recipient>> recipients_;
};

class ResolveRecipientsResponse : public Parser {
public:
    explicit ResolveRecipientsResponse(QByteArray data);

    // Throws ParserException for a root other than ResolveRecipients and for malformed input.
    void parse() override;

    qint64 status() const { return status_; }
    const QList<std::shared_ptr<ResolveRecipientsResponseElement>>& responses() const { return responses_; }

    // Each reads one container, its start tag just read, into the record given.
    void parseRecipientResponse(ResolveRecipientsResponseElement& element);
    void parseRecipient(Recipient& recipient);
    void parseRecipientCertificates(RecipientCertificates& certificates);
    void parseRecipientAvailability(RecipientAvailability& availability);
    void parseRecipientPicture(RecipientPicture& picture);

private:
    qint64 status_ = 0;
    QList<std::shared_ptr<ResolveRecipientsResponseElement>> responses_;
};
