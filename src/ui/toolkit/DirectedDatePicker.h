// A date picker that stands in for a text field's keyboard and edits that field: the value cells
// make it their field's input view and hand it the field while it edits.
//
// setFirstResponder(field): the picker follows the field (held weakly); its date becomes the
// field's whole text read with the date formatter, or now when the text is no date. From then on
// every date the user picks replaces the field's whole text, written with the formatter, as typed
// input (the field's editing-changed event and notice follow). Null lets the field go.
// setDateFormatter keeps the formatter weakly (its owner, the screen, keeps it) and gives the
// picker the formatter's time zone. Main thread only.
#pragma once

#include "platform/foundation/DateFormatter.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/TextField.h"

#include <QtCore/QPointer>
#include <memory>

class DirectedDatePicker : public ui::DatePicker {
public:
    explicit DirectedDatePicker(const QRectF& frame = {});

    ui::TextField* firstResponder() const { return firstResponder_.data(); }
    virtual void setFirstResponder(ui::TextField* field);
    std::shared_ptr<fnd::DateFormatter> dateFormatter() const { return formatter_.lock(); }
    void setDateFormatter(const std::shared_ptr<fnd::DateFormatter>& formatter);
    // Writes the picked date into the field (the picker's value-changed action).
    void updateFirstResponder();

private:
    QPointer<ui::TextField> firstResponder_;
    std::weak_ptr<fnd::DateFormatter> formatter_;
};
