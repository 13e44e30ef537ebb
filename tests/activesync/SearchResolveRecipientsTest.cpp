// The Search replies (directory, mailbox, document library) and the ResolveRecipients reply, written
// as readable XML, encoded by libwbxml2 and read back; damaged replies end in ParserException.
#include "ElementTestSupport.h"
#include "LogCapture.h"
#include "activesync/commands/ResolveRecipientsResponse.h"
#include "activesync/commands/SearchResponse.h"

namespace search_resolve_recipients_test {

using namespace Qt::StringLiterals;

namespace {

// The checks here are non-fatal because a function that returns a value cannot use gtest's ASSERT
// macros. A fixture that is missing or cannot be encoded is therefore recorded as a failure, and
// the test goes on with an empty buffer.
QByteArray reply(const QString& path) {
    const QString xml = testsupport::readFixture(u"activesync/"_s + path);
    EXPECT_FALSE(xml.isEmpty()) << path.toStdString();
    const auto wbxml = testsupport::xmlToWbxml(xml);
    EXPECT_TRUE(wbxml) << path.toStdString();
    return wbxml.value_or(QByteArray());
}

// An exception from parse() is not caught here, so it ends the calling test as a failure. The
// response comes back already parsed, and parse() must not be called on it again by the test.
template <typename Response> std::unique_ptr<Response> parsed(const QString& path) {
    auto response = std::make_unique<Response>(reply(path));
    response->parse();
    return response;
}

// Null stands for two cases, an index past the end and a result of another type, so callers assert
// the pointer before they use it. The index must not be negative, as the lower bound is not
// checked.
template <typename Result> std::shared_ptr<Result> resultAt(const SearchResponse& response, qsizetype index) {
    if (index >= response.storeResults().size())
        return nullptr;
    return std::dynamic_pointer_cast<Result>(response.storeResults()[index]);
}

// Every shortened reply throws ParserException; every one-byte change ends in a finished read or in
// ParserException, never in anything else.
template <typename Response> void expectCleanFailures(const QByteArray& full) {
    // The full length is left out because the undamaged reply parses. An empty buffer would make
    // both loops run zero times, but reply() has recorded a failure by then.
    for (qsizetype length = 0; length < full.size(); ++length)
        EXPECT_THROW(Response(full.left(length)).parse(), ParserException) << length;
    // The values are held as int because 0xC3 and 0xFF do not fit a signed char, and braces refuse
    // such a narrowing. The cast is made where the byte is stored.
    const int replacements[] = {0x00, 0x01, 0x03, 0x41, 0x7F, 0xC3, 0xFF};
    // Changes start at index 4, behind the WBXML header of version, public id, charset and string
    // table length when each takes one byte. A reply of 32 bytes thus gives 32 cuts and 28 * 7 =
    // 196 changed copies.
    for (qsizetype i = 4; i < full.size(); ++i) {
        for (int value : replacements) {
            // A new copy for each value keeps the damage to one byte. When the value equals the
            // byte already there, the reply stays whole and simply parses.
            QByteArray damaged = full;
            damaged[i] = static_cast<char>(value);
            // EXPECT_THROW does not fit here, as a changed byte may still give a readable reply,
            // for instance when it falls inside a text. Another exception type passes the catch
            // and fails the calling test.
            try {
                Response(damaged).parse();
            } catch (const ParserException&) {
            }
        }
    }
}

} // namespace

TEST(SearchReply, StatusOnlyReplyHasNoStore) {
    // The elements of an initializer list are const and a unique_ptr cannot be copied, so the loop
    // takes them by reference. Going through the base pointer puts both reply kinds through the
    // same checks.
    for (const auto& response :
         {std::unique_ptr<SearchResponse>(parsed<GalResponse>(u"search/reply-status-only.xml"_s)),
          std::unique_ptr<SearchResponse>(parsed<SearchMailResponse>(u"search/reply-status-only.xml"_s))}) {
        EXPECT_EQ(response->status(), 2);
        EXPECT_TRUE(response->storeResults().isEmpty());
        EXPECT_EQ(response->storeTotal(), 0);
        // A null string, and not merely an empty one, tells that no range was read.
        EXPECT_TRUE(response->storeRange().isNull());
    }
}

TEST(SearchReply, GalEntriesInReplyOrderWithTheirPictures) {
    const auto response = parsed<GalResponse>(u"search/reply-gal-two-entries.xml"_s);
    EXPECT_EQ(response->status(), 1);
    EXPECT_EQ(response->storeStatus(), 1);
    EXPECT_EQ(response->storeRange(), u"0-2"_s);
    // The total is 5 although three results are kept, so it is a value of its own and not the size
    // of the list.
    EXPECT_EQ(response->storeTotal(), 5);
    // The Result holding only a Status and the empty Result are left out.
    ASSERT_EQ(response->storeResults().size(), 3);

    const auto ada = resultAt<GalSearchResult>(*response, 0);
    ASSERT_TRUE(ada);
    // The description joins label=value pairs with a comma and a space in a fixed order. Alias and
    // email address are not part of it, which is why they are checked on their own below.
    EXPECT_EQ(ada->description(),
              u"FirstName=Ada, LastName=Lovelace, DisplayName=Ada Lovelace, Company=Engines Ltd, "
              u"Phone=+44 20 1111, Office=B-12, Title=Analyst, Mobile=+44 77 3333, home=+44 20 2222"_s);
    EXPECT_EQ(ada->alias, u"ada"_s);
    EXPECT_EQ(ada->emailAddress, u"ada@example.test"_s);
    EXPECT_FALSE(ada->galPicture);

    const auto charles = resultAt<GalSearchResult>(*response, 1);
    // Both pointers are tested in one assertion, since the lines below dereference the entry and
    // its picture.
    ASSERT_TRUE(charles && charles->galPicture);
    EXPECT_EQ(charles->displayName, u"Charles Babbage"_s);
    EXPECT_EQ(charles->galPicture->status, 173);
    // A picture object can exist with a status and no data. The null array marks that state, so
    // code showing a picture has to look at the data as well as at the pointer.
    EXPECT_TRUE(charles->galPicture->data.isNull());
    EXPECT_FALSE(charles->galPicture->rightsMgmtLic);

    const auto grace = resultAt<GalSearchResult>(*response, 2);
    ASSERT_TRUE(grace && grace->galPicture && grace->galPicture->rightsMgmtLic);
    EXPECT_TRUE(grace->galPicture->rightsMgmtLic->owner);
    EXPECT_EQ(grace->galPicture->rightsMgmtLic->contentOwner, u"grace@example.test"_s);
}

// libwbxml2 does not know the directory's picture Data element, so this reply is written by hand:
// Search > Response > Store > Result > Properties > Picture { Status "1", Data opaque 89 50 4E }.
TEST(SearchReply, GalPictureDataIsTheOpaqueBytes) {
    // The seven 0x01 bytes at the end close Data, Picture, Properties, Result, Store, Response and
    // Search. Another nested element would need one more, and a longer picture a larger length
    // byte than the 0x03 behind 0xC3.
    const QByteArray wbxml = elementtests::wbxml({0x00, 0x0F, 0x45, 0x4D, 0x47, 0x4E, 0x4F, 0x00, 0x10, 0x50,
                                                  0x51, 0x03, '1',  0x00, 0x01, 0x52, 0xC3, 0x03, 0x89, 0x50,
                                                  0x4E, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01});
    GalResponse response(wbxml);
    response.parse();
    const auto entry = resultAt<GalSearchResult>(response, 0);
    ASSERT_TRUE(entry && entry->galPicture);
    EXPECT_EQ(entry->galPicture->status, 1);
    // The escape \x89 ends before P because P is no hex digit, and P and N are 0x50 and 0x4E. The
    // three characters are thus the bytes sent above.
    EXPECT_EQ(entry->galPicture->data, QByteArray("\x89PN", 3));
    // Among the changes, the length byte 0x03 becomes 0x7F, which announces 127 bytes where ten
    // are left.
    expectCleanFailures<GalResponse>(wbxml);
}

TEST(SearchReply, MailPropertiesGoToTheParsersOfTheirPagesAcrossStores) {
    const auto response = parsed<SearchMailResponse>(u"search/reply-mail-two-stores.xml"_s);
    // The second Store appends its results and replaces range, status and total.
    EXPECT_EQ(response->storeStatus(), 12);
    // Range and total are those of the last Store, while the list below spans both. The range
    // therefore does not describe the whole list.
    EXPECT_EQ(response->storeRange(), u"1-1"_s);
    EXPECT_EQ(response->storeTotal(), 4);
    ASSERT_EQ(response->storeResults().size(), 2);

    const auto first = resultAt<SearchMailResult>(*response, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->searchResultClass, u"Email"_s);
    EXPECT_EQ(first->longId, u"RgAAAAA1"_s);
    EXPECT_EQ(first->collectionId, u"mail/INBOX"_s);
    // The parts of a result are separate pointers, one for each group of properties, and a group
    // that was not read stays null.
    ASSERT_TRUE(first->email && first->airSync);
    EXPECT_EQ(first->email->subject, u"Quarterly figures"_s);
    EXPECT_EQ(first->email->from, u"bob@example.test"_s);
    EXPECT_EQ(first->email->read, 1);
    EXPECT_EQ(first->airSync->nativeBodyType, 2);
    // Calendar elements reach the calendar parser; document-library elements do not belong in a
    // mail search.
    ASSERT_TRUE(first->calendar);
    EXPECT_EQ(first->calendar->location, u"Room 2"_s);
    // One assertion covers the seven remaining parts: it fails as soon as one of them is set.
    EXPECT_FALSE(first->contacts || first->contacts2 || first->email2 || first->tasks || first->docLib ||
                 first->rightsMgmtLic);

    const auto second = resultAt<SearchMailResult>(*response, 1);
    ASSERT_TRUE(second && second->rightsMgmtLic);
    // Parts belong to their own result: the email part of the first one does not carry over to the
    // second.
    EXPECT_FALSE(second->email);
    EXPECT_TRUE(second->rightsMgmtLic->editAllowed);
    EXPECT_EQ(second->rightsMgmtLic->contentOwner, u"carol@example.test"_s);
}

TEST(SearchReply, DocumentLibraryPropertiesOnly) {
    const auto response = parsed<SearchDocResponse>(u"search/reply-doclib.xml"_s);
    const auto hit = resultAt<SearchDocResult>(*response, 0);
    ASSERT_TRUE(hit && hit->docLib);
    // With the escapes resolved the link is \\server\share\report.docx, a network path kept as
    // sent.
    EXPECT_EQ(hit->docLib->linkId, u"\\\\server\\share\\report.docx"_s);
    EXPECT_EQ(hit->docLib->displayName, u"report.docx"_s);
    EXPECT_EQ(hit->docLib->isFolder, 0);
    EXPECT_EQ(hit->docLib->contentLength, 4096);

    // The frame alone keeps results but passes their properties over.
    const auto plain = parsed<SearchResponse>(u"search/reply-doclib.xml"_s);
    ASSERT_EQ(plain->storeResults().size(), 1);
    // The cast is written out instead of calling resultAt(), whose null could also mean a missing
    // result. With the size asserted first, null can mean just another type.
    EXPECT_FALSE(std::dynamic_pointer_cast<SearchDocResult>(plain->storeResults()[0]));
    EXPECT_EQ(plain->storeTotal(), 1);
}

TEST(SearchReply, WrongRootOrDamagedReplyEndsInParserException) {
    GalResponse wrong(reply(u"search/reply-wrong-root.xml"_s));
    EXPECT_THROW(wrong.parse(), ParserException);
    // The numbers are code page * 64 + tag. The hand-written Search reply opens with page 0x0F and
    // tag 0x45, where 0x40 marks content, so 15 * 64 + 5 = 965; the root read instead is 10 * 64 +
    // 5 = 645.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Parser - expected 965, read 645"_s).size(), 1u);

    // Three fixtures are used because each response class reads other properties, and damage has
    // to be tried in all of those paths.
    expectCleanFailures<GalResponse>(reply(u"search/reply-gal-two-entries.xml"_s));
    expectCleanFailures<SearchMailResponse>(reply(u"search/reply-mail-two-stores.xml"_s));
    expectCleanFailures<SearchDocResponse>(reply(u"search/reply-doclib.xml"_s));
}

TEST(ResolveRecipientsReply, RecipientsWithCertificatesAvailabilityAndPictures) {
    const auto response = parsed<ResolveRecipientsResponse>(u"resolverecipients/reply-two-recipients.xml"_s);
    EXPECT_EQ(response->status(), 1);
    ASSERT_EQ(response->responses().size(), 2);

    // The reference points into an object held by the response, so the response has to outlive it.
    const auto& ada = *response->responses()[0];
    EXPECT_EQ(ada.to, u"ada"_s);
    EXPECT_EQ(ada.status, 1);
    // recipientCount is the number stated in the reply, whereas recipients() holds what was read.
    // They agree here, but are stored apart.
    EXPECT_EQ(ada.recipientCount, 2);
    ASSERT_EQ(ada.recipients().size(), 2);

    const auto& gal = *ada.recipients()[0];
    EXPECT_EQ(gal.type, 1);
    EXPECT_EQ(gal.displayName, u"Ada Lovelace"_s);
    EXPECT_EQ(gal.emailAddress, u"ada@example.test"_s);
    ASSERT_TRUE(gal.certificates && gal.availability && gal.picture);
    EXPECT_EQ(gal.certificates->status, 1);
    // The stated count is 1 although two certificates follow, which shows that the count is kept
    // as sent and not corrected from the list. Loops should go by the list's size.
    EXPECT_EQ(gal.certificates->certificateCount, 1);
    EXPECT_EQ(gal.certificates->recipientCount, 1);
    ASSERT_EQ(gal.certificates->certificates.size(), 2);
    // Certificates are held as decoded bytes: the eight Base64 characters become six bytes. The
    // mini certificates below stay Base64 text, so the two lists cannot be treated alike.
    EXPECT_EQ(gal.certificates->certificates[0], QByteArray::fromBase64("MIIBzDCC"));
    // An empty Certificate element gives an empty value.
    EXPECT_TRUE(gal.certificates->certificates[1].isEmpty());
    EXPECT_EQ(gal.certificates->miniCertificates, QList<QString>{u"TWluaQ=="_s});
    EXPECT_EQ(gal.availability->status, 1);
    // The value is text with one digit after another; as a number, 0220 would lose its leading
    // zero.
    EXPECT_EQ(gal.availability->mergedFreeBusy, u"0220"_s);
    EXPECT_EQ(gal.picture->status, 1);
    // libwbxml2 sends the picture as opaque bytes; it is kept as the Base64 text either way.
    EXPECT_EQ(gal.picture->data, u"iVBORw0K"_s);

    const auto& contact = *ada.recipients()[1];
    EXPECT_EQ(contact.type, 2);
    // Blocks that a recipient lacks stay null, so each pointer needs its own check.
    EXPECT_FALSE(contact.certificates);
    EXPECT_FALSE(contact.picture);
    // The later Availability block replaces the earlier one.
    ASSERT_TRUE(contact.availability);
    EXPECT_EQ(contact.availability->status, 1);
    EXPECT_EQ(contact.availability->mergedFreeBusy, u"4444"_s);

    const auto& nobody = *response->responses()[1];
    EXPECT_EQ(nobody.status, 4);
    // A response without recipients still takes its place in the list, with its status and an
    // empty recipient list.
    EXPECT_TRUE(nobody.recipients().isEmpty());
}

// The picture Data as inline text, written by hand: ResolveRecipients > Response > Recipient >
// Picture { Status "1", Data "iVBO" }.
TEST(ResolveRecipientsReply, PictureDataSentAsTextStaysThatText) {
    // Both texts start with 0x03 and end with 0x00. The last five 0x01 bytes close Data, Picture,
    // Recipient, Response and ResolveRecipients.
    ResolveRecipientsResponse response(
        elementtests::wbxml({0x00, 0x0A, 0x45, 0x46, 0x49, 0x5A, 0x47, 0x03, '1',  0x00, 0x01, 0x5C,
                             0x03, 'i',  'V',  'B',  'O',  0x00, 0x01, 0x01, 0x01, 0x01, 0x01}));
    response.parse();
    ASSERT_EQ(response.responses().size(), 1);
    ASSERT_EQ(response.responses()[0]->recipients().size(), 1);
    const auto& picture = response.responses()[0]->recipients()[0]->picture;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 1);
    // The text comes back unchanged, so inline data is neither decoded nor encoded a second time.
    EXPECT_EQ(picture->data, u"iVBO"_s);
}

TEST(ResolveRecipientsReply, WrongRootOrDamagedReplyEndsInParserException) {
    ResolveRecipientsResponse wrong(reply(u"resolverecipients/reply-wrong-root.xml"_s));
    EXPECT_THROW(wrong.parse(), ParserException);
    // The mirror image of the Search test: page 0x0A with tag 5 gives 10 * 64 + 5 = 645, the
    // expected root, and 965 is the root of a Search reply.
    EXPECT_EQ(testsupport::loggedLinesContaining(u"Parser - expected 645, read 965"_s).size(), 1u);
    expectCleanFailures<ResolveRecipientsResponse>(reply(u"resolverecipients/reply-two-recipients.xml"_s));
}

} // namespace search_resolve_recipients_test
