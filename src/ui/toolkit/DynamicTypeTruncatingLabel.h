// One line listing groups of items, each after its group label ("To: Anna, Ben Cc: Carl"), that
// shortens itself to its width: first every item in its abridged form, then items dropped from the
// end with a count of the dropped ones ("Anna, Ben & 3 More"). Follows Dynamic Type through its
// label. Main thread only.
#pragma once

#include "platform/ui/View.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <QtCore/QStringList>
#include <memory>
#include <vector>

class DynamicTypeTruncatingLabel : public ui::View, public DynamicTypeViewProtocol {
public:
    explicit DynamicTypeTruncatingLabel(const QRectF& frame = {});

    DynamicTypeLabel* label();
    QString fullString() const { return fullString_; }
    QString abridgedString() const { return abridgedString_; }
    const std::vector<qsizetype>& abridgedBreakOffsets() const { return abridgedBreakOffsets_; }

    // Clears the stored groups; the next group starts a new line.
    void resetData();
    // Appends a group: its label, then the items' full and abridged forms (one each per item).
    void addData(const QStringList& full, const QStringList& abridged, const QString& groupLabel);
    // Chooses the text for the current width.
    void assignStringBasedOnWidth();

    void setFrame(const QRectF& frame) override;
    void scaleDynamicType() override;
    QString typeCategory() const override;
    void setTypeCategory(const QString& category) override;
    ui::Font font();
    void setFont(const ui::Font& font);
    QString text();
    void setText(const QString& text);

private:
    std::shared_ptr<DynamicTypeLabel> label_;
    QString fullString_;
    QString abridgedString_;
    std::vector<qsizetype> abridgedBreakOffsets_;
};
