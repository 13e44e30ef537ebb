// An attribute's value as an object holds it (store-internal): 16 bytes where a QVariant takes 32.
//
// Each kind of canonical value (detail/Values.h) has a form of its own: an integer, a double or a
// boolean in place, a date as its milliseconds, a text or bytes as a reference to their shared block
// (the block's header, where the first element sits in it, the length) or, for a text or bytes that
// own no block (literals, the empty text), the address of their elements; nil is the empty slot. Any
// other value (a transformable one, a text too long or too far into its block for the form) is held
// in a QVariant of its own block. A slot made from a QVariant gives the same QVariant back
// (`toVariant`, made on demand), and its typed reads give what the QVariant's conversions give.
#pragma once

#include "platform/foundation/Date.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <cstdint>
#include <limits>
#include <optional>

namespace store::detail {

class Slot {
public:
    enum class Kind : std::uint8_t { Nil, Integer, Double, Boolean, Date, Text, Bytes, Other };

    Slot() noexcept = default;
    explicit Slot(const QVariant& value);
    explicit Slot(QVariant&& value);
    // A null text or bytes is nil.
    explicit Slot(QString text) { adopt(std::move(text), Kind::Text); }
    explicit Slot(QByteArray bytes) { adopt(std::move(bytes), Kind::Bytes); }
    static Slot integer(qint64 value) noexcept { return Slot(Kind::Integer, value); }
    static Slot real(double value) noexcept {
        Slot s(Kind::Double, 0);
        s.word_.real = value;
        return s;
    }
    static Slot boolean(bool value) noexcept { return Slot(Kind::Boolean, value ? 1 : 0); }
    static Slot date(fnd::Date value) noexcept { return Slot(Kind::Date, value.msecsSinceEpoch()); }

    Slot(const Slot& other) noexcept
        : word_(other.word_)
        , length_(other.length_)
        , tag_(other.tag_) {
        if (kind() == Kind::Other)
            word_.pointer = new QVariant(*static_cast<const QVariant*>(other.word_.pointer));
        else if (hasBlock())
            static_cast<QArrayData*>(word_.pointer)->ref();
    }
    Slot(Slot&& other) noexcept
        : word_(other.word_)
        , length_(other.length_)
        , tag_(other.tag_) {
        other.tag_ = 0;
    }
    Slot& operator=(const Slot& other) {
        if (this != &other)
            *this = Slot(other);
        return *this;
    }
    Slot& operator=(Slot&& other) noexcept {
        if (this != &other) {
            release();
            word_ = other.word_;
            length_ = other.length_;
            tag_ = other.tag_;
            other.tag_ = 0;
        }
        return *this;
    }
    ~Slot() { release(); }

    Kind kind() const { return static_cast<Kind>(tag_ & kKindMask); }
    bool isNil() const { return tag_ == 0; }

    // The value as a QVariant: the one the slot was made from (an invalid one for nil).
    QVariant toVariant() const;
    // What QVariant's conversions give for the value (a null text, 0, false for nil).
    QString toString() const {
        return kind() == Kind::Text ? array<QString, char16_t>()
               : isNil()            ? QString()
                                    : toVariant().toString();
    }
    QByteArray toByteArray() const {
        return kind() == Kind::Bytes ? array<QByteArray, char>()
               : isNil()             ? QByteArray()
                                     : toVariant().toByteArray();
    }
    qint64 toLongLong() const {
        return kind() == Kind::Integer || kind() == Kind::Boolean ? word_.integer
               : isNil()                                          ? 0
                                                                  : toVariant().toLongLong();
    }
    double toDouble() const {
        return kind() == Kind::Double    ? word_.real
               : kind() == Kind::Integer ? static_cast<double>(word_.integer)
               : isNil()                 ? 0.0
                                         : toVariant().toDouble();
    }
    bool toBool() const {
        return kind() == Kind::Boolean || kind() == Kind::Integer ? word_.integer != 0
               : isNil()                                          ? false
                                                                  : toVariant().toBool();
    }
    // A date's value; nullopt for nil, the epoch for a value of another type (as QVariant's value()).
    std::optional<fnd::Date> toDate() const {
        if (kind() == Kind::Date)
            return fnd::Date::fromMSecsSinceEpoch(word_.integer);
        if (isNil())
            return std::nullopt;
        return toVariant().value<fnd::Date>();
    }
    // The text's characters without a copy, for a slot of kind Text (empty for the others).
    QStringView textView() const {
        return kind() == Kind::Text ? QStringView(elements<char16_t>(), static_cast<qsizetype>(length_))
                                    : QStringView();
    }
    QByteArrayView bytesView() const {
        return kind() == Kind::Bytes ? QByteArrayView(elements<char>(), static_cast<qsizetype>(length_))
                                     : QByteArrayView();
    }
    // The integer, double, boolean (0 or 1) or date (milliseconds) held in place.
    qint64 integerValue() const { return word_.integer; }
    double realValue() const { return word_.real; }

    // Equality of the values (detail::sameValue of the two QVariants).
    bool operator==(const Slot& other) const {
        if (tag_ == 0 || other.tag_ == 0)
            return tag_ == other.tag_; // nil equals only nil
        return equals(other);
    }
    bool operator!=(const Slot& other) const { return !(*this == other); }

private:
    // The kind in the low bits of the tag; for a text or bytes in a block, the distance in bytes
    // from the block's header to the first element above them (0: no block, `word_` is the
    // elements' address).
    static constexpr std::uint32_t kKindMask = 0xff;
    static constexpr int kOffsetShift = 8;
    static constexpr std::uint32_t kMaxOffset = (std::uint32_t{1} << (32 - kOffsetShift)) - 1;

    Slot(Kind kind, qint64 value) noexcept
        : length_(0)
        , tag_(static_cast<std::uint32_t>(kind)) {
        word_.integer = value;
    }

    bool equals(const Slot& other) const;
    bool hasBlock() const { return (tag_ >> kOffsetShift) != 0; }
    template <typename T> T* elements() const {
        const std::uint32_t offset = tag_ >> kOffsetShift;
        return offset == 0 ? static_cast<T*>(word_.pointer)
                           : reinterpret_cast<T*>(static_cast<char*>(word_.pointer) + offset);
    }
    // A text or bytes made from the slot: a new reference to its block.
    template <typename Array, typename Element> Array array() const {
        using Data = QTypedArrayData<Element>;
        auto* header = hasBlock() ? static_cast<Data*>(word_.pointer) : nullptr;
        if (header)
            header->ref();
        return Array(
            typename Array::DataPointer(header, elements<Element>(), static_cast<qsizetype>(length_)));
    }
    // Takes the array's reference into the slot, leaving the array null (a null array is nil), or
    // holds the array in a QVariant when it does not fit the form.
    template <typename Array> void adopt(Array&& value, Kind kind) {
        auto& data = value.data_ptr();
        if (data.ptr == nullptr)
            return;
        const std::ptrdiff_t offset =
            data.d ? reinterpret_cast<const char*>(data.ptr) - reinterpret_cast<const char*>(data.d) : 0;
        if (static_cast<quint64>(data.size) > std::numeric_limits<std::uint32_t>::max() ||
            (data.d && (offset <= 0 || static_cast<quint64>(offset) > kMaxOffset))) {
            word_.pointer = new QVariant(std::move(value));
            tag_ = static_cast<std::uint32_t>(Kind::Other);
            return;
        }
        word_.pointer = data.d ? static_cast<void*>(data.d) : static_cast<void*>(data.ptr);
        length_ = static_cast<std::uint32_t>(data.size);
        tag_ = static_cast<std::uint32_t>(kind) | static_cast<std::uint32_t>(offset) << kOffsetShift;
        // The reference is the slot's now.
        data.d = nullptr;
        data.ptr = nullptr;
        data.size = 0;
    }
    // Gives the slot's reference back to its block (which goes when it was the last).
    template <typename Array, typename Element> void releaseArray() noexcept {
        using Data = QTypedArrayData<Element>;
        const typename Array::DataPointer adopted(static_cast<Data*>(word_.pointer), elements<Element>(),
                                                  static_cast<qsizetype>(length_));
    }
    void release() noexcept {
        if (tag_ == 0)
            return;
        if (kind() == Kind::Other)
            delete static_cast<QVariant*>(word_.pointer);
        else if (hasBlock()) {
            if (kind() == Kind::Text)
                releaseArray<QString, char16_t>();
            else
                releaseArray<QByteArray, char>();
        }
        tag_ = 0;
    }

    union Word {
        qint64 integer;
        double real;
        void* pointer;
    } word_{0};
    std::uint32_t length_ = 0;
    std::uint32_t tag_ = 0; // 0: nil
};
static_assert(sizeof(Slot) == 16);

} // namespace store::detail
