// Reading a large Sync reply and writing a Sync request with many client changes.
//
// Reported, not asserted: our reader's time beside references measured in the same run, each printed
// as a ratio: libwbxml2 decoding the same bytes in-process into its element tree (the reference of
// the reader's aim), libwbxml2 converting them to XML text, memchr over the buffer (the memory
// bandwidth) and a byte-at-a-time checksum loop (one dependent step per byte, what a reader that
// touches every byte cannot beat).
#include "BenchmarkSupport.h"
#include "activesync/commands/EmailSyncRequest.h"
#include "activesync/commands/FolderClientChanges.h"
#include "activesync/commands/SyncResponse.h"
#include "activesync/wbxml/Serializer.h"
#include "activesync/wbxml/Tags.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <wbxml/wbxml.h>

// libwbxml2's tree decoder: exported by the library, but Debian ships no header for it.
extern "C" {
struct WBXMLTree_s;
WBXMLError wbxml_tree_from_wbxml(WB_UTINY* wbxml, WB_ULONG wbxml_len, WBXMLLanguage lang,
                                 WBXMLCharsetMIBEnum charset, WBXMLTree_s** tree);
void wbxml_tree_destroy(WBXMLTree_s* tree);
}

namespace {

// A Sync reply with `items` mail items of about 900 bytes each.
QByteArray syncReply(int items) {
    const QString body =
        QString(560, QLatin1Char('x')).replace(QStringLiteral("xxxxxxx"), QStringLiteral("Hello, "));
    Serializer s;
    s.startTag(astag::SyncSync);
    s.startTag(astag::SyncCollections);
    s.startTag(astag::SyncCollection);
    s.serializeStringWithTag(QStringLiteral("1-3"), astag::SyncSyncKey);
    s.serializeStringWithTag(QStringLiteral("5"), astag::SyncCollectionId);
    s.serializeIntWithTag(1, astag::SyncStatus);
    s.startTag(astag::SyncCommands);
    for (int i = 0; i < items; ++i) {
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
        s.serializeIntWithTag(body.size(), astag::BaseEstimatedDataSize);
        s.serializeStringWithTag(body, astag::BaseData);
        s.endTag();
        s.serializeStringWithTag(QStringLiteral("IPM.Note"), astag::EmailMessageClass);
        s.serializeStringWithTag(QStringLiteral("65001"), astag::EmailInternetCPID);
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

const QByteArray& reply() {
    static const QByteArray data = syncReply(1000);
    return data;
}

void BM_ParseSyncReply(benchmark::State& state) {
    const QByteArray& data = reply();
    for (auto _ : state) {
        SyncResponse response(data);
        response.parse();
        benchmark::DoNotOptimize(response.collections().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Libwbxml2Decode(benchmark::State& state) {
    const QByteArray& data = reply();
    for (auto _ : state) {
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
        std::free(xml);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Libwbxml2Tree(benchmark::State& state) {
    const QByteArray& data = reply();
    for (auto _ : state) {
        WBXMLTree_s* tree = nullptr;
        const WBXMLError result = wbxml_tree_from_wbxml(
            reinterpret_cast<WB_UTINY*>(const_cast<char*>(data.constData())),
            static_cast<WB_ULONG>(data.size()), WBXML_LANG_ACTIVESYNC, WBXML_CHARSET_UNKNOWN, &tree);
        if (result != WBXML_OK || !tree) {
            state.SkipWithError("libwbxml2 failed to build its tree");
            return;
        }
        benchmark::DoNotOptimize(tree);
        wbxml_tree_destroy(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Memchr(benchmark::State& state) {
    const QByteArray& data = reply();
    for (auto _ : state) {
        // A byte the reply does not hold: memchr reads all of it.
        const void* found = std::memchr(data.constData(), 0xFF, static_cast<size_t>(data.size()));
        if (found) {
            state.SkipWithError("the reply holds the byte searched for");
            return;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_ByteLoop(benchmark::State& state) {
    const QByteArray& data = reply();
    for (auto _ : state) {
        // A checksum whose every step depends on the one before: the compiler cannot vectorise it.
        unsigned sum = 0;
        for (const char c : data)
            sum = sum * 31 + static_cast<unsigned char>(c);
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
    for (int i = 0; i < 50; ++i) {
        read << QStringLiteral("5:%1").arg(i);
        unread << QStringLiteral("5:%1").arg(i + 50);
        deleted << QStringLiteral("5:%1").arg(i + 100);
        cleared << QStringLiteral("5:%1").arg(i + 150);
    }
    const EmailSyncRequest request(folder, read, unread, {}, cleared, deleted);
    for (auto _ : state)
        benchmark::DoNotOptimize(request.serializeRequest(14.1).size());
}

BENCHMARK(BM_ParseSyncReply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libwbxml2Tree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libwbxml2Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSyncRequest200Changes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("VESQUOR_DATA_ROOT", root.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    TVN_LOG(TVNLOG_INFO, u"benchmark start");
    if (auto logger = TvnLogManager::sharedLogger())
        logger->setLoggingMode(1);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    const double ours = perIteration["BM_ParseSyncReply"];
    const double tree = perIteration["BM_Libwbxml2Tree"];
    const double xml = perIteration["BM_Libwbxml2Decode"];
    const double memchrMs = perIteration["BM_Memchr"] / 1000.0; // microseconds -> milliseconds
    const double loopMs = perIteration["BM_ByteLoop"] / 1000.0;
    const double megabytes = reply().size() / 1e6;
    if (ours > 0) {
        std::printf("\nSync reply of 1,000 mail items (%.2f MB), against references in the same run:\n",
                    megabytes);
        std::printf("  our reader into response objects   %8.3f ms  %8.1f MB/s\n", ours,
                    megabytes / ours * 1000);
        if (tree > 0)
            std::printf(
                "  libwbxml2 tree decoder in-process   %8.3f ms  %8.1f MB/s  (ours is %.1f times faster)\n",
                tree, megabytes / tree * 1000, tree / ours);
        if (xml > 0)
            std::printf(
                "  libwbxml2 conversion to XML text    %8.3f ms  %8.1f MB/s  (ours is %.1f times faster)\n",
                xml, megabytes / xml * 1000, xml / ours);
        if (memchrMs > 0)
            std::printf("  memchr over the buffer              %8.3f ms  %8.1f MB/s  (ours takes %.0f times "
                        "as long)\n",
                        memchrMs, megabytes / memchrMs * 1000, ours / memchrMs);
        if (loopMs > 0)
            std::printf("  scalar byte-at-a-time checksum      %8.3f ms  %8.1f MB/s  (ours takes %.1f times "
                        "as long)\n",
                        loopMs, megabytes / loopMs * 1000, ours / loopMs);
    }
    return 0;
}
