#include "activesync/commands/SearchResponse.h"

#include "activesync/wbxml/Tags.h"

using namespace Qt::StringLiterals;

QString GalSearchResult::description() const {
    return u"FirstName=%1, LastName=%2, DisplayName=%3, Company=%4, Phone=%5, Office=%6, Title=%7, "
           u"Mobile=%8, home=%9"_s.arg(firstName, lastName, displayName, company, phone, office, title,
                                       mobilePhone, homePhone);
}

SearchResponse::SearchResponse(QByteArray data)
    : Parser(std::move(data)) {}

std::shared_ptr<SearchResult> SearchResponse::allocateResult() {
    return std::make_shared<SearchResult>();
}

void SearchResponse::parseProperties(SearchResult&) {
    skipTag();
}

void SearchResponse::parse() {
    expectRoot(astag::SearchSearch);
    while (nextTag(astag::SearchSearch) != kEnd) {
        switch (tag()) {
        case astag::SearchStatus:
            status_ = getIntValue();
            break;
        case astag::SearchResponse:
            readResponse();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void SearchResponse::readResponse() {
    while (nextTag(astag::SearchResponse) != kEnd) {
        if (tag() == astag::SearchStore)
            readStore();
        else
            skipTag();
    }
}

void SearchResponse::readStore() {
    while (nextTag(astag::SearchStore) != kEnd) {
        switch (tag()) {
        case astag::SearchRange:
            storeRange_ = getStringValue();
            break;
        case astag::SearchStatus:
            storeStatus_ = getIntValue();
            break;
        case astag::SearchTotal:
            storeTotal_ = getIntValue();
            break;
        case astag::SearchResult:
            readResult();
            break;
        default:
            skipTag();
            break;
        }
    }
}

void SearchResponse::readResult() {
    const std::shared_ptr<SearchResult> result = allocateResult();
    if (!result) {
        skipTag();
        return;
    }
    bool heldSomething = false;
    while (nextTag(astag::SearchResult) != kEnd) {
        switch (tag()) {
        case astag::SyncClass:
            result->searchResultClass = getStringValue();
            heldSomething = true;
            break;
        case astag::SyncCollectionId:
            result->collectionId = getStringValue();
            heldSomething = true;
            break;
        case astag::SearchLongId:
            result->longId = getStringValue();
            heldSomething = true;
            break;
        case astag::SearchProperties:
            parseProperties(*result);
            heldSomething = true;
            break;
        default:
            skipTag();
            break;
        }
    }
    if (heldSomething)
        storeResults_.append(result);
}

// GAL ---------------------------------------------------------------------------------------------

std::shared_ptr<SearchResult> GalResponse::allocateResult() {
    return std::make_shared<GalSearchResult>();
}

void GalResponse::parseProperties(SearchResult& result) {
    auto* entry = dynamic_cast<GalSearchResult*>(&result);
    if (!entry) {
        skipTag();
        return;
    }
    while (nextTag(astag::SearchProperties) != kEnd) {
        switch (tag()) {
        case astag::GalDisplayName:
            entry->displayName = getStringValue();
            break;
        case astag::GalPhone:
            entry->phone = getStringValue();
            break;
        case astag::GalOffice:
            entry->office = getStringValue();
            break;
        case astag::GalTitle:
            entry->title = getStringValue();
            break;
        case astag::GalCompany:
            entry->company = getStringValue();
            break;
        case astag::GalAlias:
            entry->alias = getStringValue();
            break;
        case astag::GalFirstName:
            entry->firstName = getStringValue();
            break;
        case astag::GalLastName:
            entry->lastName = getStringValue();
            break;
        case astag::GalHomePhone:
            entry->homePhone = getStringValue();
            break;
        case astag::GalMobilePhone:
            entry->mobilePhone = getStringValue();
            break;
        case astag::GalEmailAddress:
            entry->setEmailAdress(getStringValue());
            break;
        case astag::GalPicture: {
            auto picture = std::make_shared<GalPicture>();
            parsePicture(*picture);
            entry->galPicture = std::move(picture);
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

void GalResponse::parsePicture(GalPicture& picture) {
    while (nextTag(astag::GalPicture) != kEnd) {
        switch (tag()) {
        case astag::GalStatus:
            picture.status = getIntValue();
            break;
        case astag::GalData:
            picture.data = getDataValueFromBytes();
            break;
        case astag::RightsRightsManagementLicense: {
            auto licence = std::make_shared<RightsMgmtLic>(this);
            licence->parseElement(astag::RightsRightsManagementLicense);
            picture.rightsMgmtLic = std::move(licence);
            break;
        }
        default:
            skipTag();
            break;
        }
    }
}

// Mailbox -----------------------------------------------------------------------------------------

SearchMailResponse::SearchMailResponse(QByteArray data, double protocolVersion)
    : SearchResponse(std::move(data))
    , protocolVersion_(protocolVersion) {}

std::shared_ptr<SearchResult> SearchMailResponse::allocateResult() {
    return std::make_shared<SearchMailResult>();
}

void SearchMailResponse::parseProperties(SearchResult& result) {
    auto* hit = dynamic_cast<SearchMailResult*>(&result);
    if (!hit) {
        skipTag();
        return;
    }
    ItemContainer::dispatch(*this, astag::SearchProperties, *hit, false, protocolVersion_);
}

// Document library --------------------------------------------------------------------------------

std::shared_ptr<SearchResult> SearchDocResponse::allocateResult() {
    return std::make_shared<SearchDocResult>();
}

void SearchDocResponse::parseProperties(SearchResult& result) {
    auto* hit = dynamic_cast<SearchDocResult*>(&result);
    if (!hit) {
        skipTag();
        return;
    }
    while (nextTag(astag::SearchProperties) != kEnd) {
        if (Tags::pageOf(tag()) != 19) {
            skipTag();
            continue;
        }
        if (!hit->docLib)
            hit->docLib = std::make_shared<DocLibParser>(this);
        hit->docLib->parseElement(tag());
    }
}
