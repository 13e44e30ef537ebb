// Reading a file of 10,000 vCards into cards, beside Evolution Data Server's vCard parser reading the
// same file in the same run.
//
// Reported, not asserted: cards per second of each and their ratio (EDS's time over ours: above 1
// means ours is faster). The file mixes 2.1 cards (quoted-printable values with CHARSET, bare type
// words) and 3.0 cards (folded lines, escapes, TYPE lists); every tenth card carries a 6 KB photo
// (the file stays within the reader's bound for a whole text, which it would refuse unread).
// Ours reads the whole file with VCardParser::parseVCard; EDS gets one e_vcard_new_from_string per
// card (the file split at each END:VCARD line, inside the timed loop) with its lazy parse forced by
// e_vcard_get_attributes. Both run a second of warm-up before they are measured, and both results are
// checked after the timed loop (the number of cards and the last card's family name).
#include "BenchmarkSupport.h"
#include "contacts/VCardParser.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <libebook-contacts/libebook-contacts.h>
#include <map>
#include <string>

namespace {

constexpr int kCards = 10000;

QByteArray foldedPhoto(int seed) {
    QByteArray bytes(6 * 1024, '\0');
    quint32 state = 2463534242u + static_cast<quint32>(seed);
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    bytes[0] = static_cast<char>(0xFF);
    bytes[1] = static_cast<char>(0xD8);
    bytes[2] = static_cast<char>(0xFF);
    const QByteArray base64 = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 74)
        out += " " + base64.mid(i, 74) + "\r\n";
    return out;
}

QByteArray card21(int i) {
    const QByteArray n = QByteArray::number(i);
    QByteArray card = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                      "N;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:M=FCller" +
                      n +
                      ";J=FCrgen;;Dr.;\r\n"
                      "FN;CHARSET=Windows-1252;ENCODING=QUOTED-PRINTABLE:Dr. J=FCrgen M=FCller" +
                      n +
                      "\r\n"
                      "ORG:Beispiel GmbH;Vertrieb\r\nTITLE:Leiter\r\n"
                      "TEL;WORK;VOICE:+49 30 555 " +
                      n +
                      "\r\n"
                      "TEL;CELL;VOICE:+49 170 555 " +
                      n +
                      "\r\n"
                      "TEL;WORK;FAX:+49 30 556 " +
                      n +
                      "\r\n"
                      "ADR;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:;;Hauptstra=C3=9Fe " +
                      n +
                      ";Berlin;;10115;Deutschland\r\n"
                      "EMAIL;PREF;INTERNET:juergen" +
                      n +
                      "@example.test\r\n"
                      "NOTE;ENCODING=QUOTED-PRINTABLE:Erste Zeile=0D=0A=\r\nzweite Zeile\r\n"
                      "BDAY:19700415\r\n";
    if (i % 20 == 0)
        card += "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n" + foldedPhoto(i) + "\r\n";
    card += "END:VCARD\r\n";
    return card;
}

QByteArray card30(int i) {
    const QByteArray n = QByteArray::number(i);
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe" + n + ";Jane;Q.;;\r\nFN:Jane Q. Doe" + n +
                      "\r\n"
                      "ORG:Acme\\, Inc.;Sales\r\nTITLE:Account manager\r\n"
                      "TEL;TYPE=WORK,VOICE,PREF:+1 555 01" +
                      n +
                      "\r\n"
                      "TEL;TYPE=HOME,VOICE:+1 555 02" +
                      n +
                      "\r\n"
                      "TEL;TYPE=CELL:+1 555 03" +
                      n +
                      "\r\n"
                      "EMAIL;TYPE=INTERNET,WORK:jane" +
                      n +
                      "@example.test\r\n"
                      "EMAIL;TYPE=INTERNET,HOME:jane.home" +
                      n +
                      "@example.test\r\n"
                      "ADR;TYPE=HOME:;;2 Oak Road\\, Flat " +
                      n +
                      ";Dublin;;D02 X285;Ireland\r\n"
                      "NOTE:A note that is long enough to be folded by its writer\\, with an escaped \r\n"
                      " comma and a second line\\nhere.\r\n"
                      "URL:https://jane.example.test/" +
                      n + "\r\nBDAY:1975-11-02\r\n";
    if (i % 20 == 5)
        card += "PHOTO;ENCODING=b;TYPE=JPEG:\r\n" + foldedPhoto(i) + "\r\n";
    card += "END:VCARD\r\n";
    return card;
}

const QByteArray& cardFile() {
    static const QByteArray file = [] {
        QByteArray out;
        for (int i = 0; i < kCards; ++i)
            out += (i % 2 == 0) ? card21(i) : card30(i);
        return out;
    }();
    return file;
}

std::map<std::string, double> gCardsPerRun;

// The file stays within what the reader takes whole (it refuses a larger text without reading it).
static_assert(VCardParser::kMaxCards >= kCards);

// The family name of the file's last card (a 3.0 card).
QString lastFamilyName() {
    return QStringLiteral("Doe%1").arg(kCards - 1);
}

void BM_Ours(benchmark::State& state) {
    const QByteArray& file = cardFile();
    if (file.size() > VCardParser::kMaxInputBytes) {
        state.SkipWithError("the file is larger than the reader takes");
        return;
    }
    benchsupport::warmUp(1.0, [&file] {
        benchmark::DoNotOptimize(VCardParser::parseVCard(file, fnd::kWindowsCP1252StringEncoding));
    });
    qsizetype cards = 0;
    QString lastName;
    for (auto _ : state) {
        const auto read = VCardParser::parseVCard(file, fnd::kWindowsCP1252StringEncoding);
        cards = read ? read->size() : -1;
        benchmark::DoNotOptimize(cards);
        state.PauseTiming();
        lastName = read && !read->isEmpty() ? read->last()->lastName() : QString();
        state.ResumeTiming();
    }
    if (cards != kCards || lastName != lastFamilyName())
        state.SkipWithError("our cards differ from the file's");
    gCardsPerRun["ours"] = static_cast<double>(cards);
    state.counters["cards"] = static_cast<double>(cards);
}

void BM_Eds(benchmark::State& state) {
    const std::string file = cardFile().toStdString();
    static constexpr char kEnd[] = "END:VCARD\r\n";
    const auto readAll = [&file](const std::function<void(EVCard*, bool last)>& each) {
        size_t start = 0;
        while (start < file.size()) {
            const size_t end = file.find(kEnd, start);
            if (end == std::string::npos)
                break;
            const size_t next = end + sizeof(kEnd) - 1;
            const std::string text = file.substr(start, next - start);
            EVCard* card = e_vcard_new_from_string(text.c_str());
            each(card, next >= file.size());
            g_object_unref(card);
            start = next;
        }
    };
    benchsupport::warmUp(1.0, [&readAll] {
        readAll([](EVCard* card, bool) { benchmark::DoNotOptimize(e_vcard_get_attributes(card)); });
    });
    size_t cards = 0;
    std::string lastName;
    for (auto _ : state) {
        cards = 0;
        readAll([&cards, &lastName](EVCard* card, bool last) {
            GList* attributes = e_vcard_get_attributes(card);
            benchmark::DoNotOptimize(attributes);
            if (attributes)
                ++cards;
            if (last) {
                // The last card's N, whose first component is the family name.
                EVCardAttribute* name = e_vcard_get_attribute(card, EVC_N);
                GList* values = name ? e_vcard_attribute_get_values(name) : nullptr;
                lastName = values && values->data ? static_cast<const char*>(values->data) : "";
            }
        });
        benchmark::DoNotOptimize(cards);
    }
    if (cards != static_cast<size_t>(kCards) || QString::fromStdString(lastName) != lastFamilyName())
        state.SkipWithError("EDS's cards differ from the file's");
    gCardsPerRun["eds"] = static_cast<double>(cards);
    state.counters["cards"] = static_cast<double>(cards);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Eds)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::ApplicationEnvironment environment(argc, argv);

    auto perIteration = benchsupport::runBenchmarks(argc, argv);

    const double ours = perIteration["BM_Ours"];
    const double eds = perIteration["BM_Eds"];
    if (ours > 0 && eds > 0) {
        std::printf("\n%d cards, %.1f MB (2.1 and 3.0, a tenth with photos):\n", kCards,
                    static_cast<double>(cardFile().size()) / (1024.0 * 1024.0));
        std::printf("  ours  %8.2f ms  %6.0f cards  %10.0f cards/s\n", ours, gCardsPerRun["ours"],
                    gCardsPerRun["ours"] / (ours / 1000.0));
        std::printf("  EDS   %8.2f ms  %6.0f cards  %10.0f cards/s\n", eds, gCardsPerRun["eds"],
                    gCardsPerRun["eds"] / (eds / 1000.0));
        std::printf("  ratio (EDS time / ours) %.2f (%s)\n", eds / ours,
                    eds >= ours ? "ours faster" : "EDS faster");
    }
    return 0;
}
