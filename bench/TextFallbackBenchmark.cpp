// The text a body is shown as when the cleaner gives up (HtmlSanitizer::textFallback) over bodies of
// N and 4N characters of short markup, beside a plain linear scan of the same bytes (memchr for
// every '<', then for every '&', in the body's UTF-16) measured in the same run. Printed after the
// run, never asserted: the fallback's time for 4N over its time for N (aim: at most about 4, as for
// the reference), and its time over the reference's at 4N.
#include "BenchmarkSupport.h"
#include "messagebody/HtmlSanitizer.h"

#include <QtCore/QString>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// Sizes in UTF-16 code units: N and 4N of each shape.
constexpr qsizetype kSmall = 256 * 1024;
constexpr qsizetype kLarge = 4 * kSmall;

// A body of `length` code units made of one repeated piece.
QString body(const QString& piece, qsizetype length) {
    QString html = piece.repeated(length / piece.size() + 1);
    html.truncate(length);
    return html;
}

// The shapes: short tags (a tag, a character or two of text, its end), and a newsletter's mix of
// paragraphs, references, links and line breaks.
const QString& shape(int index) {
    static const QString shapes[] = {
        QStringLiteral("<b>x</b>"),
        QStringLiteral("<p class=\"c\">Offer &amp; more &#8212; <a href=\"https://x.test/\">here</a></p>\n"),
    };
    return shapes[index];
}

const QString& input(int shapeIndex, qsizetype length) {
    static std::map<std::pair<int, qsizetype>, QString> made;
    auto& html = made[{shapeIndex, length}];
    if (html.isEmpty())
        html = body(shape(shapeIndex), length);
    return html;
}

void BM_TextFallback(benchmark::State& state) {
    const QString& html = input(int(state.range(0)), state.range(1));
    for (auto _ : state) {
        // No length bound: the whole body is scanned.
        const auto text = messagebody::HtmlSanitizer::textFallback(
            html, QDeadlineTimer(QDeadlineTimer::Forever), html.size() * 8);
        if (text.cut || text.html.isEmpty()) {
            state.SkipWithError("the text was cut or empty");
            break;
        }
        benchmark::DoNotOptimize(text.html.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size() * 2);
}

void BM_MemchrReference(benchmark::State& state) {
    const QString& html = input(int(state.range(0)), state.range(1));
    const char* bytes = reinterpret_cast<const char*>(html.constData());
    const size_t size = size_t(html.size()) * 2;
    for (auto _ : state) {
        size_t found = 0;
        for (const char wanted : {'<', '&'}) {
            for (const char* p = bytes;
                 (p = static_cast<const char*>(std::memchr(p, wanted, size - size_t(p - bytes)))); ++p)
                ++found;
        }
        if (found == 0) {
            state.SkipWithError("nothing found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    for (const int shapeIndex : {0, 1})
        for (const qsizetype length : {kSmall, kLarge})
            benchmark->Args({shapeIndex, length});
}

BENCHMARK(BM_TextFallback)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrReference)->Apply(sizes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    auto perIteration = benchsupport::runBenchmarks(argc, argv);
    const char* const names[] = {"short tags", "newsletter mix"};
    for (const int shapeIndex : {0, 1}) {
        const auto time = [&](const char* benchmark, qsizetype length) {
            return perIteration[std::string(benchmark) + "/" + std::to_string(shapeIndex) + "/" +
                                std::to_string(length)];
        };
        const double small = time("BM_TextFallback", kSmall);
        const double large = time("BM_TextFallback", kLarge);
        const double referenceSmall = time("BM_MemchrReference", kSmall);
        const double referenceLarge = time("BM_MemchrReference", kLarge);
        if (small <= 0 || large <= 0 || referenceSmall <= 0 || referenceLarge <= 0)
            continue;
        std::printf("\nText of %s, %lld and %lld characters: %.2f ms and %.2f ms, ratio %.2f (aim: at most "
                    "about 4); memchr reference %.3f ms and %.3f ms, ratio %.2f; fallback / reference at 4N "
                    "%.1f\n",
                    names[shapeIndex], static_cast<long long>(kSmall), static_cast<long long>(kLarge), small,
                    large, large / small, referenceSmall, referenceLarge, referenceLarge / referenceSmall,
                    large / referenceLarge);
    }
    return 0;
}
