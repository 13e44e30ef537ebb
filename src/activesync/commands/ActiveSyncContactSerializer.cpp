#include "activesync/commands/ActiveSyncContactSerializer.h"

#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

namespace ActiveSyncContactSerializer {

namespace {
void writeContactString(Serializer& serializer, const QString& value, qint64 tag) {
    if (!value.isEmpty())
        serializer.serializeStringWithTag(value, tag);
}
} // namespace

void serializeApplicationDataElements(const ActiveSyncContact& contact, Serializer& serializer) {
    if (contact.anniversary)
        serializer.serializeDateWithTag(contact.anniversary, astag::ContactsAnniversary);
    writeContactString(serializer, contact.assistantName, astag::ContactsAssistantName);
    writeContactString(serializer, contact.assistantPhoneNumber, astag::ContactsAssistantTelephoneNumber);
    if (contact.birthday)
        serializer.serializeDateWithTag(contact.birthday, astag::ContactsBirthday);
    writeContactString(serializer, contact.business2PhoneNumber, astag::ContactsBusiness2PhoneNumber);
    writeContactString(serializer, contact.businessAddressCity, astag::ContactsBusinessCity);
    writeContactString(serializer, contact.businessPhoneNumber, astag::ContactsBusinessPhoneNumber);
    writeContactString(serializer, contact.webPage, astag::ContactsWebPage);
    writeContactString(serializer, contact.businessAddressCountry, astag::ContactsBusinessCountry);
    writeContactString(serializer, contact.department, astag::ContactsDepartment);
    writeContactString(serializer, contact.email1Address, astag::ContactsEmail1Address);
    writeContactString(serializer, contact.email2Address, astag::ContactsEmail2Address);
    writeContactString(serializer, contact.email3Address, astag::ContactsEmail3Address);
    writeContactString(serializer, contact.businessFaxNumber, astag::ContactsBusinessFaxNumber);
    writeContactString(serializer, contact.fileAs, astag::ContactsFileAs);
    if (contact.weightedRank)
        serializer.serializeStringWithTag(QString::number(*contact.weightedRank),
                                          astag::ContactsWeightedRank);
    writeContactString(serializer, contact.firstName, astag::ContactsFirstName);
    writeContactString(serializer, contact.middleName, astag::ContactsMiddleName);
    writeContactString(serializer, contact.homeAddressCity, astag::ContactsHomeCity);
    writeContactString(serializer, contact.homeAddressCountry, astag::ContactsHomeCountry);
    writeContactString(serializer, contact.homeFaxNumber, astag::ContactsHomeFaxNumber);
    writeContactString(serializer, contact.homePhoneNumber, astag::ContactsHomePhoneNumber);
    writeContactString(serializer, contact.home2PhoneNumber, astag::ContactsHome2PhoneNumber);
    writeContactString(serializer, contact.homeAddressPostalCode, astag::ContactsHomePostalCode);
    writeContactString(serializer, contact.homeAddressState, astag::ContactsHomeState);
    writeContactString(serializer, contact.homeAddressStreet, astag::ContactsHomeStreet);
    writeContactString(serializer, contact.mobilePhoneNumber, astag::ContactsMobilePhoneNumber);
    writeContactString(serializer, contact.suffix, astag::ContactsSuffix);
    writeContactString(serializer, contact.companyName, astag::ContactsCompanyName);
    writeContactString(serializer, contact.otherAddressCity, astag::ContactsOtherCity);
    writeContactString(serializer, contact.otherAddressCountry, astag::ContactsOtherCountry);
    writeContactString(serializer, contact.carPhoneNumber, astag::ContactsCarPhoneNumber);
    writeContactString(serializer, contact.otherAddressPostalCode, astag::ContactsOtherPostalCode);
    writeContactString(serializer, contact.otherAddressState, astag::ContactsOtherState);
    writeContactString(serializer, contact.otherAddressStreet, astag::ContactsOtherStreet);
    writeContactString(serializer, contact.pagerNumber, astag::ContactsPagerNumber);
    writeContactString(serializer, contact.title, astag::ContactsTitle);
    writeContactString(serializer, contact.businessAddressPostalCode, astag::ContactsBusinessPostalCode);
    writeContactString(serializer, contact.lastName, astag::ContactsLastName);
    writeContactString(serializer, contact.spouse, astag::ContactsSpouse);
    writeContactString(serializer, contact.businessAddressState, astag::ContactsBusinessState);
    writeContactString(serializer, contact.businessAddressStreet, astag::ContactsBusinessStreet);
    writeContactString(serializer, contact.jobTitle, astag::ContactsJobTitle);
    writeContactString(serializer, contact.yomiFirstName, astag::ContactsYomiFirstName);
    writeContactString(serializer, contact.yomiLastName, astag::ContactsYomiLastName);
    writeContactString(serializer, contact.yomiCompanyName, astag::ContactsYomiCompanyName);
    writeContactString(serializer, contact.officeLocation, astag::ContactsOfficeLocation);
    writeContactString(serializer, contact.radioPhoneNumber, astag::ContactsRadioPhoneNumber);
    serializer.serializeStringWithTag(pictureText(contact.picture), astag::ContactsPicture);
    serializeCategories(contact, serializer);
    serializeChildren(contact, serializer);
    serializer.startTag(astag::BaseBody);
    serializer.serializeStringWithTag(QStringLiteral("1"), astag::BaseType);
    QString notes = contact.notes.isNull() ? QStringLiteral("") : contact.notes;
    notes.replace(u'\n', QStringLiteral("\r\n"));
    serializer.serializeStringWithTag(notes, astag::BaseData);
    serializer.endTag();
    writeContactString(serializer, contact.customerId, astag::Contacts2CustomerId);
    writeContactString(serializer, contact.governmentId, astag::Contacts2GovernmentId);
    writeContactString(serializer, contact.iMAddress, astag::Contacts2IMAddress);
    writeContactString(serializer, contact.iMAddress2, astag::Contacts2IMAddress2);
    writeContactString(serializer, contact.iMAddress3, astag::Contacts2IMAddress3);
    writeContactString(serializer, contact.managerName, astag::Contacts2ManagerName);
    writeContactString(serializer, contact.companyMainPhone, astag::Contacts2CompanyMainPhone);
    writeContactString(serializer, contact.accountName, astag::Contacts2AccountName);
    writeContactString(serializer, contact.nickName, astag::Contacts2NickName);
    writeContactString(serializer, contact.mMS, astag::Contacts2MMS);
}

void serializeCategories(const ActiveSyncContact& contact, Serializer& serializer) {
    if (contact.categories.isEmpty())
        return;
    serializer.startTag(astag::ContactsCategories);
    for (qsizetype i = 0; i < contact.categories.size() && i < kMaximumCategories; ++i)
        serializer.serializeStringWithTag(contact.categories.at(i).isNull() ? QStringLiteral("")
                                                                            : contact.categories.at(i),
                                          astag::ContactsCategory);
    serializer.endTag();
}

void serializeChildren(const ActiveSyncContact& contact, Serializer& serializer) {
    if (contact.children.isEmpty())
        return;
    serializer.startTag(astag::ContactsChildren);
    for (qsizetype i = 0; i < contact.children.size() && i < kMaximumChildren; ++i)
        serializer.serializeStringWithTag(contact.children.at(i).isNull() ? QStringLiteral("")
                                                                          : contact.children.at(i),
                                          astag::ContactsChild);
    serializer.endTag();
}

QString pictureText(const QByteArray& picture) {
    if (picture.isEmpty())
        return QStringLiteral("");
    QByteArray current = picture;
    QByteArray text = current.toBase64();
    if (text.size() < kMaximumPictureBase64Length)
        return QString::fromLatin1(text);
    for (int pass = 0; pass < kMaximumPictureHalvings; ++pass) {
        current = ContactImageScaling::scaleContactImageDataToScale(current, 0.5);
        text = current.toBase64();
        if (text.size() < kMaximumPictureBase64Length)
            return QString::fromLatin1(text);
    }
    TVN_LOG(TVNLOG_WARNING, u"Failed to serialize picture for contact");
    return QStringLiteral("");
}

} // namespace ActiveSyncContactSerializer

namespace ContactImageScaling {

bool isJPEGData(const QByteArray& data) {
    return data.size() > 4 && static_cast<uchar>(data[0]) == 0xFF && static_cast<uchar>(data[1]) == 0xD8 &&
           static_cast<uchar>(data[2]) == 0xFF && static_cast<uchar>(data[3]) == 0xE0;
}

bool isPNGData(const QByteArray& data) {
    static const char kSignature[] = {'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    return data.size() > 8 && std::equal(std::begin(kSignature), std::end(kSignature), data.constData() + 1);
}

QByteArray scaleContactImageDataToScale(const QByteArray& data, double scale) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage source = reader.read();
    if (source.isNull())
        return {};
    const int width = static_cast<int>(source.width() * scale);
    const int height = static_cast<int>(source.height() * scale);
    if (width <= 0 || height <= 0)
        return {};
    const QImage scaled = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer out(&png);
    if (!out.open(QIODevice::WriteOnly) || !scaled.save(&out, "PNG"))
        return {};
    return png;
}

} // namespace ContactImageScaling
