// Script conversions and text transforms by ICU transform identifier.
//
// An identifier names one ICU transform or a ";"-separated chain of them ("Han-Latin",
// "NFD; [:Nonspacing Mark:] Remove; NFC"). Compiling a transform is costly (Han-Latin takes a noticeable
// fraction of a second), so each identifier is compiled once per process and kept; every thread then
// works on its own copy, so transforms may run on any number of threads at once.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>

namespace fnd {

class Transliterator {
public:
    // Chinese characters to Pinyin with tone marks: "张三" gives "zhāng sān".
    static constexpr auto kHanToLatin = u"Han-Latin";
    // Any script to Latin letters, as close to the sounds as ICU knows.
    static constexpr auto kAnyToLatin = u"Any-Latin";
    // Removes accents and other nonspacing marks: "zhāng" gives "zhang", "Crème" gives "Creme".
    static constexpr auto kStripDiacritics = u"NFD; [:Nonspacing Mark:] Remove; NFC";
    // Latin letters and punctuation to ASCII: "Æ" gives "AE", "ß" gives "ss", "“" gives "\"".
    static constexpr auto kLatinToAscii = u"Latin-ASCII";

    // An unknown identifier or invalid rules fail with kCocoaErrorDomain / kInvalidTransformError.
    static constexpr qint64 kInvalidTransformError = 2048;

    static Result<Transliterator> create(const QString& identifier);

    // `text` run through the transform named by `identifier` (see create for failures).
    static Result<QString> transform(const QString& text, const QString& identifier);

    const QString& identifier() const { return identifier_; }

    QString transliterate(const QString& text) const;

private:
    explicit Transliterator(QString identifier)
        : identifier_(std::move(identifier)) {}

    QString identifier_;
};

} // namespace fnd
