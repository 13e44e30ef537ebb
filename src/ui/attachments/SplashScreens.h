// The placeholder a list shows in place of an empty table: a large icon, a short bold title and a
// longer explanation, centred, 48 points from each side. GenericSplashScreen holds a content view
// that a concrete splash screen supplies the texts and the icon of; NoAttachmentsSplashScreen is the
// attachments browser's, for its recent and its offline files.
#pragma once

#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "ui/toolkit/DynamicTypeViews.h"

#include <functional>
#include <memory>

class GenericSplashScreenContentView : public ui::View {
public:
    // `action` runs on a tap of the icon (none: the icon takes no touches).
    explicit GenericSplashScreenContentView(std::function<void()> action = {});

    virtual QString majorTitleString() const = 0;
    virtual QString minorTitleString() const = 0;
    virtual ui::Image iconImage() const = 0;

    ui::Button* iconImageButton();
    DynamicTypeLabel* majorTitle();
    DynamicTypeLabel* minorTitle();
    // The icon and the texts again (after what they come from changed).
    void reloadContent();

    void layoutSubviews() override;
    // A zero width or height counts as unbounded.
    QSizeF sizeThatFits(const QSizeF& size) const override;
    virtual void scaleDynamicType();

private:
    std::function<void()> action_;
    std::shared_ptr<ui::Button> iconImageButton_;
    std::shared_ptr<DynamicTypeLabel> majorTitle_;
    std::shared_ptr<DynamicTypeLabel> minorTitle_;
};

class GenericSplashScreen : public ui::View {
public:
    explicit GenericSplashScreen(std::shared_ptr<GenericSplashScreenContentView> contentView);
    GenericSplashScreenContentView* contentView() const { return contentView_.get(); }
    void layoutSubviews() override;
    void scaleDynamicType();

private:
    std::shared_ptr<GenericSplashScreenContentView> contentView_;
};

enum NoAttachmentsDisposition : unsigned {
    NoAttachmentsRecentFiles = 0,
    NoAttachmentsOfflineFiles = 1,
};

class NoAttachmentsContentView : public GenericSplashScreenContentView {
public:
    // The mail sync period of the logged-on account ("0" no limit, "1" to "5"), read each time the
    // disposition is set.
    using SyncPeriod = std::function<QString()>;
    explicit NoAttachmentsContentView(SyncPeriod syncPeriod);

    unsigned disposition() const { return disposition_; }
    void setViewDisposition(unsigned disposition);
    QString majorTitleString() const override;
    QString minorTitleString() const override;
    ui::Image iconImage() const override;
    // "day", "3 days", "week", "2 weeks", "month" for 1 to 5; empty otherwise.
    static QString syncMailPeriodText(int period);
    // The logged-on account's period from the context `mainContext` answers (the store's main one).
    static SyncPeriod storeSyncPeriod(std::function<store::ManagedObjectContextPtr()> mainContext);

private:
    SyncPeriod syncPeriod_;
    unsigned disposition_ = NoAttachmentsRecentFiles;
    QString syncFilter_;
};

class NoAttachmentsSplashScreen : public GenericSplashScreen {
public:
    explicit NoAttachmentsSplashScreen(NoAttachmentsContentView::SyncPeriod syncPeriod);
    NoAttachmentsContentView* noAttachmentsContentView() const;
    void setViewDisposition(unsigned disposition);
};
