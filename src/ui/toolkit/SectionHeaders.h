// Table section headers and small row views: the standard caption header (white with hairlines in
// plain tables, bare in grouped ones), the header with a trailing detail, headers with only a bottom
// line (optionally an image after the title), a row accessory button that runs a block, and a
// control laid out like a value-1 row. Frames are computed left to right and mirrored in
// right-to-left layout. Main thread only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <functional>
#include <variant>

class TableSectionHeader : public ui::View {
public:
    // A null table counts as plain.
    TableSectionHeader(ui::TableView* tableView, const QString& sectionTitle);

    static double marginWidth() { return 16; }
    static ui::Font labelViewFont();
    // 32 points at the default text size, smaller for smaller caption fonts, never larger.
    static double heightForStandardHeader();

    ui::Label* textLabel();
    ui::View* topBorder();
    ui::View* bottomBorder();

    void layoutSubviews() override;

protected:
    std::shared_ptr<ui::Label> labelView() const;

private:
    std::shared_ptr<ui::View> border() const;

    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::View> topBorder_;
    std::shared_ptr<ui::View> bottomBorder_;
};

class DetailTableSectionHeader : public TableSectionHeader {
public:
    DetailTableSectionHeader(ui::TableView* tableView, const QString& sectionTitle, const QString& detail);
    ui::Label* detailLabel();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> detailLabel_;
};

class BottomLineTableSectionHeader : public ui::View {
public:
    using Title = std::variant<std::monostate, QString, ui::AttributedString>;
    BottomLineTableSectionHeader(const Title& sectionTitle, double horizontalMargin);

    static ui::Font labelFont();
    double horizontalMargin() const { return margin_; }
    void setHorizontalMargin(double margin);
    ui::Label* textLabel();
    ui::View* bottomBorder();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> textLabel_;
    std::shared_ptr<ui::View> bottomBorder_;
    double margin_ = 0;
};

class BottomLineWithImageTableSectionHeader : public BottomLineTableSectionHeader {
public:
    BottomLineWithImageTableSectionHeader(const Title& sectionTitle, double horizontalMargin);
    ui::ImageView* imageView();
    void setImage(const ui::Image& image);
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
};

// A row accessory button running a block when tapped.
class TableCellAccessoryView : public ui::Button {
public:
    using ui::Button::Button;
    static std::shared_ptr<TableCellAccessoryView> importAccessoryViewWithBlock(std::function<void()> block);
    static std::shared_ptr<TableCellAccessoryView>
    importVipAccessoryViewWithBlock(std::function<void()> block);
    void callAccessoryBlock();
    // The height raised to 44 points; the width kept.
    void sizeForTouchGuidelines();
    std::function<void()> accessoryViewTapped;
};

// Title at the leading edge, value at the trailing edge; lays itself out again when either text changes.
class Value1RowView : public ui::Control {
public:
    explicit Value1RowView(const QRectF& frame = {});
    double horizontalMargin() const { return margin_; }
    void setHorizontalMargin(double margin);
    DynamicTypeLabel* textLabel() const { return textLabel_.get(); }
    DynamicTypeLabel* detailTextLabel() const { return detailLabel_.get(); }
    void setText(const QString& text);
    void setDetailText(const QString& text);
    void scaleDynamicType();
    void layoutSubviews() override;

private:
    std::shared_ptr<DynamicTypeLabel> textLabel_;
    std::shared_ptr<DynamicTypeLabel> detailLabel_;
    double margin_ = 16;
};
