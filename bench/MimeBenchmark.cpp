// Reading messages and extracting their bodies and decoded attachments, beside GMime 3 parsing the
// same bytes and decoding every part.
//
// Reported, not asserted: for each input (the real messages of python3's test suite, a message of
// 500 parts, a message with a 20 MB base64 attachment) the time of our reader and of GMime, and
// their ratio; then the ratio over all inputs. Then the reading of a Subject of 40,000 encoded-words
// against one of 10,000: a ratio near 4 shows time linear in the header's length (16 would be
// quadratic).
#include "BenchmarkSupport.h"
#include "GMimeReader.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "mime/RFC822Parser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The files are read in name order, so every run sees the corpus in the same sequence. A file that
// can't be opened is skipped, and a directory with no matching files gives an empty vector, not an
// error.
std::vector<QByteArray> corpusMessages() {
    std::vector<QByteArray> messages;
    const QDir corpus(QStringLiteral(VESQUOR_PYTHON_EMAIL_CORPUS));
    for (const QString& name : corpus.entryList({QStringLiteral("msg_*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray data = file.readAll();
        // The endings become LF first and CRLF second. With the second replacement alone, a file
        // that already has CRLF would end up with "\r\r\n" at each line.
        data.replace("\r\n", "\n");
        data.replace("\n", "\r\n");
        messages.push_back(data);
    }
    return messages;
}

// Every line, the last and shorter one included, ends in CRLF, so the callers can append a
// boundary straight after the result.
QByteArray base64Lines(const QByteArray& data) {
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    // Room for the text, two bytes per full line and two for a partial last line, so that
    // appending need not reallocate. For 2,048 bytes the base64 is 2,732 characters: 35 full lines
    // and one of 72, and 2,732 + 70 + 2 = 2,804 is exactly what is written.
    lines.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

// `count` is the number of attachments. The text part comes on top, so 500 gives 501 parts inside
// the multipart.
QByteArray manyParts(int count) {
    QByteArray message =
        "Subject: many parts\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b-many\"\r\n"
        "\r\n--b-many\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe text.\r\n";
    // The array starts uninitialised, so the loop has to write every byte. The cast keeps the low
    // eight bits of i * 13, a pattern that repeats every 256 bytes and takes each byte value once.
    QByteArray payload(2048, Qt::Uninitialized);
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 13);
    for (int i = 0; i < count; ++i) {
        message += "--b-many\r\nContent-Type: application/octet-stream; name=\"part" + QByteArray::number(i) +
                   ".bin\"\r\nContent-Disposition: attachment; filename=\"part" + QByteArray::number(i) +
                   ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(payload);
    }
    message += "--b-many--\r\n";
    return message;
}

// `bytes` is the size of the decoded attachment. The message is larger: 20,971,520 bytes become
// 27,962,028 base64 characters, about 28.7 MB with the line ends.
QByteArray bigAttachment(qsizetype bytes) {
    QByteArray payload(bytes, Qt::Uninitialized);
    // In a 64-bit build the product is a 64-bit value, at most about 5.6e16 for 20 MB, so it
    // doesn't overflow. Shifting by 11 picks bits from its middle, which makes the content vary
    // without a random generator.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 2654435761u) >> 11);
    return "Subject: big\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b-big\"\r\n\r\n"
           "--b-big\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Attached.</p>\r\n"
           "--b-big\r\nContent-Type: application/zip; name=\"big.zip\"\r\nContent-Disposition: attachment; "
           "filename=\"big.zip\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(payload) + "--b-big--\r\n";
}

struct Input {
    const char* name;
    std::vector<QByteArray> messages;
    // The sum of the raw message sizes, still encoded. Throughput and the printed MB both use it.
    qint64 bytes = 0;
};

// Built once, at the first call, and then shared by both readers and by main. The position in the
// vector is the benchmark argument, so a new entry also needs the DenseRange of BM_Ours and
// BM_GMime extended.
std::vector<Input>& inputs() {
    static std::vector<Input> all = [] {
        std::vector<Input> made = {{"python3 test messages", corpusMessages()},
                                   {"500 parts", {manyParts(500)}},
                                   {"20 MB attachment", {bigAttachment(20 * 1024 * 1024)}}};
        for (auto& input : made) {
            for (const auto& message : input.messages)
                input.bytes += message.size();
        }
        return made;
    }();
    return all;
}

void BM_Ours(benchmark::State& state) {
    // Looked up before the timed loop, so that making the messages on the first call isn't
    // counted.
    const Input& input = inputs()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        qint64 extracted = 0;
        for (const QByteArray& message : input.messages) {
            RFC822Parser parser(message);
            QString html;
            QList<MimeAttachment> attachments;
            parser.extractHtml(&html, &attachments);
            // HTML length in UTF-16 units and attachment sizes in bytes are added together. The
            // sum is no byte count: it only gives DoNotOptimize a result that depends on the
            // extraction.
            extracted += html.size();
            for (const auto& attachment : attachments)
                extracted += attachment.data.size();
        }
        benchmark::DoNotOptimize(extracted);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.bytes);
    state.SetLabel(input.name);
}

void BM_GMime(benchmark::State& state) {
    const Input& input = inputs()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) {
        qint64 decoded = 0;
        for (const QByteArray& message : input.messages)
            decoded += gmimereader::decodeEveryPart(message);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input.bytes);
    state.SetLabel(input.name);
}

// A message whose Subject is `words` Q-encoded words, folded five to a line.
QByteArray encodedWordsSubject(int words) {
    // The break comes before every fifth word, counted from i = 4, so the first line holds four
    // words and the following ones up to five. The space after CRLF marks the line as a
    // continuation of the Subject.
    QByteArray message = "Subject:";
    for (int i = 0; i < words; ++i)
        message += (i % 5 == 4 ? "\r\n " : " ") + QByteArray("=?utf-8?q?caf=C3=A9?=");
    return message + "\r\nContent-Type: text/plain\r\n\r\nbody\r\n";
}

void BM_EncodedWords(benchmark::State& state) {
    // Made once outside the loop. Each iteration times a new parser together with its reading of
    // the subject.
    const QByteArray message = encodedWordsSubject(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        RFC822Parser parser(message);
        benchmark::DoNotOptimize(parser.subject().size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.size());
}

// DenseRange includes both ends, so this registers BM_Ours/0, /1 and /2. Main looks the times up
// by these names.
BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodedWords)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GMime)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    double oursTotal = 0;
    double gmimeTotal = 0;
    std::printf("\nReading and extracting (ours) beside GMime 3 parsing and decoding every part:\n");
    for (size_t i = 0; i < inputs().size(); ++i) {
        const double ours = perIteration["BM_Ours/" + std::to_string(i)];
        const double gmime = perIteration["BM_GMime/" + std::to_string(i)];
        // An input needs a time from both sides. One without is left out of the table and also of
        // the totals, which therefore always cover the same inputs for both readers.
        if (ours <= 0 || gmime <= 0)
            continue;
        oursTotal += ours;
        gmimeTotal += gmime;
        // The ratio is GMime's time over ours, so above 1 means ours is faster: 10 ms against 25
        // ms prints 2.50.
        std::printf("  %-24s %7.2f MB  ours %8.2f ms  GMime %8.2f ms  ratio %.2f (%s)\n", inputs()[i].name,
                    inputs()[i].bytes / 1e6, ours, gmime, gmime / ours,
                    gmime >= ours ? "ours faster" : "GMime faster");
    }
    // The totals are sums of times, so the slowest input weighs most in this ratio. It is not the
    // mean of the ratios above.
    if (oursTotal > 0)
        std::printf("  %-24s            ours %8.2f ms  GMime %8.2f ms  ratio %.2f\n", "all inputs", oursTotal,
                    gmimeTotal, gmimeTotal / oursTotal);

    const double fewWords = perIteration["BM_EncodedWords/10000"];
    const double manyWords = perIteration["BM_EncodedWords/40000"];
    if (fewWords > 0 && manyWords > 0)
        std::printf(
            "\nA Subject of 40,000 encoded-words beside one of 10,000: %.2f ms against %.2f ms, ratio "
            "%.2f (about 4 when linear, 16 when quadratic)\n",
            manyWords, fewWords, manyWords / fewWords);
    return 0;
}
