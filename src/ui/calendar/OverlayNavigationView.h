// The view switcher: a full-screen overlay listing text pairs (a large name over a small detail),
// one row each, over a blurred picture of the screen (phone) or an almost opaque white layer
// (tablet). Tapping a row tells the delegate its index and closes the overlay; tapping anywhere
// else closes it without a word. It knows nothing of calendars.
//
// While the overlay is up the shell is kept from switching between its navigation controllers (the
// lock given at creation is called with true, and with false on every way of closing). Rows are
// ceil(banner line + caption line + 24) points high and follow text-size changes; the list is as tall
// as its rows and centred. Main thread only.
#pragma once

#include "platform/foundation/ObserverToken.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"

#include <QtCore/QStringList>
#include <functional>
#include <memory>

class OverlayNavigationViewDelegate {
public:
    virtual ~OverlayNavigationViewDelegate() = default;
    virtual void didSelectNavigationItemAtIndex(quint64 index) = 0;
};

class OverlayNavigationViewCell : public ui::TableViewCell {
public:
    static constexpr auto kReuseIdentifier = u"overlayNavigationCell";

    explicit OverlayNavigationViewCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                       const QString& reuseIdentifier = QString::fromUtf16(kReuseIdentifier));
    // The argument is not used: the height comes from the two fonts.
    static double heightForCellWithDefaultHeight(double defaultHeight);
    void setPrimaryTextLabelTextSecondaryTextLabelText(const QString& primary, const QString& secondary);
    ui::Label* primaryTextLabel();
    ui::Label* secondaryTextLabel();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> primaryTextLabel_;
    std::shared_ptr<ui::Label> secondaryTextLabel_;
};

class OverlayNavigationView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using SwitchLock = std::function<void(bool locked)>;

    // `imageToBlur` null: the white layer. `host` is the view whose bounds the overlay covers (the
    // window's root view); the caller adds the overlay to it.
    static std::shared_ptr<OverlayNavigationView> create(QStringList primaryTexts, QStringList secondaryTexts,
                                                         const ui::Image& imageToBlur, SwitchLock lock);
    ~OverlayNavigationView() override;

    void setOverlayNavigationViewDelegate(std::weak_ptr<OverlayNavigationViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    ui::TableView* selectionTableView() const { return table_.get(); }
    ui::View* contentView() const { return contentView_.get(); }
    ui::ImageView* imageView() const { return imageView_.get(); }
    const QStringList& primaryTextOfNavigationLabels() const { return primary_; }
    const QStringList& secondaryTextOfNavigationLabels() const { return secondary_; }

    // Closes without a choice.
    void onContentViewTapped();
    void layoutSubviews() override;
    void didMoveToSuperview() override;

    qsizetype numberOfRowsInSection(ui::TableView& table, qsizetype section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table,
                                                             const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) override;

private:
    OverlayNavigationView(QStringList primaryTexts, QStringList secondaryTexts, SwitchLock lock);
    void setUp(const ui::Image& imageToBlur);
    void scaleDynamicType();
    void close();

    QStringList primary_;
    QStringList secondary_;
    SwitchLock lock_;
    std::weak_ptr<OverlayNavigationViewDelegate> delegate_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::TableView> table_;
    fnd::ObserverToken textSizeObserver_;
    bool closed_ = false;
};
