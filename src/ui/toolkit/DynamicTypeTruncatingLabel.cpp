#include "ui/toolkit/DynamicTypeTruncatingLabel.h"

#include "platform/foundation/Bundle.h"
#include "ui/toolkit/RTLSupport.h"
#include "util/LocaleUtils.h"
#include "util/StringArabicNumberSupport.h"

#include <cmath>

DynamicTypeTruncatingLabel::DynamicTypeTruncatingLabel(const QRectF& frame)
    : ui::View(frame) {
    addSubview(label_ = std::make_shared<DynamicTypeLabel>());
    setUserInteractionEnabled(true);
}

DynamicTypeLabel* DynamicTypeTruncatingLabel::label() {
    return label_.get();
}

void DynamicTypeTruncatingLabel::resetData() {
    fullString_.clear();
    abridgedString_.clear();
    abridgedBreakOffsets_.clear();
}

void DynamicTypeTruncatingLabel::addData(const QStringList& full, const QStringList& abridged,
                                         const QString& groupLabel) {
    if (full.isEmpty() && abridged.isEmpty())
        return;
    const bool rtl = DeviceRTLSupport::layoutDirectionNeedRTL();
    const QString head =
        fullString_.isEmpty() ? QString(groupLabel + u' ') : QString(u' ' + groupLabel + u' ');
    fullString_ += head;
    abridgedString_ += head;
    for (qsizetype i = 0; i < full.size(); ++i) {
        if (i > 0)
            fullString_ += u", "_qs;
        fullString_ += rtl ? StringRTLSupport::addWritingDirecitonMark(full[i]) : full[i];
    }
    for (qsizetype i = 0; i < abridged.size(); ++i) {
        if (i > 0)
            abridgedString_ += u", "_qs;
        abridgedString_ += rtl ? StringRTLSupport::addWritingDirecitonMark(abridged[i]) : abridged[i];
        abridgedBreakOffsets_.push_back(abridgedString_.size());
    }
}

void DynamicTypeTruncatingLabel::assignStringBasedOnWidth() {
    if (frame().width() <= 0) {
        label_->setText(QString());
        return;
    }
    const QFontMetricsF metrics = label_->font().metrics();
    auto width = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    const double W = bounds().width();
    const QString more = fnd::localized(u" More"_qs);
    const double room = W - width(more);
    QString chosen;
    if (width(fullString_) <= room) {
        chosen = fullString_;
    } else if (width(abridgedString_) <= room) {
        chosen = abridgedString_;
    } else if (abridgedBreakOffsets_.size() <= 1) {
        chosen = abridgedString_ + more;
    } else {
        const qsizetype n = qsizetype(abridgedBreakOffsets_.size());
        const QString format = fnd::localized(u"& %i More"_qs);
        auto suffixFor = [&format](qsizetype dropped) {
            return QString(format).replace(u"%i"_qs, QString::number(dropped));
        };
        qsizetype kept = 1;
        for (qsizetype k = n - 1; k >= 1; --k) {
            const QString candidate = abridgedString_.left(abridgedBreakOffsets_[size_t(k - 1)]) + u' ';
            if (width(candidate) <= W - width(suffixFor(n - k))) {
                kept = k;
                break;
            }
        }
        chosen = abridgedString_.left(abridgedBreakOffsets_[size_t(kept - 1)]) + u' ' + suffixFor(n - kept);
    }
    if (LocaleUtils::isArabic())
        chosen = StringArabicNumberSupport::replaceIndoArabicNumeralsWithEasternArabicNumerals(chosen);
    label_->setText(chosen);
}

void DynamicTypeTruncatingLabel::setFrame(const QRectF& frame) {
    ui::View::setFrame(frame);
    assignStringBasedOnWidth();
    const ui::Font font = label_->font();
    const double textWidth = std::ceil(font.metrics().horizontalAdvance(label_->text()));
    label_->setFrame(
        QRectF(0, 0, std::min(std::floor(frame.width()), textWidth), std::ceil(font.lineHeight())));
    if (DeviceRTLSupport::layoutDirectionNeedRTL())
        ViewRTLSupport::makeRTL(*label_);
}

void DynamicTypeTruncatingLabel::scaleDynamicType() {
    label_->scaleDynamicType();
    assignStringBasedOnWidth();
}

QString DynamicTypeTruncatingLabel::typeCategory() const {
    return label_->typeCategory();
}
void DynamicTypeTruncatingLabel::setTypeCategory(const QString& category) {
    label_->setTypeCategory(category);
}
ui::Font DynamicTypeTruncatingLabel::font() {
    return label_->font();
}
void DynamicTypeTruncatingLabel::setFont(const ui::Font& font) {
    label_->setFont(font);
}
QString DynamicTypeTruncatingLabel::text() {
    return label_->text();
}
void DynamicTypeTruncatingLabel::setText(const QString& text) {
    label_->setText(text);
}
