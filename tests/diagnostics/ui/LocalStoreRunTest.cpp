// A whole diagnostics run, driven as a user drives it, over a local store that is not sound (the
// server is the scripted ActiveSync stand-in answering as a good server does). A store file of random
// bytes: the run ends saying that the local store cannot be opened, naming its path and SQLite's
// reason, in the result, on the report page opened with a real tap, in the report and in the log; the
// file is the same byte for byte afterwards. A store with one page of one index overwritten: the run
// passes, its result and report carry the quick check's finding with the store's path, and every row
// of the damaged table can still be read.
#include "EasStub.h"
#include "FileDigest.h"
#include "LogCapture.h"
#include "SqliteQuery.h"
#include "ToolAsAUserFixture.h"
#include "WbxmlPeer.h"
#include "contacts/ManagedObjectContact.h"
#include "diagnostics/engine/EASTestResult.h"
#include "diagnostics/reports/EASTestResultManager.h"
#include "platform/foundation/Escaping.h"
#include "store/StoreStack.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

namespace local_store_run_test {

using namespace Qt::StringLiterals;

namespace {

const QString kDocType =
    u"<?xml version=\"1.0\"?><!DOCTYPE ActiveSync PUBLIC \"-//MICROSOFT//DTD ActiveSync//EN\" \"http://www.microsoft.com/\">"_s;

easstub::Reply wbxml(const QString& match, const QString& xml) {
    easstub::Reply reply;
    reply.match = match;
    reply.headers.insert(u"Content-Type"_s, u"application/vnd.ms-sync.wbxml"_s);
    reply.body = testsupport::xmlToWbxml(kDocType + xml).value_or(QByteArray());
    EXPECT_FALSE(reply.body.isEmpty()) << xml.toStdString();
    return reply;
}

// What a good server answers after OPTIONS: Provision without a policy, Settings with alice's
// address, a folder list with Drafts.
void enqueueGoodServer() {
    easstub::enqueue(
        wbxml(u"Provision"_s,
              u"<Provision xmlns=\"Provision:\"><Status>1</Status><Policies><Policy><PolicyType>"
              u"MS-EAS-Provisioning-WBXML</PolicyType><Status>2</Status></Policy></Policies></Provision>"_s));
    easstub::enqueue(wbxml(
        u"Settings"_s, u"<Settings xmlns=\"Settings:\"><Status>1</Status><UserInformation><Status>1</Status>"
                       u"<Get><EmailAddresses><SmtpAddress>alice@example.test</SmtpAddress></EmailAddresses>"
                       u"</Get></UserInformation></Settings>"_s));
    easstub::enqueue(easstub::wbxmlReply(u"FolderSync"_s, u"activesync_setup/foldersync-with-drafts.xml"_s));
}

constexpr int kContacts = 600;

} // namespace

class LocalStoreRun : public tool_as_a_user::ToolAsAUserFixture {
protected:
    void SetUp() override {
        ToolAsAUserFixture::SetUp();
        easstub::reset();
        ASSERT_TRUE(documents.isValid());
        path = QDir(documents.path()).filePath(u"Brastel.sqlite"_s);
    }
    // The tool's store from now on: a stack over `documents` that has opened nothing yet.
    void useStoreInDocuments() {
        StoreStack::setSharedInstance(std::make_shared<StoreStack>(documents.path()));
    }

    // Types the stand-in's address and the credentials, diagnoses with a real click and waits for
    // the report; the one result.
    EASTestResultPtr run(bool passes, ui::NavigationController** reportNavigation) {
        const QString address =
            u"http://127.0.0.1:"_s + QString::number(easstub::port()) + u"/Microsoft-Server-ActiveSync"_s;
        EXPECT_NO_FATAL_FAILURE(launchAndType({address}, u"alice"_s, u"EXAMPLE"_s, u"secret"_s));
        EXPECT_NO_FATAL_FAILURE(clickDiagnose());
        *reportNavigation = waitForTheReport();
        const auto& results = passes ? screen->serverTestsPassed() : screen->serverTestsFailed();
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ((passes ? screen->serverTestsFailed() : screen->serverTestsPassed()).size(), 0u);
        return results.empty() ? nullptr : results.begin()->second;
    }

    QTemporaryDir documents;
    QString path;
};

TEST_F(LocalStoreRun, AStoreOfRandomBytesIsNamedWithItsPathAndKeptByteForByte) {
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(20261228);
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(noise), noise.size());
    }
    const QString digest = testsupport::sha256OfFile(path);
    useStoreInDocuments();
    enqueueGoodServer();

    ui::NavigationController* reportNavigation = nullptr;
    const auto result = run(false, &reportNavigation);
    ASSERT_TRUE(result);
    ASSERT_NE(reportNavigation, nullptr);
    EXPECT_EQ(result->provisionStatus, ProvisionStatusFailedStoreUnavailable);
    const QString message = result->errorDescription();
    EXPECT_EQ(message, u"The local store cannot be opened: "_s + path +
                           u" (file is not a database). The file was kept as it is."_s);
    EXPECT_FALSE(message.contains(u"Provisioning failed"_s));

    const EASTestResultManager reports(screen->servers(), {}, {{fnd::IndexPath{0, 0}, result}});
    const QString report = reports.formattedReportForFailedServerAtIndexPath(fnd::IndexPath{0, 0});
    EXPECT_TRUE(report.contains(fnd::htmlEscaped(message))) << report.toStdString();
    EXPECT_FALSE(report.contains(u"Provisioning failed."_s)) << "not the generic failure";
    EXPECT_FALSE(testsupport::loggedLinesContaining(message).empty());
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"cannot be opened (file is not a database)"_s).empty());

    auto* detail = openReport(*reportNavigation, path);
    ASSERT_NE(detail, nullptr);
    saveScreenshot(u"diagnostics-store-not-a-database"_s);

    // Nothing was written over it, and no side file was left beside it.
    EXPECT_EQ(testsupport::sha256OfFile(path), digest);
    EXPECT_EQ(QFileInfo(path).size(), noise.size());
    EXPECT_FALSE(QFileInfo::exists(path + u"-wal"_s));
    EXPECT_FALSE(QFileInfo::exists(path + u"-journal"_s));
}

TEST_F(LocalStoreRun, AStoreWithOneDamagedPageIsReportedAndItsRowsStayReadable) {
    {
        // A store with many contacts of an earlier account, so that their indexes span pages.
        StoreStack maker(documents.path());
        const auto context = maker.managedObjectContext();
        ASSERT_TRUE(context);
        for (int i = 0; i < kContacts; ++i) {
            const auto contact =
                ManagedObjectContact::createWithAccountId(u"earlier"_s, u"contacts"_s, context);
            ASSERT_TRUE(contact);
            contact->setFirstName(u"Contact %1"_s.arg(i));
            contact->setDisplayName(
                u"%1 %2"_s.arg(QString(120, QChar(u'a' + i % 26))).arg(i, 4, 10, QChar(u'0')));
            contact->setEmail1Address(u"contact%1@example.test"_s.arg(i));
        }
        ASSERT_TRUE(context->save().ok());
    }
    // The WAL folded into the file, then the second leaf page of the contacts' largest index
    // overwritten (their table stays whole).
    const auto damaged = testsupport::runPython(
        u"import sqlite3,sys\n"
        u"db=sqlite3.connect(sys.argv[1])\n"
        u"db.execute('PRAGMA wal_checkpoint(TRUNCATE)')\n"
        u"size=db.execute('PRAGMA page_size').fetchone()[0]\n"
        u"rows=db.execute(\"SELECT d.name, d.pageno FROM dbstat d JOIN sqlite_master m ON m.name=d.name "
        u"WHERE m.type='index' AND m.tbl_name='ManagedObjectContact' AND d.pagetype='leaf' "
        u"ORDER BY d.name, d.pageno\").fetchall()\n"
        u"names={}\n"
        u"for name, page in rows: names.setdefault(name, []).append(page)\n"
        u"pages=max(names.values(), key=len)\n"
        u"db.close()\n"
        u"assert len(pages)>=2, pages\n"
        u"f=open(sys.argv[1],'r+b'); f.seek((pages[1]-1)*size); f.write(b'\\x5a'*size); f.close()\n"
        u"print(pages[1])\n"_s,
        {path});
    ASSERT_TRUE(damaged) << "the page could not be damaged";
    const QString damagedPage = QString::fromLatin1(*damaged).trimmed();
    useStoreInDocuments();
    enqueueGoodServer();

    ui::NavigationController* reportNavigation = nullptr;
    const auto result = run(true, &reportNavigation);
    ASSERT_TRUE(result);
    ASSERT_NE(reportNavigation, nullptr);
    EXPECT_TRUE(result->appWarnings & EASTestWarningStoreDamaged);
    ASSERT_FALSE(result->storeIntegrityFindings.isEmpty());
    const QString finding = result->storeIntegrityFindings.front();
    EXPECT_TRUE(finding.contains(u"Page "_s + damagedPage + u":"_s)) << finding.toStdString();
    const QStringList warnings = result->warnings();
    const auto named = std::find_if(warnings.begin(), warnings.end(), [&](const QString& warning) {
        return warning.contains(path) && warning.contains(finding);
    });
    EXPECT_NE(named, warnings.end()) << warnings.join(u" | "_s).toStdString();

    const EASTestResultManager reports(screen->servers(), {{fnd::IndexPath{0, 0}, result}}, {});
    const QString report = reports.formattedReportForSuccessServerAtIndexPath(fnd::IndexPath{0, 0});
    EXPECT_TRUE(report.contains(fnd::htmlEscaped(finding))) << report.toStdString();
    EXPECT_TRUE(report.contains(fnd::htmlEscaped(path))) << report.toStdString();
    EXPECT_FALSE(testsupport::loggedLinesContaining(u"failed its quick check"_s).empty());
    saveScreenshot(u"diagnostics-store-damaged-page"_s);

    // Every contact is still there (read past the damaged index), and the run's account was stored.
    const auto rows = testsupport::querySqliteFile(
        path, u"SELECT count(*), count(DISTINCT email1Address) FROM ManagedObjectContact NOT INDEXED"_s);
    ASSERT_TRUE(rows && !rows->empty());
    EXPECT_EQ(rows->front(), (QStringList{QString::number(kContacts), QString::number(kContacts)}));
    const auto accounts = testsupport::querySqliteFile(path, u"SELECT count(*) FROM ExchangeAccount"_s);
    ASSERT_TRUE(accounts && !accounts->empty());
    EXPECT_EQ(accounts->front().value(0), u"1"_s);
}

} // namespace local_store_run_test
