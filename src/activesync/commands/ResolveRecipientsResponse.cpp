#include "activesync/commands/ResolveRecipientsResponse.h"

#include "activesync/wbxml/Tags.h"

ResolveRecipientsResponse::ResolveRecipientsResponse(QByteArray data)
    : Parser(std::move(data)) {}

void ResolveRecipientsResponse::parse() {
    expectRoot(astag::ResolveRecipientsResolveRecipients);
    while (nextTag(astag::ResolveRecipientsResolveRecipients) != kEnd) {
        switch (tag()) {
        case astag::ResolveRecipientsStatus:
            status_ = getIntValue();
            break;
        case astag::ResolveRecipientsResponse: {
            auto element = std::make_shared<ResolveRecipientsResponseElement>();
            parseRecipientResponse(*element);
            responses_.append(std::move(element));
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void ResolveRecipientsResponse::parseRecipientResponse(ResolveRecipientsResponseElement& element) {
    while (nextTag(astag::ResolveRecipientsResponse) != kEnd) {
        switch (tag()) {
        case astag::ResolveRecipientsStatus:
            element.status = getIntValue();
            break;
        case astag::ResolveRecipientsTo:
            element.to = getStringValue();
            break;
        case astag::ResolveRecipientsRecipientCount:
            element.recipientCount = getIntValue();
            break;
        case astag::ResolveRecipientsRecipient: {
            auto recipient = std::make_shared<Recipient>();
            parseRecipient(*recipient);
            element.addRecipient(std::move(recipient));
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void ResolveRecipientsResponse::parseRecipient(Recipient& recipient) {
    while (nextTag(astag::ResolveRecipientsRecipient) != kEnd) {
        switch (tag()) {
        case astag::ResolveRecipientsType:
            recipient.type = getIntValue();
            break;
        case astag::ResolveRecipientsDisplayName:
            recipient.displayName = getStringValue();
            break;
        case astag::ResolveRecipientsEmailAddress:
            recipient.emailAddress = getStringValue();
            break;
        case astag::ResolveRecipientsCertificates: {
            auto certificates = std::make_shared<RecipientCertificates>();
            parseRecipientCertificates(*certificates);
            recipient.certificates = std::move(certificates);
            break;
        }
        case astag::ResolveRecipientsAvailability: {
            auto availability = std::make_shared<RecipientAvailability>();
            parseRecipientAvailability(*availability);
            recipient.availability = std::move(availability);
            break;
        }
        case astag::ResolveRecipientsPicture: {
            auto picture = std::make_shared<RecipientPicture>();
            parseRecipientPicture(*picture);
            recipient.picture = std::move(picture);
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void ResolveRecipientsResponse::parseRecipientCertificates(RecipientCertificates& certificates) {
    while (nextTag(astag::ResolveRecipientsCertificates) != kEnd) {
        switch (tag()) {
        case astag::ResolveRecipientsStatus:
            certificates.status = getIntValue();
            break;
        case astag::ResolveRecipientsCertificateCount:
            certificates.certificateCount = getIntValue();
            break;
        case astag::ResolveRecipientsRecipientCount:
            certificates.recipientCount = getIntValue();
            break;
        case astag::ResolveRecipientsCertificate:
            certificates.certificates.append(getDataValueFromBase64String());
            break;
        case astag::ResolveRecipientsMiniCertificate:
            certificates.miniCertificates.append(getBase64TextValue());
            break;
        default:
            skipTag();
            break;
        }
    }
}

void ResolveRecipientsResponse::parseRecipientAvailability(RecipientAvailability& availability) {
    while (nextTag(astag::ResolveRecipientsAvailability) != kEnd) {
        switch (tag()) {
        case astag::ResolveRecipientsStatus:
            availability.status = getIntValue();
            break;
        case astag::ResolveRecipientsMergedFreeBusy:
            availability.mergedFreeBusy = getStringValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void ResolveRecipientsResponse::parseRecipientPicture(RecipientPicture& picture) {
    while (nextTag(astag::ResolveRecipientsPicture) != kEnd) {
        switch (tag()) {
        case astag::ResolveRecipientsStatus:
            picture.status = getIntValue();
            break;
        case astag::ResolveRecipientsData:
            picture.data = getBase64TextValue();
            break;
        default:
            skipTag();
            break;
        }
    }
}
