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
struct WBXMLTree_s;
WBXMLError wbxml_tree_from_wbxml(WB_UTINY* wbxml, WB_ULONG wbxml_len, WBXMLLanguage lang,
                                 WBXMLCharsetMIBEnum charset, WBXMLTree_s** tree);
WBXMLError wbxml_tree_to_xml(WBXMLTree_s* tree, WB_UTINY** xml, WB_ULONG* xml_len, WBXMLGenXMLParams* params);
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

QString lastSubject(int items) {
    return QStringLiteral("Quarterly report, part %1").arg(items - 1);
}

// libwbxml2's XML text of a reply; empty when it fails.
QByteArray libwbxml2Xml(const QByteArray& data) {
    WBXMLConvWBXML2XML* conv = nullptr;
    if (wbxml_conv_wbxml2xml_create(&conv) != WBXML_OK)
        return {};
    wbxml_conv_wbxml2xml_set_language(conv, WBXML_LANG_ACTIVESYNC);
    WB_UTINY* xml = nullptr;
    WB_ULONG xmlLength = 0;
    const WBXMLError result =
        wbxml_conv_wbxml2xml_run(conv, reinterpret_cast<WB_UTINY*>(const_cast<char*>(data.constData())),
                                 static_cast<WB_ULONG>(data.size()), &xml, &xmlLength);
    wbxml_conv_wbxml2xml_destroy(conv);
    QByteArray out;
    if (result == WBXML_OK)
        out = QByteArray(reinterpret_cast<const char*>(xml), static_cast<qsizetype>(xmlLength));
    std::free(xml);
    return out;
}

// The same document encoded by the xml2wbxml program; empty when it fails.
QByteArray encodedByXml2wbxml(const QByteArray& ours) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("reply.xml"));
    const QString out = dir.filePath(QStringLiteral("reply.wbxml"));
    QFile xml(in);
    if (!xml.open(QIODevice::WriteOnly) || xml.write(libwbxml2Xml(ours)) <= 0)
        return {};
    xml.close();
    QProcess program;
    program.start(QStringLiteral("xml2wbxml"),
                  {QStringLiteral("-v"), QStringLiteral("1.3"), QStringLiteral("-n"), QStringLiteral("-a"),
                   QStringLiteral("-o"), out, in});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        return {};
    QFile result(out);
    return result.open(QIODevice::ReadOnly) ? result.readAll() : QByteArray();
}

enum Encoding { kOurs = 0, kXml2wbxml = 1 };

// The reply of `items` items in an encoding, made once.
const QByteArray& reply(int encoding, int items) {
    static std::map<std::pair<int, int>, QByteArray> replies;
    auto found = replies.find({encoding, items});
    if (found == replies.end()) {
        const QByteArray ours = syncReply(items);
        found =
            replies.emplace(std::pair{encoding, items}, encoding == kOurs ? ours : encodedByXml2wbxml(ours))
                .first;
    }
    return found->second;
}

const QByteArray& reply(const benchmark::State& state) {
    return reply(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

// Items and the last one's subject in libwbxml2's XML text.
bool xmlHolds(const QByteArray& xml, int items) {
    // The subject's element carries its code page's namespace: <Subject xmlns="Email:">.
    return xml.count("<Add>") == items &&
           xml.contains(QByteArray(">" + lastSubject(items).toUtf8() + "</Subject>")) &&
           !xml.contains(QByteArray(">" + lastSubject(items + 1).toUtf8() + "</Subject>"));
}

void BM_ParseSyncReply(benchmark::State& state) {
    const QByteArray& data = reply(state);
    const int items = static_cast<int>(state.range(1));
    if (data.isEmpty()) {
        state.SkipWithError("the reply could not be made");
        return;
    }
    std::optional<SyncResponse> response;
    const auto read = [&] {
        response.emplace(data);
        response->parse();
        benchmark::DoNotOptimize(response->collections().size());
    };
    benchsupport::warmUp(0.1, read);
    for (auto _ : state)
        read();
    const auto& collections = response->collections();
    const auto* adds = collections.size() == 1 && collections[0]->commands
                           ? &collections[0]->commands->addedCommands()
                           : nullptr;
    const bool whole = adds && adds->size() == static_cast<size_t>(items) && adds->back().applicationData &&
                       adds->back().applicationData->email &&
                       adds->back().applicationData->email->subject == lastSubject(items);
    if (!whole)
        state.SkipWithError("our reader's items differ from the reply's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Libwbxml2Decode(benchmark::State& state) {
    const QByteArray& data = reply(state);
    benchsupport::warmUp(0.1, [&data] { benchmark::DoNotOptimize(libwbxml2Xml(data)); });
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
    // The same conversion once more, for its result.
    if (!xmlHolds(libwbxml2Xml(data), static_cast<int>(state.range(1))))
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
        if (tree)
            wbxml_tree_destroy(tree);
    });
    WBXMLTree_s* tree = nullptr;
    for (auto _ : state) {
        if (tree)
            wbxml_tree_destroy(tree);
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
    params.gen_type = WBXML_GEN_XML_COMPACT;
    params.lang = WBXML_LANG_ACTIVESYNC;
    WB_UTINY* xml = nullptr;
    WB_ULONG xmlLength = 0;
    const bool written = tree && wbxml_tree_to_xml(tree, &xml, &xmlLength, &params) == WBXML_OK;
    const QByteArray text =
        written ? QByteArray(reinterpret_cast<const char*>(xml), static_cast<qsizetype>(xmlLength))
                : QByteArray();
    std::free(xml);
    if (tree)
        wbxml_tree_destroy(tree);
    if (!xmlHolds(text, static_cast<int>(state.range(1))))
        state.SkipWithError("libwbxml2's tree differs from the reply's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}

void BM_Memchr(benchmark::State& state) {
    const QByteArray& data = reply(kOurs, 1000);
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
    const QByteArray& data = reply(kOurs, 1000);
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

void replyArgs(benchmark::internal::Benchmark* b) {
    for (const int encoding : {kOurs, kXml2wbxml})
        for (const int items : {100, 1000})
            b->Args({encoding, items});
    b->ArgNames({"xml2wbxml", "items"});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ParseSyncReply)->Apply(replyArgs);
BENCHMARK(BM_Libwbxml2Tree)->Apply(replyArgs);
BENCHMARK(BM_Libwbxml2Decode)->Apply(replyArgs);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSyncRequest200Changes)->Unit(benchmark::kMicrosecond);

std::string argsName(int encoding, int items) {
    return "/xml2wbxml:" + std::to_string(encoding) + "/items:" + std::to_string(items);
}

} // namespace

int main(int argc, char** argv) {
    // The interleaved repetitions, ahead of the command line's own options (the last one given wins).
    std::vector<char*> arguments(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.1";
    char aggregates[] = "--benchmark_display_aggregates_only=true";
    arguments.insert(arguments.begin() + 1, {repetitions, interleaving, minTime, aggregates});
    arguments.push_back(nullptr);
    int count = static_cast<int>(arguments.size()) - 1;
    benchsupport::ApplicationEnvironment environment(count, arguments.data());

    const auto times = benchsupport::runBenchmarks(count, arguments.data());
    // A benchmark's time: the median of its repetitions, or its one run's.
    const auto perIteration = [&times](const std::string& name) {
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
        std::printf("  %-35s %8.3f ms  %8.1f MB/s", what, ms, megabytes / ms * 1000);
        if (verb)
            std::printf("  (ours %s %.1f times %s)", verb, ratio, comparison);
        std::printf("\n");
    };
    for (const int encoding : {kOurs, kXml2wbxml}) {
        for (const int items : {100, 1000}) {
            const std::string args = argsName(encoding, items);
            const double ours = perIteration("BM_ParseSyncReply" + args);
            const double tree = perIteration("BM_Libwbxml2Tree" + args);
            const double xml = perIteration("BM_Libwbxml2Decode" + args);
            const double megabytes = reply(encoding, items).size() / 1e6;
            if (ours <= 0)
                continue;
            std::printf("\nSync reply of %d mail items (%.3f MB, encoded by %s), against references in the "
                        "same run:\n",
                        items, megabytes, encoding == kOurs ? "our writer" : "libwbxml2's xml2wbxml");
            line("our reader into response objects", ours, megabytes, nullptr, 0, nullptr);
            if (tree > 0)
                line("libwbxml2 tree decoder in-process", tree, megabytes, "is", tree / ours, "faster");
            if (xml > 0)
                line("libwbxml2 conversion to XML text", xml, megabytes, "is", xml / ours, "faster");
        }
    }
    const double ours = perIteration("BM_ParseSyncReply" + argsName(kOurs, 1000));
    const double memchrMs = perIteration("BM_Memchr") / 1000.0; // microseconds -> milliseconds
    const double loopMs = perIteration("BM_ByteLoop") / 1000.0;
    const double megabytes = reply(kOurs, 1000).size() / 1e6;
    if (ours > 0) {
        std::printf("\nThe reply of 1,000 items (ours) against the memory:\n");
        if (memchrMs > 0)
            line("memchr over the buffer", memchrMs, megabytes, "takes", ours / memchrMs, "as long");
        if (loopMs > 0)
            line("scalar byte-at-a-time checksum", loopMs, megabytes, "takes", ours / loopMs, "as long");
    }
    return 0;
}
