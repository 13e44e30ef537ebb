#include "platform/foundation/Transliterator.h"

#include "platform/foundation/IcuSupport.h"

#include <memory>
#include <mutex>
#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unordered_map>

namespace fnd {

namespace {

// One compiled transform per identifier, compiled on first use. Threads only clone it.
struct CompiledTransform {
    std::once_flag once;
    std::unique_ptr<const icu::Transliterator> transform;
    UErrorCode status = U_ZERO_ERROR;
};

std::shared_ptr<CompiledTransform> compiledTransform(const QString& identifier) {
    // Never destroyed: per-thread copies may share data with these until their threads end, which for
    // pool threads can be after static destruction.
    static std::mutex mutex;
    static auto* const compiled = new std::unordered_map<QString, std::shared_ptr<CompiledTransform>>;

    std::shared_ptr<CompiledTransform> entry;
    {
        std::lock_guard lock(mutex);
        auto& slot = (*compiled)[identifier];
        if (!slot)
            slot = std::make_shared<CompiledTransform>();
        entry = slot;
    }
    std::call_once(entry->once, [&] {
        UParseError parseError{};
        entry->transform.reset(icu::Transliterator::createInstance(
            icu_support::toUnicode(identifier), UTRANS_FORWARD, parseError, entry->status));
        if (U_SUCCESS(entry->status) && !entry->transform)
            entry->status = U_INVALID_ID;
    });
    return entry;
}

// The calling thread's own copy of the transform, or null when it does not compile.
icu::Transliterator* threadTransform(const QString& identifier) {
    thread_local std::unordered_map<QString, std::unique_ptr<icu::Transliterator>> copies;
    if (const auto found = copies.find(identifier); found != copies.end())
        return found->second.get();
    const auto entry = compiledTransform(identifier);
    if (U_FAILURE(entry->status))
        return nullptr;
    std::unique_ptr<icu::Transliterator> copy(entry->transform->clone());
    return copies.emplace(identifier, std::move(copy)).first->second.get();
}

} // namespace

Result<Transliterator> Transliterator::create(const QString& identifier) {
    const auto entry = compiledTransform(identifier);
    if (U_FAILURE(entry->status)) {
        return Error::withDescription(QString::fromUtf16(kCocoaErrorDomain), kInvalidTransformError,
                                      QStringLiteral("The transform \u201c%1\u201d is not available (%2).")
                                          .arg(identifier, QString::fromLatin1(u_errorName(entry->status))));
    }
    return Transliterator(identifier);
}

Result<QString> Transliterator::transform(const QString& text, const QString& identifier) {
    auto transliterator = create(identifier);
    if (!transliterator)
        return transliterator.error();
    return transliterator->transliterate(text);
}

QString Transliterator::transliterate(const QString& text) const {
    icu::Transliterator* transform = threadTransform(identifier_);
    if (!transform) // the per-thread copy could not be made (out of memory)
        return text;
    icu::UnicodeString buffer = icu_support::toUnicode(text);
    transform->transliterate(buffer);
    return icu_support::toQString(buffer);
}

} // namespace fnd
