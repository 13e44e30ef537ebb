/*
 * Copies data from one contact into the gaps of another, reading `other` and writing only to
 * `receiver`. Text values go through mergeStringValue with an ordered list of candidate
 * attributes, so a value can end up in a different slot than the one it came from. Each write is
 * visible to the merges after it, so the order of the tables and calls decides which value gets
 * the last free slot. Postal addresses come last, one type at a time, under a similar rule applied
 * to whole addresses.
 */
#include "contacts/ContactMerge.h"

#include "contacts/ContactAddress.h"
#include "contacts/ManagedObjectContact.h"
#include "util/StringUtils.h"

using namespace Qt::StringLiterals;

namespace ContactMerge {

void mergeStringValue(ManagedObjectContact& receiver, const QString& value, const QStringList& attributes) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return;
    // The whole list is searched for a duplicate before anything is written. In a single pass, an
    // empty first slot would take a value that a later slot already holds.
    for (const QString& attribute : attributes) {
        if (StringUtils::isCaseInsensitiveEqualToString(receiver.stringField(attribute), trimmed))
            return;
    }
    for (const QString& attribute : attributes) {
        if (receiver.stringField(attribute).isEmpty()) {
            receiver.setStringField(attribute, trimmed);
            return;
        }
    }
}

void mergeAddressFromOtherContact(ManagedObjectContact& receiver, const ManagedObjectContact& other,
                                  int addressType) {
    // The incoming address tries its own type first and then the other two, so a home address can
    // settle in the business slot. An unknown type changes nothing.
    std::vector<int> order;
    switch (addressType) {
    case ContactAddressTypeHome:
        order = {ContactAddressTypeHome, ContactAddressTypeBusiness, ContactAddressTypeOther};
        break;
    case ContactAddressTypeBusiness:
        order = {ContactAddressTypeBusiness, ContactAddressTypeHome, ContactAddressTypeOther};
        break;
    case ContactAddressTypeOther:
        order = {ContactAddressTypeOther, ContactAddressTypeBusiness, ContactAddressTypeHome};
        break;
    default:
        return;
    }
    const StreetAddress incoming(other, addressType);
    // The receiver's three addresses are compared before a slot is chosen, because a match in a
    // less preferred slot must also stop the merge.
    for (int type : {ContactAddressTypeHome, ContactAddressTypeBusiness, ContactAddressTypeOther}) {
        if (incoming.looselyMatchesOtherAddress(StreetAddress(receiver, type)))
            return;
    }
    for (int type : order) {
        if (StreetAddress(receiver, type).canMergeOtherAddress(incoming)) {
            incoming.mergeIntoContact(receiver, type);
            return;
        }
    }
}

void mergeInformationFromOtherContact(ManagedObjectContact& receiver, const ManagedObjectContact& other) {
    const QString e1 = u"email1Address"_s, e2 = u"email2Address"_s, e3 = u"email3Address"_s;
    const QString i1 = u"iMAddress"_s, i2 = u"iMAddress2"_s, i3 = u"iMAddress3"_s;
    // These lists share the same six attributes, so a value spills into the other group once its
    // own group is full.
    const std::vector<std::pair<QString, QStringList>> addresses = {
        {e1, {e1, e2, e3, i1, i2, i3}}, {e2, {e2, e1, e3, i1, i2, i3}}, {e3, {e3, e1, e2, i1, i2, i3}},
        {i1, {i1, i2, i3, e3, e1, e2}}, {i2, {i2, i1, i3, e3, e1, e2}}, {i3, {i3, i2, i1, e3, e1, e2}},
    };
    for (const auto& [key, list] : addresses)
        mergeStringValue(receiver, other.stringField(key), list);

    const QString BP = u"businessPhoneNumber"_s, B2 = u"business2PhoneNumber"_s, CM = u"companyMainPhone"_s,
                  BF = u"businessFaxNumber"_s, CA = u"carPhoneNumber"_s, HP = u"homePhoneNumber"_s,
                  H2 = u"home2PhoneNumber"_s, HF = u"homeFaxNumber"_s, MO = u"mobilePhoneNumber"_s,
                  PG = u"pagerNumber"_s, RA = u"radioPhoneNumber"_s;
    // Example: the receiver has only BP "1", the other contact has BP "2" and B2 "3". "2" finds BP
    // taken and goes to B2; "3" then finds B2 and BP taken and lands in CM.
    const std::vector<std::pair<QString, QStringList>> phones = {
        {BP, {BP, B2, CM, BF, CA, HP, H2, HF, MO, PG, RA}},
        {B2, {B2, BP, CM, BF, CA, HP, H2, HF, MO, PG, RA}},
        {CM, {CM, B2, BP, BF, CA, HP, H2, HF, MO, PG, RA}},
        {BF, {BF, BP, B2, CM, CA, HP, H2, HF, MO, PG, RA}},
        {CA, {CA, BP, B2, BF, CM, HP, H2, HF, MO, PG, RA}},
        {HP, {HP, H2, HF, MO, BP, B2, CM, BF, CA, PG, RA}},
        {H2, {H2, HP, HF, MO, BP, B2, CM, BF, CA, PG, RA}},
        {HF, {HF, H2, HP, MO, BP, B2, CM, BF, CA, PG, RA}},
        {MO, {MO, HF, H2, HP, BP, B2, BF, CM, CA, PG, RA}},
        {PG, {PG, MO, HF, H2, HP, BP, B2, BF, CM, CA, RA}},
        {RA, {RA, PG, MO, HF, H2, HP, BP, B2, CM, BF, CA}},
    };
    for (const auto& [key, list] : phones)
        mergeStringValue(receiver, other.stringField(key), list);

    const auto single = [&](const QString& key) {
        mergeStringValue(receiver, other.stringField(key), {key});
    };
    single(u"assistantName"_s);
    single(u"assistantPhoneNumber"_s);
    single(u"jobTitle"_s);
    single(u"managerName"_s);
    // Both fields are tested before either is filled, so the pair comes from one contact. Testing
    // again after the first write would keep the second value out.
    if (receiver.companyName().isEmpty() && receiver.yomiCompanyName().isEmpty()) {
        single(u"companyName"_s);
        single(u"yomiCompanyName"_s);
    }
    single(u"department"_s);
    single(u"customerId"_s);
    single(u"spouse"_s);
    single(u"webPage"_s);
    if (receiver.thumbnail().isNull() && !other.thumbnail().isNull())
        receiver.setThumbnail(QByteArray(other.thumbnail()));
    if (!receiver.anniversary())
        receiver.setAnniversary(other.anniversary());
    if (!receiver.birthday())
        receiver.setBirthday(other.birthday());
    single(u"governmentId"_s);
    single(u"officeLocation"_s);
    // The type describes the text, so the two are copied together or not at all.
    if (!other.notes().isEmpty() && receiver.notes().isEmpty()) {
        receiver.setNotes(other.notes());
        receiver.setNotesType(other.notesType());
    }
    single(u"nickName"_s);
    mergeAddressFromOtherContact(receiver, other, ContactAddressTypeHome);
    mergeAddressFromOtherContact(receiver, other, ContactAddressTypeBusiness);
    mergeAddressFromOtherContact(receiver, other, ContactAddressTypeOther);
}

} // namespace ContactMerge
