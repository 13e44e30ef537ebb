// Reading Sync replies of 100 and 1,000 mail items and writing a Sync request with many client
// changes.
//
// Each reply is read in two encodings: as our writer makes it, and as libwbxml2's own xml2wbxml
// program encodes the same document (its XML, as libwbxml2 decodes our bytes, encoded again with
// the options a server's encoder uses: WBXML 1.3, no string table, no public id).
//
// Reported, not asserted: our reader's time beside references measured in the same run, each printed
// as a ratio: libwbxml2 decoding the same bytes in-process into its element tree (the reference of
// the reader's aim), libwbxml2 converting them to XML text, memchr over the buffer (the memory
// bandwidth) and a byte-at-a-time checksum loop (one dependent step per byte, what a reader that
// touches every byte cannot beat). Every reader's result is checked after its timed loop: the
// number of items and the last item's subject (libwbxml2's tree through its XML writer).
//
// Each benchmark runs in repetitions interleaved at random with the others' (Google Benchmark's
// random interleaving), so that a change in the machine's load falls on both sides of a ratio
// alike; each ratio divides the medians of the repetitions. Options on the command line replace
// these (--benchmark_repetitions=1 --benchmark_enable_random_interleaving=false: one run each, in
// order).
#include "BenchmarkSupport.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderClientChanges.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/elements/AirSyncParser.h"
#include "activesync/elements/EmailParser.h"
#include "activesync/elements/ItemContainer.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <wbxml/wbxml.h>

// libwbxml2's tree decoder: exported by the library, but Debian ships no header for it.
extern "C" {
// Only declared, never defined: the benchmark holds the tree through a pointer and hands it back
// to the library, so the layout is not needed here.
struct WBXMLTree_s;
// These declarations are written by hand and have C linkage, so the symbol name carries no
// parameter types. A signature that differs from the library's would still link and then fail at
// run time.
WBXMLError wbxml_tree_from_wbxml(WB_UTINY* wbxml, WB_ULONG wbxml_len, WBXMLLanguage lang,
                                 WBXMLCharsetMIBEnum charset, WBXMLTree_s** tree);
WBXMLError wbxml_tree_to_xml(WBXMLTree_s* tree, WB_UTINY** xml, WB_ULONG* xml_len, WBXMLGenXMLParams* params);
void wbxml_tree_destroy(WBXMLTree_s* tree);
}

namespace {

// A Sync reply with `items` mail items of about 900 bytes each.
QByteArray syncReply(int items) {
    // The replacement has the same length as what it replaces: 560 characters are 80 runs of
    // seven, each becoming "Hello, ", so the body stays 560 characters long.
    const QString body =
        QString(560, QLatin1Char('x')).replace(QStringLiteral("xxxxxxx"), QStringLiteral("Hello, "));
    Serializer s;
    // Every startTag needs its endTag. Sync, Collections, Collection and Commands are opened here
    // and stay open during the loop; the four endTag calls after it close them, before done().
    s.startTag(astag::SyncSync);
    s.startTag(astag::SyncCollections);
    s.startTag(astag::SyncCollection);
    s.serializeStringWithTag(QStringLiteral("1-3"), astag::SyncSyncKey);
    s.serializeStringWithTag(QStringLiteral("5"), astag::SyncCollectionId);
    s.serializeIntWithTag(1, astag::SyncStatus);
    s.startTag(astag::SyncCommands);
    for (int i = 0; i < items; ++i) {
        // Each item opens Add and ApplicationData, and the last two endTag calls of the loop body
        // close them. Body and Flag are opened and closed in between.
        s.startTag(astag::SyncAdd);
        s.serializeStringWithTag(QStringLiteral("5:%1").arg(i), astag::SyncServerId);
        s.startTag(astag::SyncApplicationData);
        s.serializeStringWithTag(QStringLiteral("\"Anna Berg\" <anna.berg@example.com>"), astag::EmailTo);
        s.serializeStringWithTag(QStringLiteral("\"Test User\" <test.user@example.com>"), astag::EmailFrom);
        s.serializeStringWithTag(QStringLiteral("Quarterly report, part %1").arg(i), astag::EmailSubject);
        s.serializeStringWithTag(QStringLiteral("2026-12-17T09:30:00.000Z"), astag::EmailDateReceived);
        s.serializeStringWithTag(QStringLiteral("Anna Berg"), astag::EmailDisplayTo);
        s.serializeStringWithTag(QStringLiteral("Quarterly report"), astag::EmailThreadTopic);
        s.serializeIntWithTag(1, astag::EmailImportance);
        s.serializeIntWithTag(i % 2, astag::EmailRead);
        s.startTag(astag::BaseBody);
        s.serializeIntWithTag(1, astag::BaseType);
        // size() counts UTF-16 units, which equals the byte count only because this body is ASCII.
        // realisticXml has other scripts and counts the UTF-8 bytes instead.
        s.serializeIntWithTag(body.size(), astag::BaseEstimatedDataSize);
        s.serializeStringWithTag(body, astag::BaseData);
        s.endTag();
        s.serializeStringWithTag(QStringLiteral("IPM.Note"), astag::EmailMessageClass);
        s.serializeStringWithTag(QStringLiteral("65001"), astag::EmailInternetCPID);
        // An element with no content, as realisticXml also writes for an Add without a flag
        // status.
        s.startTag(astag::EmailFlag);
        s.endTag();
        s.serializeStringWithTag(QStringLiteral("urn:content-classes:message"), astag::EmailContentClass);
        s.serializeIntWithTag(1, astag::BaseNativeBodyType);
        s.serializeOpaqueDataWithTag(QByteArray(16, '\x5A'), astag::Email2ConversationId);
        s.serializeOpaqueDataWithTag(QByteArray(5, '\x01'), astag::Email2ConversationIndex);
        s.endTag();
        s.endTag();
    }
    s.endTag();
    s.endTag();
    s.endTag();
    s.endTag();
    s.done();
    return s.getDataBuffer();
}

// Items are numbered from 0, so 100 items end with "Quarterly report, part 99". xmlHolds also
// calls this with items + 1 to get the subject that must not occur, here part 100.
QString lastSubject(int items) {
    return QStringLiteral("Quarterly report, part %1").arg(items - 1);
}

// libwbxml2's XML text of a reply; empty when it fails.
QByteArray libwbxml2Xml(const QByteArray& data) {
    // Conversion is a sequence: create the converter, set the language, run, destroy. The XML text
    // comes back in a buffer of its own, which this function has to free.
    WBXMLConvWBXML2XML* conv = nullptr;
    if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK)
        return {};
    wbxml_conv_wbxml2xml_set_language(conv, WBXML_LANG_ACTIVESYNC);
    WB_UTINY* xml = nullptr;
    WB_ULONG xmlLength = 0;
    // The library takes a non-const pointer, hence the const_cast on bytes the caller still owns.
    const WBXMLError result =
        wbxml_conv_wbxml2xml_run(conv, reinterpret_cast<WB_UTINY*>(const_cast<char*>(data.constData())),
                                 static_cast<WB_ULONG>(data.size()), &xml, &xmlLength);
    wbxml_conv_wbxml2xml_destroy(conv);
    QByteArray out;
    // The constructor copies the text, so the library's buffer can be freed right after. On
    // failure out stays empty, which callers take as the error.
    if (result == WBXML_OK)
        out = QByteArray(reinterpret_cast<const char*>(xml), static_cast<qsizetype>(xmlLength));
    // Runs on the failure path too, where xml may still be null; free accepts null.
    std::free(xml);
    return out;
}

// An XML document encoded by the xml2wbxml program; empty when it fails.
QByteArray xml2wbxml(const QByteArray& document) {
    // The directory and both files in it are deleted when dir goes out of scope, so the result has
    // to be read into memory before returning.
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("reply.xml"));
    const QString out = dir.filePath(QStringLiteral("reply.wbxml"));
    QFile xml(in);
    // Writing nothing also counts as failure. An empty document, which is what libwbxml2Xml
    // returns when it fails, therefore ends here and not in the external program.
    if (!xml.open(QIODevice::WriteOnly) || xml.write(document) <= 0)
        return {};
    // Closing flushes Qt's buffer. Without it the other process could read an incomplete file.
    xml.close();
    QProcess program;
    // The program is found through the PATH, and its arguments go as a list with no shell between,
    // so the file paths need no quoting.
    program.start(QStringLiteral("xml2wbxml"),
                  {QStringLiteral("-v"), QStringLiteral("1.3"), QStringLiteral("-n"), QStringLiteral("-a"),
                   QStringLiteral("-o"), out, in});
    // waitForFinished returns false after 60 seconds and also when the program could not be
    // started, so a machine without xml2wbxml gets an empty result here.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

// The same document as our writer's bytes, encoded by the xml2wbxml program.
QByteArray encodedByXml2wbxml(const QByteArray& ours) {
    // Two steps: libwbxml2 turns our bytes into XML, then the program encodes that XML. A failure
    // in either step comes out as an empty array.
    return xml2wbxml(libwbxml2Xml(ours));
}

// ---- Realistic replies ----

// What one command of a realistic reply holds, for its XML and for the checks of each reader.
struct ReplyAttachment {
    // The reference is the string the reply carries as FileReference, and the size is its
    // EstimatedDataSize.
    QString name, reference;
    qint64 size = 0;
};
// Which fields count depends on kind. A Delete is written with its serverId alone, a Change adds
// read and a possible flagStatus, and an Add uses them all.
struct ReplyItem {
    enum Kind { Add, Change, Delete } kind = Add;
    QString serverId;
    QString from, to, cc, subject, received, body;
    int bodyType = 1;
    int read = 0;
    int flagStatus = 0; // 0: no flag element
    QStringList categories;
    std::vector<ReplyAttachment> attachments;
};

// Numbers from a fixed seed, so that every run reads the same replies.
struct Draw {
    // Unsigned on purpose: the multiplication in below() wraps modulo 2^32, which is well defined
    // for quint32 and would be undefined for a signed type.
    quint32 state;
    explicit Draw(quint32 seed)
        : state(seed) {}
    // Returns a number from 0 to n - 1 and advances the state. n must be above 0, since it is the
    // divisor. From state 0 the next state is 1013904223; shifted by 8 that is 3960563, so
    // below(20) gives 3.
    int below(int n) {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after short cycles, so eight of them are
        // dropped. The 24 bits left reach about 16.7 million, well above the largest n used here,
        // 2,000,000.
        return static_cast<int>((state >> 8) % static_cast<quint32>(n));
    }
    // The array comes by reference, so its length N is known from its type and a table can grow
    // without a count to update. A longer table does change which entries are picked, and with
    // them the replies.
    template <typename T, std::size_t N> const T& pick(const T (&from)[N]) { return from[below(int(N))]; }
};

// Names and addresses of several scripts, subjects and body paragraphs in several languages (some
// with characters XML escapes), attachment names; each item picks its own.
const char16_t* const kFirstNames[] = {u"Anna", u"José", u"Łukasz",  u"太郎",  u"Σοφία", u"Zoë",
                                       u"Иван", u"محمد", u"Mélanie", u"Søren", u"Priya", u"Ngozi"};
const char16_t* const kLastNames[] = {u"Berg",   u"Álvarez", u"Wróbel", u"山田", u"Παπαδοπούλου", u"Ødegård",
                                      u"Петров", u"علي",     u"Dupré",  u"Kjær", u"Raman",        u"Okafor"};
const char* const kDomains[] = {"example.com", "example.de", "example.pl",
                                "example.jp",  "example.gr", "example.no"};
// "%1" is where realisticItems puts the item's index; entries without it are used as they stand.
// The "&" and "<" in some of them make the escaping matter.
const char16_t* const kSubjects[] = {u"Re: Angebot für Q%1 – Überarbeitung",
                                     u"Besprechung am Freitag ☕",
                                     u"Projekt «Nordlicht», Stand %1",
                                     u"会議の議事録 (第%1回)",
                                     u"Счёт № %1 за декабрь",
                                     u"Fwd: Résumé des décisions",
                                     u"Q&A session follow-up <draft %1>",
                                     u"Εβδομαδιαία αναφορά %1",
                                     u"Invitation: team lunch 🍕",
                                     u"Server migration tonight, window %1"};
// Joined into bodies by realisticItems, with blank lines for plain text or paragraph tags for
// HTML. Characters outside ASCII make the byte length differ from the character count.
const char16_t* const kParagraphs[] = {
    u"Hallo zusammen, anbei die überarbeitete Fassung des Angebots. Bitte prüft die Änderungen bis Freitag.",
    u"Merci pour votre retour rapide. Nous avons intégré les remarques de l’équipe juridique.",
    u"お疲れ様です。添付の資料をご確認ください。来週の会議で議論したいと思います。",
    u"Добрый день! Направляю счёт за декабрь. Оплата в течение 14 дней.",
    u"The migration starts at 22:00 UTC; expect up to 15 minutes of downtime for mail & calendar.",
    u"Καλημέρα σας, η εβδομαδιαία αναφορά είναι συνημμένη.",
    u"Cześć, czy możemy przesunąć spotkanie na środę? Dziękuję!",
    u"If the numbers look off (e.g. < 0 or > 100%), tell me before the board meeting.",
    u"Hei! Vi sees på lunsj kl. 12 – jeg har bestilt bord til åtte."};
const char16_t* const kAttachmentNames[] = {u"Bericht März.pdf",     u"議事録.docx", u"figures Q4.xlsx",
                                            u"photo_2026-12-01.jpg", u"Счёт.pdf",    u"résumé.txt"};
const char16_t* const kCategories[] = {u"Projekt Ω", u"Finance", u"顧客", u"Privé", u"Follow-up"};

QString person(Draw& draw) {
    const QString first = QString::fromUtf16(draw.pick(kFirstNames));
    const QString last = QString::fromUtf16(draw.pick(kLastNames));
    const int n = draw.below(40);
    // The call with two arguments fills %1 and %2 in one pass; each later arg() fills the lowest
    // marker still left, so n goes to %3 and the domain to %4.
    return QStringLiteral("\"%1 %2\" <user%3@%4>")
        .arg(first, last)
        .arg(n)
        .arg(QLatin1String(draw.pick(kDomains)));
}

// Builds the list that serves twice: realisticXml writes the reply from it, and ourDifference and
// xmlDifference check the readers against it. All values come from one Draw, so a draw added,
// removed or moved changes everything drawn after it.
std::vector<ReplyItem> realisticItems(int count) {
    // The count is part of the seed: 100 items start from 20261328 and 1,000 from 20262228. The
    // short reply is therefore not the beginning of the long one.
    Draw draw(20261228u + static_cast<quint32>(count));
    std::vector<ReplyItem> items;
    for (int i = 0; i < count; ++i) {
        ReplyItem item;
        const int kind = draw.below(20);
        // Of the 20 values, 0 to 15 give an Add (80 %), 16 to 18 a Change (15 %) and 19 a Delete
        // (5 %).
        item.kind = kind < 16 ? ReplyItem::Add : kind < 19 ? ReplyItem::Change : ReplyItem::Delete;
        // Built from the index, so the ids are unique within a reply: 5:1000, 5:1001 and so on.
        // The checks name an item by this id when something differs.
        item.serverId = QStringLiteral("5:%1").arg(1000 + i);
        item.read = draw.below(2);
        if (item.kind == ReplyItem::Add) {
            item.from = person(draw);
            item.to = person(draw) + QStringLiteral(", ") + person(draw);
            if (draw.below(3) == 0)
                item.cc = person(draw);
            // replace() and not arg(), because some subjects have no "%1": replace() leaves those
            // alone, while arg() would print a warning.
            item.subject =
                QString::fromUtf16(draw.pick(kSubjects)).replace(QStringLiteral("%1"), QString::number(i));
            // Days run from 1 to 28 and each number is padded to two digits, so day 7 at 9:05:03
            // becomes 2026-12-07T09:05:03.000Z.
            item.received = QStringLiteral("2026-12-%1T%2:%3:%4.000Z")
                                .arg(1 + draw.below(28), 2, 10, QChar(u'0'))
                                .arg(draw.below(24), 2, 10, QChar(u'0'))
                                .arg(draw.below(60), 2, 10, QChar(u'0'))
                                .arg(draw.below(60), 2, 10, QChar(u'0'));
            QStringList paragraphs;
            // The draw is in the loop's initialiser and so is made once, giving 1 to 12
            // paragraphs. In the condition it would be drawn again on every pass. The loops for
            // categories and attachments are built the same way.
            for (int p = 1 + draw.below(12); p > 0; --p)
                paragraphs << QString::fromUtf16(draw.pick(kParagraphs));
            // Type 1 is the plain text body and type 2 the HTML one. The tags of an HTML body are
            // part of its text, so they are escaped as a whole when the XML is written.
            item.bodyType = draw.below(2) == 0 ? 1 : 2;
            item.body = item.bodyType == 1 ? paragraphs.join(QStringLiteral("\n\n"))
                                           : QStringLiteral("<html><body><p>") +
                                                 paragraphs.join(QStringLiteral("</p>\n<p>")) +
                                                 QStringLiteral("</p></body></html>");
            if (draw.below(4) == 0)
                item.flagStatus = 2;
            // One Add in four, on average, gets one or two categories. Picks are independent, so
            // the same category can come twice.
            for (int c = draw.below(4) == 0 ? 1 + draw.below(2) : 0; c > 0; --c)
                item.categories << QString::fromUtf16(draw.pick(kCategories));
            // One Add in three, on average, gets 1 to 3 attachments, numbered downwards. In the
            // reference only %1 and %2 are filled, since arg() takes the lowest marker first: item
            // 7 with a = 2 gives "5%3a1007%3a2". A third arg() call would replace the "%3" that
            // has to stay in the text.
            for (int a = draw.below(3) == 0 ? 1 + draw.below(3) : 0; a > 0; --a)
                item.attachments.push_back({QString::fromUtf16(draw.pick(kAttachmentNames)),
                                            QStringLiteral("5%3a%1%3a%2").arg(1000 + i).arg(a),
                                            1000 + draw.below(2000000)});
        } else if (item.kind == ReplyItem::Change) {
            // One Change in three, on average, carries flag status 1; the others stay at 0 and are
            // written without a Flag element.
            item.flagStatus = draw.below(3) == 0 ? 1 : 0;
        }
        items.push_back(std::move(item));
    }
    return items;
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped(); // & < > and "
}

// The reply's XML as a server's would be before its encoder: the Email, AirSyncBase and Tasks pages.
QByteArray realisticXml(const std::vector<ReplyItem>& items) {
    // Leaves Sync, Collections, Collection and Commands open for the loop to fill; the literal
    // after the loop closes them in reverse order. The prefixes declared here are the ones the
    // element names below use.
    QString x = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD "
        "ActiveSync//EN\" \"http://www.microsoft.com/\">\n<Sync xmlns=\"AirSync:\" xmlns:email=\"Email:\" "
        "xmlns:airsyncbase=\"AirSyncBase:\" "
        "xmlns:tasks=\"Tasks:\"><Collections><Collection><SyncKey>1-3</SyncKey>"
        "<CollectionId>5</CollectionId><Status>1</Status><Commands>");
    // Appends one element with text to x, which it captures by reference, so the order of calls is
    // the order in the document. The value is escaped and the name is not, so names must be plain
    // literals.
    const auto element = [&x](const char* name, const QString& value) {
        x += QLatin1Char('<') + QLatin1String(name) + QLatin1Char('>') + escaped(value) +
             QStringLiteral("</") + QLatin1String(name) + QLatin1Char('>');
    };
    for (const ReplyItem& item : items) {
        if (item.kind == ReplyItem::Delete) {
            x += QStringLiteral("<Delete>");
            element("ServerId", item.serverId);
            x += QStringLiteral("</Delete>");
            continue;
        }
        const bool add = item.kind == ReplyItem::Add;
        x += add ? QStringLiteral("<Add>") : QStringLiteral("<Change>");
        element("ServerId", item.serverId);
        x += QStringLiteral("<ApplicationData>");
        if (add) {
            element("email:To", item.to);
            if (!item.cc.isEmpty())
                element("email:Cc", item.cc);
            element("email:From", item.from);
            element("email:Subject", item.subject);
            element("email:DateReceived", item.received);
            element("email:DisplayTo", item.to.section(QLatin1Char('"'), 1, 1));
            element("email:ThreadTopic", item.subject);
            element("email:Importance", QStringLiteral("1"));
        }
        element("email:Read", QString::number(item.read));
        // The wrapper element is left out when there is nothing to put in it.
        if (add && !item.attachments.empty()) {
            x += QStringLiteral("<airsyncbase:Attachments>");
            for (const ReplyAttachment& a : item.attachments) {
                x += QStringLiteral("<airsyncbase:Attachment>");
                element("airsyncbase:DisplayName", a.name);
                element("airsyncbase:FileReference", a.reference);
                element("airsyncbase:Method", QStringLiteral("1"));
                element("airsyncbase:EstimatedDataSize", QString::number(a.size));
                x += QStringLiteral("</airsyncbase:Attachment>");
            }
            x += QStringLiteral("</airsyncbase:Attachments>");
        }
        if (add) {
            x += QStringLiteral("<airsyncbase:Body>");
            element("airsyncbase:Type", QString::number(item.bodyType));
            // Counted in UTF-8 bytes, the form the reply carries: "März" is 4 UTF-16 units but 5
            // bytes.
            element("airsyncbase:EstimatedDataSize", QString::number(item.body.toUtf8().size()));
            element("airsyncbase:Data", item.body);
            x += QStringLiteral("</airsyncbase:Body>");
            element("email:MessageClass", QStringLiteral("IPM.Note"));
            element("email:InternetCPID", QStringLiteral("65001"));
        }
        // An Add without a status still gets an empty Flag element, while a Change without one
        // gets none. In both cases ourDifference expects the reader to report no status.
        if (item.flagStatus > 0 || add) {
            x += QStringLiteral("<email:Flag>");
            if (item.flagStatus > 0) {
                // libwbxml2's table names the flag's Status of the Email page FlagStatus (its "Status"
                // is AirSync's, which it would encode instead).
                element("email:FlagStatus", QString::number(item.flagStatus));
                element("email:FlagType", QStringLiteral("Follow up"));
                element("tasks:StartDate", QStringLiteral("2026-12-18T00:00:00.000Z"));
                element("tasks:DueDate", QStringLiteral("2026-12-20T00:00:00.000Z"));
            }
            x += QStringLiteral("</email:Flag>");
        }
        if (add) {
            element("email:ContentClass", QStringLiteral("urn:content-classes:message"));
            element("airsyncbase:NativeBodyType", QString::number(item.bodyType));
            // Left out when empty; ourDifference treats a missing list and an empty one as equal.
            if (!item.categories.isEmpty()) {
                x += QStringLiteral("<email:Categories>");
                for (const QString& c : item.categories)
                    element("email:Category", c);
                x += QStringLiteral("</email:Categories>");
            }
        }
        x += QStringLiteral("</ApplicationData>");
        x += add ? QStringLiteral("</Add>") : QStringLiteral("</Change>");
    }
    x += QStringLiteral("</Commands></Collection></Collections></Sync>\n");
    return x.toUtf8();
}

// The items of a realistic reply of `count` commands, made once.
const std::vector<ReplyItem>& realisticReplyItems(int count) {
    // Lives until the program ends. References into a std::map stay valid when other entries are
    // added, so the caller may keep the one returned. There is no lock, which fits benchmarks that
    // run on a single thread, as these do.
    static std::map<int, std::vector<ReplyItem>> made;
    auto found = made.find(count);
    // The items are generated only when the count is not there yet, so the encoder and both checks
    // see the very same list.
    if (found == made.end())
        found = made.emplace(count, realisticItems(count)).first;
    return found->second;
}

// Our reader's commands, one by one, against the reply's items; the first difference, or empty.
QString ourDifference(const SyncResponse& response, const std::vector<ReplyItem>& items) {
    const auto& collections = response.collections();
    // Tested before the dereference below. A reply has exactly one collection, so another number
    // is already a difference.
    if (collections.size() != 1 || !collections[0]->commands)
        return QStringLiteral("no collection with commands");
    const SyncCommands& commands = *collections[0]->commands;
    // The reader sorts commands into three lists while items keeps the document's order, so each
    // list has its own cursor. For Add, Delete, Add the loop compares added[0], deleted[0] and
    // added[1].
    size_t adds = 0, changes = 0, deletes = 0;
    for (const ReplyItem& item : items) {
        const auto differs = [&item](const char* what) {
            return QStringLiteral("item %1: %2").arg(item.serverId, QLatin1String(what));
        };
        if (item.kind == ReplyItem::Delete) {
            // The bounds test comes first and || stops there, so a list that is too short is
            // reported and never indexed past its end.
            if (deletes >= commands.deletedCommands().size() ||
                commands.deletedCommands()[deletes++].serverId != item.serverId)
                return differs("delete");
            continue;
        }
        const bool add = item.kind == ReplyItem::Add;
        // Guards the indexing below for whichever of the two lists this item belongs to.
        if (add ? adds >= commands.addedCommands().size() : changes >= commands.changedCommands().size())
            return differs("missing");
        // Has to be read before the next statement, which moves the cursor on; after it the index
        // would point at the following command.
        const QString& serverId =
            add ? commands.addedCommands()[adds].serverId : commands.changedCommands()[changes].serverId;
        const auto& data = add ? commands.addedCommands()[adds++].applicationData
                               : commands.changedCommands()[changes++].applicationData;
        if (serverId != item.serverId || !data || !data->email)
            return differs("server id or data");
        const EmailParser& email = *data->email;
        // Compared as optionals, so a missing Read element counts as a difference even where 0 is
        // expected.
        if (email.read != std::optional<qint64>(item.read))
            return differs("read");
        // A missing Flag element and one without a status both become an empty optional.
        const std::optional<qint64> flag = email.flag ? email.flag->status : std::nullopt;
        if (item.flagStatus > 0 ? flag != std::optional<qint64>(item.flagStatus) : flag.has_value())
            return differs(QStringLiteral("flag %1, the reply's %2")
                               .arg(flag ? QString::number(*flag) : QStringLiteral("none"))
                               .arg(item.flagStatus)
                               .toUtf8()
                               .constData());
        // A Change is written with only the read state and a possible flag, so the comparisons
        // from here on have nothing to match for it.
        if (!add)
            continue;
        if (email.from != item.from || email.to != item.to || email.cc != item.cc ||
            email.subject != item.subject)
            return differs("addresses or subject");
        if (email.categories.value_or(QStringList()) != item.categories)
            return differs("categories");
        const AirSyncParser* base = data->airSync.get();
        if (!base || !base->body || base->body->type != std::optional<qint64>(item.bodyType) ||
            base->body->data.toString() != item.body)
            return differs("body");
        // Equal counts are what keep the index in the loop below within range.
        if (base->attachments.size() != static_cast<qsizetype>(item.attachments.size()))
            return differs("attachment count");
        for (size_t a = 0; a < item.attachments.size(); ++a) {
            const auto& got = *base->attachments[static_cast<qsizetype>(a)];
            if (got.displayName != item.attachments[a].name ||
                got.fileReference != item.attachments[a].reference ||
                got.estimatedDataSize != std::optional<qint64>(item.attachments[a].size))
                return differs("attachment");
        }
    }
    // The loop only shows that every expected command is there. A cursor short of its list's end
    // means the reader produced commands the reply does not hold.
    if (adds != commands.addedCommands().size() || changes != commands.changedCommands().size() ||
        deletes != commands.deletedCommands().size())
        return QStringLiteral("more commands than the reply's");
    return {};
}

// An XML text with its five entities replaced by their characters.
QString xmlUnescaped(QByteArrayView text) {
    QString t = QString::fromUtf8(text);
    // The ampersand has to come last. Text that was "&lt;" is written as "&amp;lt;" and must come
    // back as "&lt;"; with "&amp;" replaced first, the next replacement would turn it into "<".
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return t;
}

// libwbxml2's XML text (of its tree), command by command, against the reply's items: each command's
// element, in order, holds the item's values as element texts.
QString xmlDifference(const QByteArray& xml, const std::vector<ReplyItem>& items) {
    // Moves to the end of each command found, so the next search starts behind it and the commands
    // have to appear in the order of items.
    qsizetype at = 0;
    for (const ReplyItem& item : items) {
        const QByteArray name = item.kind == ReplyItem::Add      ? "Add"
                                : item.kind == ReplyItem::Change ? "Change"
                                                                 : "Delete";
        // Searched in the text while it is still escaped: a "<" there belongs to a tag, so a
        // subject or body cannot be mistaken for one. Unescaping waits until the command is cut
        // out.
        const qsizetype start = xml.indexOf(QByteArray("<" + name + ">"), at);
        const qsizetype end = start < 0 ? -1 : xml.indexOf(QByteArray("</" + name + ">"), start);
        if (end < 0)
            return QStringLiteral("item %1: no %2 element").arg(item.serverId, QString::fromLatin1(name));
        // The command's elements, each text unescaped.
        const QString command = xmlUnescaped(QByteArrayView(xml).sliced(start, end - start));
        at = end;
        // Collects everything the command must contain. For a Delete that is only the server id.
        QStringList values{item.serverId};
        if (item.kind != ReplyItem::Delete)
            values << QString::number(item.read);
        if (item.flagStatus > 0)
            values << QString::number(item.flagStatus);
        if (item.kind == ReplyItem::Add) {
            values << item.from << item.to << item.subject << item.body << item.categories;
            if (!item.cc.isEmpty())
                values << item.cc;
            for (const ReplyAttachment& a : item.attachments)
                values << a.name << a.reference << QString::number(a.size);
        }
        // Each value is looked up with the ">" before it and the "</" after it, so it has to be an
        // element's whole text: 5:1007 is searched as ">5:1007</" and 5:10071 does not match.
        // Attributes on the start tag do no harm, and the element's name is not compared.
        for (const QString& value : values)
            if (!command.contains(QLatin1Char('>') + value + QStringLiteral("</")))
                return QStringLiteral("item %1: %2 not found").arg(item.serverId, value.left(40));
    }
    return {};
}

// The numbers are the benchmarks' first argument and so become part of their names; argsName
// builds the same names from them.
enum Encoding { kOurs = 0, kXml2wbxml = 1, kRealistic = 2 };

// The reply of `items` items in an encoding, made once.
const QByteArray& reply(int encoding, int items) {
    // Keyed by encoding and item count. The benchmarks fetch their reply before the timed loop, so
    // generating it and running xml2wbxml are not measured. A failed encoding is stored too, as an
    // empty array, and is not tried again.
    static std::map<std::pair<int, int>, QByteArray> replies;
    auto found = replies.find({encoding, items});
    if (found == replies.end()) {
        QByteArray bytes;
        // The realistic reply starts as XML and is encoded by the program alone. The uniform one
        // starts as our writer's bytes, used directly or encoded again.
        if (encoding == kRealistic)
            bytes = xml2wbxml(realisticXml(realisticReplyItems(items)));
        else
            bytes = encoding == kOurs ? syncReply(items) : encodedByXml2wbxml(syncReply(items));
        found = replies.emplace(std::pair{encoding, items}, bytes).first;
    }
    return found->second;
}

const QByteArray& reply(const benchmark::State& state) {
    // The order of the two arguments is set by replyArgs: encoding first, then items.
    return reply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// Items and the last one's subject in libwbxml2's XML text.
bool xmlHolds(const QByteArray& xml, int items) {
    // The subject's element carries its code page's namespace: <Subject xmlns="Email:">.
    return xml.count("<Add>") == items &&
           xml.contains(QByteArray(">" + lastSubject(items).toUtf8() + "</Subject>")) &&
           !xml.contains(QByteArray(">" + lastSubject(items + 1).toUtf8() + "</Subject>"));
}

// libwbxml2's XML text against the reply's items: each one for a realistic reply, else the count of
// items and the last subject.
bool xmlMatches(const QByteArray& xml, const benchmark::State& state) {
    const int items = static_cast<int>(state.range(1));
    if (state.range(0) != kRealistic)
        return xmlHolds(xml, items);
    const QString difference = xmlDifference(xml, realisticReplyItems(items));
    // The caller gets only true or false, so the details go to stderr here.
    if (!difference.isEmpty())
        std::fprintf(stderr, "libwbxml2's XML: %s\n", qPrintable(difference));
    return difference.isEmpty();
}

void BM_ParseSyncReply(benchmark::State& state) {
    const QByteArray& data = reply(state);
    const int items = static_cast<int>(state.range(1));
    // An encoding that failed, for instance because xml2wbxml is not installed, shows up as an
    // error of this benchmark and not as a very short time.
    if (data.isEmpty()) {
        state.SkipWithError("the reply could not be made");
        return;
    }
    // Declared outside the loop so that the last iteration's response is still there for the check
    // after timing. emplace() destroys the one before it, so freeing the objects is part of the
    // measured time.
    std::optional<SyncResponse> response;
    const auto read = [&] {
        response.emplace(data);
        response->parse();
        benchmark::DoNotOptimize(response->collections().size());
    };
    benchsupport::warmUp(0.1, read);
    for (auto _ : state)
        read();
    if (state.range(0) == kRealistic) {
        const QString difference = ourDifference(*response, realisticReplyItems(items));
        if (!difference.isEmpty())
            state.SkipWithError(
                ("our reader's items differ from the reply's: " + difference.toStdString()).c_str());
    } else {
        const auto& collections = response->collections();
        // Null when the response does not have exactly one collection with commands, which the
        // test below turns into an error.
        const auto* adds = collections.size() == 1 && collections[0]->commands
                               ? &collections[0]->commands->addedCommands()
                               : nullptr;
        // The size is compared first, and items is never 0 here, so back() is not called on an
        // empty list.
        const bool whole = adds && adds->size() == static_cast<size_t>(items) &&
                           adds->back().applicationData && adds->back().applicationData->email &&
                           adds->back().applicationData->email->subject == lastSubject(items);
        if (!whole)
            state.SkipWithError("our reader's items differ from the reply's");
    }
    // Gives the report a throughput: the bytes of one reply times the number of iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Libwbxml2Decode(benchmark::State& state) {
    const QByteArray& data = reply(state);
    benchsupport::warmUp(0.1, [&data] { benchmark::DoNotOptimize(libwbxml2Xml(data)); });
    for (auto _ : state) {
        // The converter is created and destroyed in every iteration, so its setup counts towards
        // the time, just as our reader builds a new SyncResponse each time.
        WBXMLConvWBXML2XML* conv = nullptr;
        if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK) {
            state.SkipWithError("libwbxml2 converter");
            return;
        }
        wbxml_conv_wbxml2xml_set_language(conv, WBXML_LANG_ACTIVESYNC);
        WB_UTINY* xml = nullptr;
        WB_ULONG xmlLength = 0;
        const WBXMLError result =
            wbxml_conv_wbxml2xml_run(conv, reinterpret_cast<WB_UTINY*>(const_cast<char*>(data.constData())),
                                     static_cast<WB_ULONG>(data.size()), &xml, &xmlLength);
        wbxml_conv_wbxml2xml_destroy(conv);
        if (result != WBXML_OK) {
            state.SkipWithError("libwbxml2 failed to decode");
            return;
        }
        benchmark::DoNotOptimize(xmlLength);
        // Every iteration gets a new buffer from the library, so it is freed within the loop and
        // its release is timed as well.
        std::free(xml);
    }
    // The same conversion once more, for its result.
    if (!xmlMatches(libwbxml2Xml(data), state))
        state.SkipWithError("libwbxml2's XML differs from the reply's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Libwbxml2Tree(benchmark::State& state) {
    const QByteArray& data = reply(state);
    benchsupport::warmUp(0.1, [&data] {
        WBXMLTree_s* tree = nullptr;
        wbxml_tree_from_wbxml(reinterpret_cast<WB_UTINY*>(const_cast<char*>(data.constData())),
                              static_cast<WB_ULONG>(data.size()), WBXML_LANG_ACTIVESYNC,
                              WBXML_CHARSET_UNKNOWN, &tree);
        // A failed decode may leave the pointer null, and then there is nothing to destroy.
        if (tree)
            wbxml_tree_destroy(tree);
    });
    // Kept outside the loop so that the last tree survives for the check. Each iteration first
    // destroys the tree of the one before, which puts the release into the measured time, as with
    // our reader's response.
    WBXMLTree_s* tree = nullptr;
    for (auto _ : state) {
        if (tree)
            wbxml_tree_destroy(tree);
        // Without the reset, a failed call could leave the pointer on the tree just destroyed, and
        // the null test below would not notice.
        tree = nullptr;
        const WBXMLError result = wbxml_tree_from_wbxml(
            reinterpret_cast<WB_UTINY*>(const_cast<char*>(data.constData())),
            static_cast<WB_ULONG>(data.size()), WBXML_LANG_ACTIVESYNC, WBXML_CHARSET_UNKNOWN, &tree);
        if (result != WBXML_OK || !tree) {
            state.SkipWithError("libwbxml2 failed to build its tree");
            return;
        }
        benchmark::DoNotOptimize(tree);
    }
    // The last tree, written out by libwbxml2 itself, holds the reply's items.
    WBXMLGenXMLParams params{};
    // The parameters start zeroed and only these two are set; the compact form asks for no
    // indentation.
    params.gen_type = WBXML_GEN_XML_COMPACT;
    params.lang = WBXML_LANG_ACTIVESYNC;
    WB_UTINY* xml = nullptr;
    WB_ULONG xmlLength = 0;
    // Without a tree the writer is not called and text stays empty, which then fails the
    // comparison.
    const bool written = tree && wbxml_tree_to_xml(tree, &xml, &xmlLength, &params) == WBXML_OK;
    const QByteArray text =
        written ? QByteArray(reinterpret_cast<const char*>(xml), static_cast<qsizetype>(xmlLength))
                : QByteArray();
    // The text was copied above, so both the buffer and the tree can go before the check.
    std::free(xml);
    if (tree)
        wbxml_tree_destroy(tree);
    if (!xmlMatches(text, state))
        state.SkipWithError("libwbxml2's tree differs from the reply's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Memchr(benchmark::State& state) {
    // Always the reply of 1,000 items in our own encoding; main compares this time with our
    // reader's on the same bytes.
    const QByteArray& data = reply(kOurs, 1000);
    for (auto _ : state) {
        // A byte the reply does not hold: memchr reads all of it.
        const void* found = std::memchr(data.constData(), 0xFF, static_cast<size_t>(data.size()));
        // A hit would mean that memchr stopped early and its time did not cover the whole buffer,
        // so the result is discarded.
        if (found) {
            state.SkipWithError("the reply holds the byte searched for");
            return;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_ByteLoop(benchmark::State& state) {
    const QByteArray& data = reply(kOurs, 1000);
    for (auto _ : state) {
        // A checksum whose every step depends on the one before: the compiler cannot vectorise it.
        unsigned sum = 0;
        // The cast makes each byte count from 0 to 255, whether or not char is signed. Bytes 1 and
        // 2 give 0 * 31 + 1 = 1, then 1 * 31 + 2 = 33; larger sums wrap, which is defined for
        // unsigned.
        for (const char c : data)
            sum = sum * 31 + static_cast<unsigned char>(c);
        // Marks the sum as used; otherwise the compiler could drop the loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_WriteSyncRequest200Changes(benchmark::State& state) {
    SyncRequestFolder folder;
    folder.serverId = QStringLiteral("5");
    folder.syncKey = QStringLiteral("1-3");
    folder.itemCountWindowSize = 50;
    QStringList read, unread, deleted, cleared;
    // Fills four lists of 50 ids that do not overlap: 0 to 49 read, 50 to 99 unread, 100 to 149
    // deleted, 150 to 199 cleared.
    for (int i = 0; i < 50; ++i) {
        read << QStringLiteral("5:%1").arg(i);
        unread << QStringLiteral("5:%1").arg(i + 50);
        deleted << QStringLiteral("5:%1").arg(i + 100);
        cleared << QStringLiteral("5:%1").arg(i + 150);
    }
    // Built once before the loop, so only serializeRequest is timed. Mind the argument order:
    // cleared comes before deleted, with an empty list ahead of both.
    const EmailSyncRequest request(folder, read, unread, {}, cleared, deleted);
    for (auto _ : state)
        benchmark::DoNotOptimize(request.serializeRequest(14.1).size());
}

void replyArgs(benchmark::internal::Benchmark* b) {
    // Three encodings and two sizes make six runs of each benchmark this is applied to.
    for (const int encoding : {kOurs, kXml2wbxml, kRealistic})
        for (const int items : {100, 1000})
            b->Args({encoding, items});
    // These labels end up in the benchmark's name, as in "/xml2wbxml:2/items:100". argsName must
    // spell them the same way.
    b->ArgNames({"xml2wbxml", "items"});
    // main prints these times as milliseconds without converting them.
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ParseSyncReply)->Apply(replyArgs);
BENCHMARK(BM_Libwbxml2Tree)->Apply(replyArgs);
BENCHMARK(BM_Libwbxml2Decode)->Apply(replyArgs);
// Registered without arguments, so the name stays bare. The unit is microseconds, which main
// divides by 1000 before comparing.
BENCHMARK(BM_Memchr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSyncRequest200Changes)->Unit(benchmark::kMicrosecond);

std::string argsName(int encoding, int items) {
    // Has to match the names made from ArgNames in replyArgs. After a mismatch the lookup in main
    // finds nothing, returns 0 and the comparison is left out of the output.
    return "/xml2wbxml:" + std::to_string(encoding) + "/items:" + std::to_string(items);
}

} // namespace

int main(int argc, char** argv) {
    // The interleaved repetitions, ahead of the command line's own options (the last one given wins).
    std::vector<char*> arguments(argv, argv + argc);
    // Arrays and not literals, because the argument list holds non-const char pointers. The vector
    // stores only their addresses, so they must outlive the benchmark run.
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.1";
    char aggregates[] = "--benchmark_display_aggregates_only=true";
    // Inserted behind the program's name and ahead of the user's options.
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving, minTime, aggregates});
    // Ends the list with a null pointer, as argv does, and count leaves it out: a call without
    // options has the name, four options and the null, six entries, so count is 5.
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    benchsupport::ApplicationEnvironment environment(count, arguments.data());

    const auto times = benchsupport::runBenchmarks(count, arguments.data());
    // A benchmark's time: the median of its repetitions, or its one run's.
    const auto perIteration = [&times](const std::string& name) {
        // With several repetitions the library reports aggregates under the benchmark's name plus
        // a suffix; a single repetition has only the plain name. If neither is there, as when a
        // filter left the benchmark out, the result is 0, which the code below tests for.
        const auto median = times.find(name + "_median");
        if (median != times.end())
            return median->second;
        const auto single = times.find(name);
        return single != times.end() ? single->second : 0.0;
    };

    // One line of a comparison: the time, the speed and how the reader compares.
    // "ours is 10.0 times faster", "ours takes 2.5 times as long"
    const auto line = [](const char* what, double ms, double megabytes, const char* verb, double ratio,
                         const char* comparison) {
        // Megabytes per millisecond times 1000: 1 MB in 4 ms is 250 MB/s. A null verb leaves out
        // the comparison, as for our reader's own line.
        std::printf("  %-35s %8.3f ms  %8.1f MB/s", what, ms, megabytes / ms * 1000);
        if (verb)
            std::printf("  (ours %s %.1f times %s)", verb, ratio, comparison);
        std::printf("\n");
    };
    for (const int encoding : {kRealistic, kOurs, kXml2wbxml}) {
        for (const int items : {100, 1000}) {
            const std::string args = argsName(encoding, items);
            const double ours = perIteration("BM_ParseSyncReply" + args);
            const double tree = perIteration("BM_Libwbxml2Tree" + args);
            const double xml = perIteration("BM_Libwbxml2Decode" + args);
            const double megabytes = reply(encoding, items).size() / 1e6;
            // No time for our reader means no ratio, and dividing by it would be meaningless, so
            // this reply is passed over.
            if (ours <= 0)
                continue;
            if (encoding == kRealistic)
                std::printf(
                    "\nRealistic Sync reply of %d commands (%.3f MB: Add, Change and Delete; senders, "
                    "subjects and bodies of several scripts, plain and HTML bodies, attachments, flags, "
                    "categories; encoded by libwbxml2's xml2wbxml), each reader's commands compared "
                    "one by one with the reply's, against references in the same run:\n",
                    items, megabytes);
            else
                std::printf(
                    "\nUniform Sync reply of %d mail items (%.3f MB, the same strings and ASCII body in "
                    "every item, encoded by %s), against references in the same run:\n",
                    items, megabytes, encoding == kOurs ? "our writer" : "libwbxml2's xml2wbxml");
            line("our reader into response objects", ours, megabytes, nullptr, 0, nullptr);
            // The reference divided by ours: 8 ms against 2 ms prints "ours is 4.0 times faster".
            // A value below 1 means that ours is slower.
            if (tree > 0)
                line("libwbxml2 tree decoder in-process", tree, megabytes, "is", tree / ours, "faster");
            if (xml > 0)
                line("libwbxml2 conversion to XML text", xml, megabytes, "is", xml / ours, "faster");
        }
    }
    // Taken from the run in our own encoding with 1,000 items, because BM_Memchr and BM_ByteLoop
    // read exactly that buffer.
    const double ours = perIteration("BM_ParseSyncReply" + argsName(kOurs, 1000));
    const double memchrMs = perIteration("BM_Memchr") / 1000.0; // microseconds -> milliseconds
    const double loopMs = perIteration("BM_ByteLoop") / 1000.0;
    const double megabytes = reply(kOurs, 1000).size() / 1e6;
    if (ours > 0) {
        std::printf("\nThe reply of 1,000 items (ours) against the memory:\n");
        // The ratio is the other way round here, ours divided by the reference: 5 ms against 0.05
        // ms prints "ours takes 100.0 times as long".
        if (memchrMs > 0)
            line("memchr over the buffer", memchrMs, megabytes, "takes", ours / memchrMs, "as long");
        if (loopMs > 0)
            line("scalar byte-at-a-time checksum", loopMs, megabytes, "takes", ours / loopMs, "as long");
    }
    return 0;
}
