/*
 * Fills a contact's fields one element at a time: the caller reads a start tag and passes it in,
 * and a switch on that tag reads the value through the inherited reader into the matching field.
 * Each branch has to consume its element, through a value getter, readList or skipTag, because
 * reading resumes wherever the call leaves off. The two parsers handle separate sets of tags and
 * share no fields, so an item that carries both pages needs one object of each. A field whose
 * element never comes keeps its default, a null string or nil.
 */
#include "activesync/elements/ContactsParser.h"

#include "activesync/elements/ElementParserSupport.h"
#include "activesync/wbxml/Tags.h"

// Works on one element per call and does not loop, so the order in which the server sends the
// elements does not matter. If a getter throws, the fields set by earlier calls stay as they are.
void ContactsParser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::ContactsAnniversary:
        // The result is stored even when it is nil, so an unreadable date clears one read earlier,
        // and nil afterwards can mean either absent or unreadable.
        anniversary = getDateValue();
        break;
    case astag::ContactsAssistantName:
        assistantName = getStringValue();
        break;
    case astag::ContactsAssistantTelephoneNumber:
        assistantPhoneNumber = getStringValue();
        break;
    case astag::ContactsBirthday:
        birthday = getDateValue();
        break;
    case astag::ContactsBusiness2PhoneNumber:
        business2PhoneNumber = getStringValue();
        break;
    case astag::ContactsBusinessCity:
        businessAddressCity = getStringValue();
        break;
    case astag::ContactsBusinessCountry:
        businessAddressCountry = getStringValue();
        break;
    case astag::ContactsBusinessPostalCode:
        businessAddressPostalCode = getStringValue();
        break;
    case astag::ContactsBusinessState:
        businessAddressState = getStringValue();
        break;
    case astag::ContactsBusinessStreet:
        businessAddressStreet = getStringValue();
        break;
    case astag::ContactsBusinessFaxNumber:
        businessFaxNumber = getStringValue();
        break;
    case astag::ContactsBusinessPhoneNumber:
        businessPhoneNumber = getStringValue();
        break;
    case astag::ContactsCarPhoneNumber:
        carPhoneNumber = getStringValue();
        break;
    case astag::ContactsCompanyName:
        companyName = getStringValue();
        break;
    case astag::ContactsDepartment:
        department = getStringValue();
        break;
    case astag::ContactsEmail1Address:
        email1Address = getStringValueWithNewlinesRemoved();
        break;
    case astag::ContactsEmail2Address:
        email2Address = getStringValueWithNewlinesRemoved();
        break;
    case astag::ContactsEmail3Address:
        email3Address = getStringValueWithNewlinesRemoved();
        break;
    case astag::ContactsFileAs:
        fileAs = getStringValue();
        break;
    // The newline is dropped without a space in its place: "Mary", a newline and "Ann" become
    // "MaryAnn".
    case astag::ContactsFirstName:
        firstName = getStringValueWithNewlinesRemoved();
        break;
    case astag::ContactsHome2PhoneNumber:
        home2PhoneNumber = getStringValue();
        break;
    case astag::ContactsHomeCity:
        homeAddressCity = getStringValue();
        break;
    case astag::ContactsHomeCountry:
        homeAddressCountry = getStringValue();
        break;
    case astag::ContactsHomePostalCode:
        homeAddressPostalCode = getStringValue();
        break;
    case astag::ContactsHomeState:
        homeAddressState = getStringValue();
        break;
    case astag::ContactsHomeStreet:
        homeAddressStreet = getStringValue();
        break;
    case astag::ContactsHomeFaxNumber:
        homeFaxNumber = getStringValue();
        break;
    case astag::ContactsHomePhoneNumber:
        homePhoneNumber = getStringValue();
        break;
    case astag::ContactsJobTitle:
        jobTitle = getStringValue();
        break;
    case astag::ContactsLastName:
        lastName = getStringValueWithNewlinesRemoved();
        break;
    case astag::ContactsMiddleName:
        middleName = getStringValueWithNewlinesRemoved();
        break;
    case astag::ContactsMobilePhoneNumber:
        mobilePhoneNumber = getStringValue();
        break;
    case astag::ContactsOfficeLocation:
        officeLocation = getStringValue();
        break;
    case astag::ContactsOtherCity:
        otherAddressCity = getStringValue();
        break;
    case astag::ContactsOtherCountry:
        otherAddressCountry = getStringValue();
        break;
    case astag::ContactsOtherPostalCode:
        otherAddressPostalCode = getStringValue();
        break;
    case astag::ContactsOtherState:
        otherAddressState = getStringValue();
        break;
    case astag::ContactsOtherStreet:
        otherAddressStreet = getStringValue();
        break;
    case astag::ContactsPagerNumber:
        pagerNumber = getStringValue();
        break;
    case astag::ContactsRadioPhoneNumber:
        radioPhoneNumber = getStringValue();
        break;
    case astag::ContactsSpouse:
        spouse = getStringValue();
        break;
    case astag::ContactsSuffix:
        suffix = getStringValue();
        break;
    case astag::ContactsTitle:
        title = getStringValue();
        break;
    case astag::ContactsWebPage:
        webPage = getStringValue();
        break;
    case astag::ContactsYomiCompanyName:
        yomiCompanyName = getStringValue();
        break;
    // Read with the plain getter, unlike the first and last names above, so a newline inside the
    // value is kept.
    case astag::ContactsYomiFirstName:
        yomiFirstName = getStringValue();
        break;
    case astag::ContactsYomiLastName:
        yomiLastName = getStringValue();
        break;
    // Holds the decoded bytes; the base64 text itself is not kept.
    case astag::ContactsPicture:
        picture = getDataValueFromBase64String();
        break;
    case astag::ContactsAlias:
        alias = getStringValue();
        break;
    // Being optional, a rank of 0 stays distinct from an absent one.
    case astag::ContactsWeightedRank:
        weightedRank = getNumberValue();
        break;
    // The callback handles one Category child and has to consume its value. The list is not
    // cleared first: a container with "A" and "B" followed by one with "C" leaves "A", "B", "C".
    case astag::ContactsCategories:
        ElementParserSupport::readList(*this, tag, astag::ContactsCategory, [this] {
            // Opaque or non-UTF-8 content has no text to keep.
            const QString category = getStringValue();
            // Tests for null, not for empty: a non-null empty string would still be appended.
            // Duplicates are kept too.
            if (!category.isNull())
                categories.append(category);
        });
        break;
    // Same scheme as Categories, with its own list; the children are plain strings, so no
    // sub-parser is created.
    case astag::ContactsChildren:
        ElementParserSupport::readList(*this, tag, astag::ContactsChild, [this] {
            const QString child = getStringValue();
            if (!child.isNull())
                children.append(child);
        });
        break;
    // Skipping consumes the unknown element with its content; without it, its children would be
    // taken for elements of the contact.
    default:
        skipTag();
        break;
    }
}

// Follows the same one-element contract, but each field here is a single string, so a repeated
// element overwrites and nothing accumulates.
void Contacts2Parser::parseElement(qint64 tag) {
    switch (tag) {
    case astag::Contacts2CustomerId:
        customerId = getStringValue();
        break;
    case astag::Contacts2GovernmentId:
        governmentId = getStringValue();
        break;
    case astag::Contacts2IMAddress:
        iMAddress = getStringValue();
        break;
    case astag::Contacts2IMAddress2:
        iMAddress2 = getStringValue();
        break;
    case astag::Contacts2IMAddress3:
        iMAddress3 = getStringValue();
        break;
    case astag::Contacts2ManagerName:
        managerName = getStringValue();
        break;
    case astag::Contacts2CompanyMainPhone:
        companyMainPhone = getStringValue();
        break;
    case astag::Contacts2AccountName:
        accountName = getStringValue();
        break;
    case astag::Contacts2NickName:
        nickName = getStringValue();
        break;
    case astag::Contacts2MMS:
        mMS = getStringValue();
        break;
    // Tags of the Contacts page end up here as well, so the caller has to choose the parser by
    // page before calling.
    default:
        skipTag();
        break;
    }
}
