// The Contacts and Contacts2 item parsers, fed with replies encoded by libwbxml2, and the contact
// serializer, whose output libwbxml2 decodes; picture halving.
#include "ElementTestSupport.h"
#include "activesync/commands/ActiveSyncContactSerializer.h"
#include "activesync/elements/ContactsParser.h"
#include "activesync/wbxml/Serializer.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace contacts_wire_test {

using namespace elementtests;
using namespace Qt::StringLiterals;

namespace {

// The fixture is encoded and read on the first call and kept for the whole run, so references such
// as contacts()[0] stay valid. The const reference keeps one test from changing what another sees.
const std::vector<SyncApplicationData>& contacts() {
    static const std::vector<SyncApplicationData> all = readItems(encodedFixture(u"contact_items.xml"_s));
    return all;
}

// The ApplicationData the serializer writes for the contact, as libwbxml2 reads it.
QString serialized(const ActiveSyncContact& contact) {
    // The contact serializer writes just the elements inside ApplicationData, so the wrapping tag
    // is opened and closed here. That gives libwbxml2 one root element to decode.
    Serializer serializer;
    serializer.startTag(astag::SyncApplicationData);
    ActiveSyncContactSerializer::serializeApplicationDataElements(contact, serializer);
    serializer.endTag();
    serializer.done();
    const auto xml = testsupport::wbxmlToXml(serializer.getDataBuffer());
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. If decoding
    // fails, the empty string returned below makes the caller's comparison fail as well.
    EXPECT_TRUE(xml);
    // Without the namespace declarations libwbxml2 adds at each change of code page.
    return xml.value_or(QString()).remove(QRegularExpression(u" xmlns=\"[^\"]*\""_s));
}

// Fills the picture with a pattern that compresses badly and saves it at quality 100, so that even
// a small picture gives many bytes. The pixel at x 10, y 20 gets red 74 (330 % 256), green 200 and
// blue 30.
QByteArray imageData(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
    QByteArray data;
    // The buffer writes straight into data through the pointer, so data is declared first and
    // outlives it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 100);
    return data;
}

} // namespace

TEST(ContactElements, ReadsEveryFieldOfBothPages) {
    ASSERT_EQ(contacts().size(), 2u);
    const auto& item = contacts()[0];
    ASSERT_TRUE(item.contacts && item.contacts2 && item.airSync);
    const ContactsParser& c = *item.contacts;
    EXPECT_EQ(c.anniversary, utc("2001-06-30T11:00:00.000Z"));
    EXPECT_EQ(c.birthday, utc("1980-04-15T11:00:00.000Z"));
    EXPECT_EQ(c.assistantPhoneNumber, u"+1 555 0001"_s);
    EXPECT_EQ(c.businessAddressCity, u"Springfield"_s);
    EXPECT_EQ(c.businessAddressStreet, u"1 Main St"_s);
    EXPECT_EQ(c.homeAddressPostalCode, u"54321"_s);
    EXPECT_EQ(c.otherAddressStreet, u"3 Oak St"_s);
    EXPECT_EQ(c.categories, (QStringList{u"VIP"_s, u"Friends"_s}));
    EXPECT_EQ(c.children, (QStringList{u"Kim"_s, u"Lee"_s}));
    EXPECT_EQ(c.companyName, u"Acme\nWorks"_s); // kept as sent
    EXPECT_EQ(c.email1Address, u"\"Anna Smith\" <anna@example.test>"_s);
    EXPECT_EQ(c.firstName, u"Anna"_s);
    EXPECT_EQ(c.webPage, u"https://anna.example.test"_s);
    EXPECT_EQ(c.yomiLastName, u"Sumisu"_s);
    EXPECT_EQ(c.alias, u"asmith"_s);
    EXPECT_EQ(c.weightedRank, 42);
    // The field holds the decoded bytes of the picture, not its Base64 text: these four are the
    // start of the PNG signature.
    EXPECT_EQ(c.picture.left(4), QByteArray("\x89PNG"));
    const Contacts2Parser& c2 = *item.contacts2;
    EXPECT_EQ(c2.customerId, u"C-1"_s);
    EXPECT_EQ(c2.iMAddress3, u"anna3@im.test"_s);
    EXPECT_EQ(c2.mMS, u"+1 555 0013"_s);
    EXPECT_EQ(c2.nickName, u"Annie"_s);
    EXPECT_EQ(item.airSync->body->data, u"Notes here"_s);

    const auto& second = contacts()[1];
    ASSERT_TRUE(second.contacts);
    EXPECT_EQ(second.contacts->lastName, u"Solo"_s);
    // Stricter than isEmpty: a byte array can be empty without being null, and a contact with no
    // picture must leave the field null.
    EXPECT_TRUE(second.contacts->picture.isNull());
    EXPECT_FALSE(second.contacts->birthday);
    EXPECT_FALSE(second.contacts2);
}

TEST(ContactElements, AWeightedRankWithLettersFailsTheReply) {
    const QByteArray wbxml = encodedXml(
        u"<Sync xmlns=\"AirSync:\" xmlns:contacts=\"Contacts:\"><ApplicationData><contacts:WeightedRank>4x"
        u"</contacts:WeightedRank></ApplicationData></Sync>"_s);
    // The text starts with a digit, yet it must not be read as 4. The exception leaves readItems,
    // so the caller gets no items at all from such a reply.
    EXPECT_THROW(readItems(wbxml), ParserException);
}

TEST(ContactSerializer, WritesThePropertiesInOrder) {
    ActiveSyncContact onlyName;
    onlyName.firstName = u"Anna"_s;
    onlyName.companyName = u""_s;
    // The empty company name writes nothing, while Picture and Body appear though neither was set:
    // an empty Picture, and a body of type 1 with empty Data.
    EXPECT_EQ(serialized(onlyName),
              u"<ApplicationData><FirstName>Anna</FirstName><Picture/><Body><Type>1</Type><Data/>"
              u"</Body></ApplicationData>"_s);

    ActiveSyncContact full;
    full.birthday = *utc("1980-04-15T00:00:00.000Z");
    full.email1Address = u"\"Anna\" <anna@example.test>"_s;
    // One blank is not an empty string, so this name is written, unlike the one above.
    full.companyName = u" "_s;
    full.weightedRank = 7;
    full.lastName = u"Smith"_s;
    full.notes = u"one\ntwo"_s;
    full.nickName = u"Annie"_s;
    full.alias = u"not written"_s;
    full.itemId = u"not written"_s;
    full.categories = {u"VIP"_s, u"Friends"_s};
    // One child more than the serializer writes: c0 to c299 go out and c300 is dropped, hence the
    // count of 300 below.
    for (int i = 0; i < 301; ++i)
        full.children << u"c%1"_s.arg(i);
    const QString xml = serialized(full);
    // The elements follow the serializer's fixed order, not the order of the assignments above:
    // LastName was set after WeightedRank, but CompanyName comes between them.
    EXPECT_TRUE(xml.startsWith(
        u"<ApplicationData><Birthday>1980-04-15T00:00:00.000Z</Birthday><Email1Address>"
        u"&quot;Anna&quot; &lt;anna@example.test&gt;</Email1Address><WeightedRank>7</WeightedRank>"
        u"<CompanyName></CompanyName><LastName>Smith</LastName><Picture/>"
        u"<Categories><Category>VIP</Category><Category>Friends</Category></Categories>"
        u"<Children><Child>c0</Child>"_s))
        << xml.toStdString();
    EXPECT_EQ(xml.count(u"<Child>"_s), 300);
    // The line feed in the notes goes out as CR LF, and NickName follows the Body at the very end.
    EXPECT_TRUE(xml.endsWith(u"<Body><Type>1</Type><Data>one\r\ntwo</Data></Body><NickName>Annie</NickName>"
                             u"</ApplicationData>"_s))
        << xml.toStdString();
    EXPECT_FALSE(xml.contains(u"not written"_s));
    // (libwbxml2's text drops blank content: the company name of one blank is in the bytes.)
    Serializer raw;
    ActiveSyncContactSerializer::serializeApplicationDataElements(full, raw);
    // 59 is tag 19 with the content bit 40 set, 03 starts an inline string, 20 is the blank and 00
    // ends it. The length 4 is given because the constructor would otherwise stop at the zero
    // byte.
    EXPECT_TRUE(raw.getDataBuffer().contains(QByteArray("\x59\x03\x20\x00", 4)));
}

TEST(ContactSerializer, ShrinksLargePicturesByHalving) {
    // Just under and at the limit of base64 text.
    const QByteArray under(49151 / 4 * 3, 'a');
    // 49151 / 4 * 3 is 36861 bytes, which Base64 turns into 12287 groups of four characters, 49148
    // in all. These bytes are no image, so the text can come back only if data below the limit is
    // passed on without being decoded.
    EXPECT_EQ(ActiveSyncContactSerializer::pictureText(under).size(), 49148);
    const QByteArray jpeg = imageData(320, 240, "JPEG");
    // Without this the test could pass on a picture small enough to be sent unchanged, and the
    // halving would never run.
    ASSERT_GE(jpeg.toBase64().size(), ActiveSyncContactSerializer::kMaximumPictureBase64Length);
    const QString text = ActiveSyncContactSerializer::pictureText(jpeg);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_LT(text.size(), ActiveSyncContactSerializer::kMaximumPictureBase64Length);
    // The shrunken picture is read as PNG, although a JPEG went in.
    const QImage shrunk = QImage::fromData(QByteArray::fromBase64(text.toLatin1()), "PNG");
    ASSERT_FALSE(shrunk.isNull());
    // Cross-multiplied to compare the proportions without division: 160 by 120 gives 38400 on both
    // sides.
    EXPECT_EQ(shrunk.width() * 240, shrunk.height() * 320);
    EXPECT_LT(shrunk.width(), 320);

    // An EXIF JPEG (FF D8 FF E1) and a GIF shrink too rather than deleting the server's picture.
    QByteArray exif = jpeg;
    exif[3] = char(0xE1);
    // The format check says no here and the picture is still shrunk, so its answer must not decide
    // whether shrinking is tried.
    EXPECT_FALSE(ContactImageScaling::isJPEGData(exif));
    EXPECT_FALSE(ActiveSyncContactSerializer::pictureText(exif).isEmpty());
    // At three bytes a pixel this picture has 120000 bytes before Base64, well above the limit.
    EXPECT_FALSE(ActiveSyncContactSerializer::pictureText(imageData(200, 200, "BMP")).isEmpty());
    // Bytes that are no image cannot shrink: an empty Picture.
    EXPECT_TRUE(ActiveSyncContactSerializer::pictureText(QByteArray(60000, 'z')).isEmpty());

    QByteArray png = imageData(2, 2, "PNG");
    EXPECT_TRUE(ContactImageScaling::isPNGData(png));
    png[0] = 'X';
    // The check passes with the first byte changed, so it does not depend on that byte.
    EXPECT_TRUE(ContactImageScaling::isPNGData(png));
    EXPECT_TRUE(ContactImageScaling::isJPEGData(QByteArray("\xFF\xD8\xFF\xE0\x00", 5)));
}

} // namespace contacts_wire_test
