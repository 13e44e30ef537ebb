/*
 * Keeps a date picker and the text field it edits in step, converting between date and text with a
 * shared formatter.
 */
#include "ui/toolkit/DirectedDatePicker.h"

DirectedDatePicker::DirectedDatePicker(const QRectF& frame)
    : ui::DatePicker(frame) {
    addAction(ui::ControlEventValueChanged, [this](ui::Control&) { updateFirstResponder(); });
}

void DirectedDatePicker::setDateFormatter(const std::shared_ptr<fnd::DateFormatter>& formatter) {
    formatter_ = formatter;
    if (formatter)
        setTimeZone(formatter->timeZone());
}

void DirectedDatePicker::setFirstResponder(ui::TextField* field) {
    firstResponder_ = field;
    if (!field)
        return;
    // The formatter must be set before the field; without one the picker starts at the current
    // time.
    const auto formatter = formatter_.lock();
    const auto date = formatter ? formatter->dateFromString(field->text()) : std::nullopt;
    setDate(date.value_or(fnd::Date::now()));
}

void DirectedDatePicker::updateFirstResponder() {
    ui::TextField* field = firstResponder_.data();
    const auto formatter = formatter_.lock();
    // Both are held weakly and may be gone by the time a date is picked.
    if (!field || !formatter)
        return;
    field->replaceText(fnd::Range{0, field->text().size()}, formatter->stringFromDate(date()));
}
