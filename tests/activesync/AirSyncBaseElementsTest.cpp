// The AirSyncBase element parsers, fed with replies encoded by libwbxml2.
#include "ElementTestSupport.h"
#include "activesync/elements/AirSyncParser.h"

#include <gtest/gtest.h>

namespace air_sync_base_elements_test {

using namespace elementtests;

namespace {

// The fixture is encoded and parsed once, on the first call, and the tests then share the result
// through a const reference. The tests refer to its items by position: 0 carries the full set of
// elements, 1 the empty ones, 2 a fetched body and 3 no AirSyncBase element, so reordering the
// fixture breaks them.
const std::vector<SyncApplicationData>& items() {
    static const std::vector<SyncApplicationData> all =
        readItems(encodedFixture(QStringLiteral("airsyncbase_items.xml")));
    return all;
}

} // namespace

TEST(AirSyncBaseElements, BodyAttachmentsPreferencesAndFileReference) {
    // An assertion that ends the test, because the indexing that follows would run past the end of
    // a shorter list.
    ASSERT_EQ(items().size(), 4u);
    const auto& item = items()[0];
    ASSERT_TRUE(item.airSync);
    const AirSyncParser& base = *item.airSync;

    // The second Body replaces the first; its unlisted ContentType is skipped.
    ASSERT_TRUE(base.body);
    // These values must come from the second Body alone. If the parser merged the two, a field
    // given only in the first would survive, which is what the check for an absent part guards as
    // well.
    EXPECT_EQ(base.body->type, 2);
    EXPECT_EQ(base.body->estimatedDataSize, 5120);
    EXPECT_EQ(base.body->truncated, true);
    EXPECT_EQ(base.body->data, QStringLiteral("<html><body>Hello & welcome</body></html>"));
    EXPECT_EQ(base.body->preview, QStringLiteral("Hello & welcome"));
    EXPECT_FALSE(base.body->part);

    EXPECT_EQ(base.nativeBodyType, 3);
    // The reference keeps its escapes: "%3a" must not turn into a colon on the way.
    EXPECT_EQ(base.fileReference, QStringLiteral("5%3a20"));

    // Three attachments of the first container (its unlisted child skipped) and one of the second,
    // in reply order.
    ASSERT_EQ(base.attachments.size(), 4);
    const auto& report = *base.attachments[0];
    EXPECT_EQ(report.displayName, QStringLiteral("report.pdf")); // the Email-page DisplayName is skipped
    EXPECT_EQ(report.fileReference, QStringLiteral("5%3a20%3a0"));
    EXPECT_EQ(report.method, 1);
    EXPECT_EQ(report.estimatedDataSize, 48213);
    // isNull asks for a string that was never assigned; one that is merely empty would fail here.
    EXPECT_TRUE(report.contentId.isNull());
    // On an optional this passes when no value is held. The voicemail below is compared with false
    // instead, which needs a flag that was stated.
    EXPECT_FALSE(report.isInline);
    const auto& logo = *base.attachments[1];
    EXPECT_EQ(logo.displayName, QStringLiteral("logo.png"));
    EXPECT_EQ(logo.contentId, QStringLiteral("logo@01D9"));
    EXPECT_EQ(logo.contentLocation, QStringLiteral("images/logo.png"));
    EXPECT_EQ(logo.isInline, true);
    const auto& voicemail = *base.attachments[2];
    EXPECT_EQ(voicemail.displayName, QStringLiteral("voicemail.wma"));
    EXPECT_EQ(voicemail.isInline, false);
    EXPECT_EQ(voicemail.umAttDuration, 42);
    EXPECT_EQ(voicemail.umAttOrder, 1);
    // No method was given for this attachment, so the 1 read for the first one must not carry
    // over.
    EXPECT_FALSE(voicemail.method);
    EXPECT_EQ(base.attachments[3]->displayName, QStringLiteral("appendix.txt"));

    ASSERT_TRUE(base.bodyPreference);
    EXPECT_EQ(base.bodyPreference->type, 2);
    EXPECT_EQ(base.bodyPreference->truncationSize, 51200);
    EXPECT_EQ(base.bodyPreference->allOrNone, true);
    EXPECT_EQ(base.bodyPreference->preview, 255);
    // The two preferences have the same fields, so apart from the type they are given different
    // values here (51200 and 1024, true and false, 255 and 100); a value that lands in the wrong
    // one shows up.
    ASSERT_TRUE(base.bodyPartPreference);
    EXPECT_EQ(base.bodyPartPreference->type, 2);
    EXPECT_EQ(base.bodyPartPreference->truncationSize, 1024);
    EXPECT_EQ(base.bodyPartPreference->allOrNone, false);
    EXPECT_EQ(base.bodyPartPreference->preview, 100);

    // The Email element between the AirSyncBase ones still reaches the Email parser.
    ASSERT_TRUE(item.email);
    EXPECT_EQ(item.email->subject, QStringLiteral("With attachments"));
}

TEST(AirSyncBaseElements, EmptyAndMissingElements) {
    ASSERT_EQ(items().size(), 4u);
    {
        // An empty Body gives a body with nothing set; an empty Attachments adds nothing.
        const auto& base = *items()[1].airSync;
        // The body has to exist before its fields can be looked at, and its existence is itself a
        // result: an empty element is not treated like a missing one.
        ASSERT_TRUE(base.body);
        EXPECT_FALSE(base.body->type);
        // Unset, not 0: a size that was never sent must stay distinguishable from a size of zero.
        EXPECT_FALSE(base.body->estimatedDataSize);
        EXPECT_FALSE(base.body->truncated);
        EXPECT_TRUE(base.body->data.isNull());
        EXPECT_TRUE(base.body->preview.isNull());
        EXPECT_FALSE(base.body->part);
        EXPECT_TRUE(base.attachments.isEmpty());
        EXPECT_FALSE(base.bodyPreference);
        EXPECT_FALSE(base.nativeBodyType);
        EXPECT_TRUE(base.fileReference.isNull());
    }
    {
        // A fetched body with its part number: no data; an empty Truncated is NO. BodyPart is not an
        // element of the item and is skipped.
        const auto& base = *items()[2].airSync;
        ASSERT_TRUE(base.body);
        EXPECT_EQ(base.body->type, 4);
        EXPECT_EQ(base.body->part, 2);
        // Compared with false rather than tested with EXPECT_FALSE, which would also pass if the
        // empty element had left the flag unset.
        EXPECT_EQ(base.body->truncated, false);
        EXPECT_TRUE(base.body->data.isNull());
    }
    {
        // An item without AirSyncBase elements has no AirSyncBase parser at all.
        EXPECT_FALSE(items()[3].airSync);
        // Shows that the item itself was read, so the missing parser above comes from the missing
        // elements and not from an item that was lost.
        ASSERT_TRUE(items()[3].email);
    }
}

TEST(AirSyncBaseElements, MeetingLocation) {
    ASSERT_EQ(items().size(), 4u);
    const auto& location = items()[0].airSync->location;
    ASSERT_TRUE(location);
    EXPECT_EQ(location->displayName, QStringLiteral("Harbour office"));
    EXPECT_EQ(location->annotation, QStringLiteral("Second floor"));
    EXPECT_EQ(location->street, QStringLiteral("1 Pier Road"));
    EXPECT_EQ(location->city, QStringLiteral("Seattle"));
    EXPECT_EQ(location->state, QStringLiteral("WA"));
    EXPECT_EQ(location->country, QStringLiteral("US"));
    EXPECT_EQ(location->postalCode, QStringLiteral("98101"));
    EXPECT_EQ(location->locationUri, QStringLiteral("geo:47.6,-122.3"));
    // Exact comparison of doubles works here because the text and the literal both stand for the
    // double nearest to 47.6.
    EXPECT_EQ(location->latitude, 47.6);
    EXPECT_EQ(location->longitude, -122.3);
    EXPECT_EQ(location->accuracy, 12.5);
    EXPECT_EQ(location->altitude, 0.0);          // no leading number
    // The exponent belongs to the number and the trailing letter ends it: 3e1 is 3 times 10, hence
    // 30.
    EXPECT_EQ(location->altitudeAccuracy, 30.0); // the leading number of "3e1m"

    const QVariantMap full = location->dictionaryRepresentation();
    // One entry for each of the thirteen fields checked above; a field without a value keeps its
    // key, as the sparse location below shows.
    EXPECT_EQ(full.size(), 13);
    EXPECT_EQ(full.value(QStringLiteral("kLocationUri")).toString(), QStringLiteral("geo:47.6,-122.3"));
    EXPECT_EQ(full.value(QStringLiteral("latitude")).toDouble(), 47.6);
    // The URI is the one field whose key differs from its member name, so the plain name must not
    // appear beside it.
    EXPECT_FALSE(full.contains(QStringLiteral("locationUri")));

    // Only the display name set: the other twelve are the null marker.
    const auto& onlyName = items()[1].airSync->location;
    ASSERT_TRUE(onlyName);
    const QVariantMap sparse = onlyName->dictionaryRepresentation();
    // QMap returns its keys in ascending order and the lists are compared position by position, so
    // a new key has to be inserted here at its sorted place.
    const QStringList keys{
        QStringLiteral("accuracy"),    QStringLiteral("altitude"),     QStringLiteral("altitudeAccuracy"),
        QStringLiteral("annotation"),  QStringLiteral("city"),         QStringLiteral("country"),
        QStringLiteral("displayName"), QStringLiteral("kLocationUri"), QStringLiteral("latitude"),
        QStringLiteral("longitude"),   QStringLiteral("postalCode"),   QStringLiteral("state"),
        QStringLiteral("street")};
    EXPECT_EQ(sparse.keys(), keys);
    // An invalid QVariant is the null marker. The loop runs over the values of the map, and 13
    // entries less the display name leave 12.
    int nulls = 0;
    for (const QVariant& value : sparse)
        nulls += value.isValid() ? 0 : 1;
    EXPECT_EQ(nulls, 12);
    EXPECT_EQ(sparse.value(QStringLiteral("displayName")).toString(), QStringLiteral("Room 4"));
    // The text lists the entries in the same sorted order as the keys, with a semicolon after
    // each, the last included.
    EXPECT_EQ(onlyName->description(),
              QStringLiteral(
                  "{accuracy = (null); altitude = (null); altitudeAccuracy = (null); annotation = (null); "
                  "city = (null); country = (null); displayName = Room 4; kLocationUri = (null); "
                  "latitude = (null); longitude = (null); postalCode = (null); state = (null); "
                  "street = (null);}"));
}

TEST(AirSyncBaseElements, CompoundParsersReadExactlyTheirElement) {
    const QByteArray reply = encodedFixture(QStringLiteral("airsyncbase_items.xml"));
    // The body part, read directly as a fetch reply's reader would.
    std::shared_ptr<AirSyncBodyPartParser> part;
    // The parser is kept in a pointer declared outside the callback, so that its fields can be
    // checked once readAt has returned. What readAt returns shows where the reader stood
    // afterwards.
    const auto after = readAt(reply, astag::BaseBodyPart, [&](Parser& reader) {
        part = std::make_shared<AirSyncBodyPartParser>(&reader);
        part->parseElement(astag::BaseBodyPart);
    });
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 1);
    EXPECT_EQ(part->type, 2);
    EXPECT_EQ(part->estimatedDataSize, 96);
    EXPECT_EQ(part->truncated, false);
    EXPECT_EQ(part->data, QStringLiteral("<p>latest reply</p>"));
    EXPECT_EQ(part->preview, QStringLiteral("latest reply"));
    // The reader goes on with the next item.
    ASSERT_GE(after.size(), 1u);
    // Stopping too early would leave something of the body part at the front, and reading too far
    // would swallow this Add.
    EXPECT_EQ(after.front(), astag::SyncAdd);

    // A body made without a reader.
    const AirSyncBodyParser made(1, QStringLiteral("plain text"));
    EXPECT_EQ(made.type, 1);
    EXPECT_EQ(made.data, QStringLiteral("plain text"));
    // The constructor takes a type and a text only, so the flag stays unset.
    EXPECT_FALSE(made.truncated);
}

TEST(ElementParsers, NonDigitNumbersFailTheWholeReply) {
    // One number element of each page, written as something other than digits.
    const char* cases[] = {
        "<airsyncbase:Body><airsyncbase:EstimatedDataSize>12a</airsyncbase:EstimatedDataSize></"
        "airsyncbase:Body>",
        "<airsyncbase:Attachments><airsyncbase:Attachment><airsyncbase:Method>-1</airsyncbase:Method>"
        "</airsyncbase:Attachment></airsyncbase:Attachments>",
        "<email:Importance>high</email:Importance>",
        "<email:MeetingRequest><email:Recurrences><email:Recurrence><email:Recurrence_Interval>1.5"
        "</email:Recurrence_Interval></email:Recurrence></email:Recurrences></email:MeetingRequest>",
        "<email2:ReceivedAsBcc>yes</email2:ReceivedAsBcc>",
        "<tasks:Complete>one</tasks:Complete>",
        "<rm:RightsManagementLicense><rm:EditAllowed>true</rm:EditAllowed></rm:RightsManagementLicense>",
        "<doclib:ContentLength>2 KB</doclib:ContentLength>",
    };
    for (const char* content : cases) {
        // Each fragment is placed inside the ApplicationData of a complete Sync reply. A case that
        // uses a further code page needs its prefix declared in this wrapper too.
        const QByteArray reply = encodedXml(
            QStringLiteral(
                "<Sync xmlns=\"AirSync:\" xmlns:email=\"Email:\" xmlns:airsyncbase=\"AirSyncBase:\" "
                "xmlns:email2=\"Email2:\" xmlns:tasks=\"Tasks:\" xmlns:rm=\"RightsManagement:\" "
                "xmlns:doclib=\"DocumentLibrary:\"><Collections><Collection><Commands><Add><"
                "ApplicationData>") +
            QString::fromUtf8(content) +
            QStringLiteral("</ApplicationData></Add></Commands></Collection></Collections></Sync>"));
        // An empty result means that the XML could not be encoded, which would otherwise look like
        // a parser failure. The fragment is added to the message because the loop does not
        // otherwise tell which case failed.
        ASSERT_FALSE(reply.isEmpty()) << content;
        // A try block instead of EXPECT_THROW, because the reason is checked as well: a
        // ParserException raised for some other cause must not count as success.
        try {
            readItems(reply);
            ADD_FAILURE() << "read without failure: " << content;
        } catch (const ParserException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("Read non-integer when expecting integer")) << content;
        }
    }
}

TEST(AirSyncBaseElements, DamagedRepliesEndInParserException) {
    // Starts from the same fixture that items() reads, so the undamaged reply is known to parse.
    expectRobustAgainstDamage(encodedFixture(QStringLiteral("airsyncbase_items.xml")));
}

} // namespace air_sync_base_elements_test
