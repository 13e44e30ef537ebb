/*
 * Offers a set of items to a list of activities and reports the outcome once. present() shows an
 * action for each activity that accepts the items; the chosen one passes through perform(), which
 * gives it the presenter, anchor and finish handler, then calls prepareWithActivityItems and
 * performActivity in that order. The activity ends with activityDidFinish, which leads to
 * complete(), while Cancel goes there directly. From present() to complete() the sheet holds a
 * reference to itself, so the caller need not keep it.
 */
#include "ui/toolkit/ActivitySheet.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/FileSavePanel.h"
#include "platform/ui/ViewController.h"
#include "ui/toolkit/CustomActionSheet.h"
#include "ui/toolkit/PopoverControllerDelegate.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QMimeDatabase>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <map>

using namespace Qt::StringLiterals;

namespace {

constexpr auto kActivityErrorDomain = u"vesquor.activity";

fnd::Error fileError(const QString& description) {
    return fnd::Error::withDescription(QString::fromUtf16(kActivityErrorDomain), 1, description);
}

// The pointers lead into the vector passed in and are valid only while it lives unchanged.
// Activities that need a file later therefore copy the item.
std::vector<const ActivityItem*> filesOf(const std::vector<ActivityItem>& items) {
    std::vector<const ActivityItem*> files;
    for (const auto& item : items)
        if (item.kind() == ActivityItem::Kind::File)
            files.push_back(&item);
    return files;
}

// "Copy": every item on the clipboard at once; a file under its MIME type (texts of one type
// joined, as two vCards make one vCard file) and as a file link.
class CopyActivity : public Activity {
public:
    QString activityType() const override { return QString::fromUtf16(kActivityTypeCopyToPasteboard); }
    QString activityTitle() const override { return fnd::localized(u"Copy"); }
    // One usable item is enough. Object items have no clipboard form, so a list made only of them
    // does not offer Copy, and in a mixed list they are skipped.
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) override {
        for (const auto& item : items)
            if (item.kind() != ActivityItem::Kind::Object)
                return true;
        return false;
    }
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override { items_ = items; }
    // Gathers everything first and touches the clipboard in one step at the end, so a file that
    // cannot be read leaves the earlier clipboard content in place.
    void performActivity() override {
        auto data = std::make_unique<QMimeData>();
        QStringList texts;
        QList<QUrl> urls;
        std::map<QString, QByteArray> typed;
        for (const auto& item : items_) {
            switch (item.kind()) {
            case ActivityItem::Kind::Text:
                texts << item.textValue();
                break;
            case ActivityItem::Kind::Link:
                // A link goes in twice, as text for places that take only text and as a URL for
                // those that understand links.
                texts << item.linkValue()->absoluteString();
                urls << QUrl(item.linkValue()->absoluteString());
                break;
            case ActivityItem::Kind::File: {
                QFile file(item.filePath());
                if (!file.open(QIODevice::ReadOnly)) {
                    activityDidFinish(false,
                                      fileError(u"The file %1 cannot be read."_s.arg(item.fileName())));
                    return;
                }
                const QString type = item.fileMimeType();
                QByteArray& bytes = typed[type];
                // There is one value for each MIME type. Two text files of one type with 100 and
                // 50 bytes give 150 bytes, while a second file of a type outside text/ replaces
                // the first. Both files are still in the URL list.
                bytes = type.startsWith(u"text/"_s) ? bytes + file.readAll() : file.readAll();
                urls << QUrl::fromLocalFile(QFileInfo(item.filePath()).absoluteFilePath());
                break;
            }
            case ActivityItem::Kind::Image:
                // Holds a single image, so with several image items the last one stays.
                data->setImageData(item.imageValue().qimage());
                break;
            case ActivityItem::Kind::Object:
                break;
            }
        }
        if (!urls.isEmpty())
            data->setUrls(urls);
        if (!texts.isEmpty())
            data->setText(texts.join(u'\n'));
        for (const auto& [type, bytes] : typed)
            data->setData(type, bytes);
        // The clipboard takes ownership of the data, hence the release.
        QGuiApplication::clipboard()->setMimeData(data.release());
        activityDidFinish(true);
    }

private:
    std::vector<ActivityItem> items_;
};

// "Save As…": each file through the save panel in turn, copied to the chosen place.
class SaveAsActivity : public Activity, public std::enable_shared_from_this<SaveAsActivity> {
public:
    explicit SaveAsActivity(std::shared_ptr<ui::FileSavePanel> panel)
        : panel_(std::move(panel)) {}
    QString activityType() const override { return QString::fromUtf16(kActivityTypeSaveToFile); }
    QString activityTitle() const override { return fnd::localized(u"Save As…"); }
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) override {
        return !filesOf(items).empty();
    }
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override {
        // Cleared first, so that files from an earlier run of the same activity are not saved
        // again.
        files_.clear();
        for (const ActivityItem* file : filesOf(items))
            files_.push_back(*file);
    }
    void performActivity() override { saveFrom(0); }

private:
    // Saves one file and calls itself for the next from the panel's callback, so one panel is open
    // at a time. With three files it runs for 0, 1 and 2, and the call with 3 reports success.
    void saveFrom(size_t index) {
        if (index >= files_.size()) {
            activityDidFinish(true);
            return;
        }
        // Asked for again for each file, because the presenting screen may have gone while an
        // earlier panel was open.
        auto presenter = this->presenter();
        if (!presenter) {
            activityDidFinish(false);
            return;
        }
        std::weak_ptr<SaveAsActivity> weak = weak_from_this();
        // A copy of its own for the callback, which may run after files_ has changed.
        const ActivityItem file = files_[index];
        panel_->chooseSavePath(*presenter, activityTitle(), file.fileName(),
                               [weak, file, index](std::optional<QString> path) {
                                   auto self = weak.lock();
                                   if (!self)
                                       return;
                                   // Dismissing the panel ends the whole run without an error.
                                   // Files saved before this one stay where they are, although the
                                   // activity reports that it was not completed.
                                   if (!path) {
                                       self->activityDidFinish(false);
                                       return;
                                   }
                                   // The panel asked before replacing a file.
                                   if (QFile::exists(*path))
                                       QFile::remove(*path);
                                   // QFile::copy refuses a target that exists, which is why the
                                   // old file is removed just before. A failure here stops the
                                   // run, and the remaining files are not asked for.
                                   if (!QFile::copy(file.filePath(), *path)) {
                                       self->activityDidFinish(
                                           false, fileError(u"The file cannot be saved as %1."_s.arg(*path)));
                                       return;
                                   }
                                   self->saveFrom(index + 1);
                               });
    }

    std::shared_ptr<ui::FileSavePanel> panel_;
    std::vector<ActivityItem> files_;
};

// "Open With…": the one file handed to an application the user chooses.
class OpenWithActivity : public Activity, public std::enable_shared_from_this<OpenWithActivity> {
public:
    explicit OpenWithActivity(std::shared_ptr<ActivityHandOver> handOver)
        : handOver_(std::move(handOver)) {}
    QString activityType() const override { return QString::fromUtf16(kActivityTypeOpenWith); }
    QString activityTitle() const override { return fnd::localized(u"Open With…"); }
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) override {
        const auto files = filesOf(items);
        // The count is tested first, so front() is never called on an empty list. With two or more
        // files the activity is not offered.
        return files.size() == 1 &&
               handOver_->canHandOver(files.front()->filePath(), files.front()->fileMimeType());
    }
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override {
        const auto files = filesOf(items);
        // Holds a copy, as the hand-over happens after this call has returned. Without a file it
        // is reset, and performActivity() then reports failure.
        file_ = files.empty() ? std::nullopt : std::optional<ActivityItem>(*files.front());
    }
    void performActivity() override {
        auto presenter = this->presenter();
        if (!presenter || !file_) {
            activityDidFinish(false);
            return;
        }
        // Held weakly, so a hand-over still waiting for the user's choice does not keep the
        // activity alive; an answer that comes after it has gone is dropped.
        std::weak_ptr<OpenWithActivity> weak = weak_from_this();
        handOver_->handOver(*presenter, popoverAnchor().get(), file_->filePath(), file_->fileName(),
                            file_->fileMimeType(), [weak](bool handedOver) {
                                if (auto self = weak.lock())
                                    self->activityDidFinish(handedOver);
                            });
    }

private:
    std::shared_ptr<ActivityHandOver> handOver_;
    std::optional<ActivityItem> file_;
};

} // namespace

// ---------------------------------------------------------------- ActivityItem

ActivityItem ActivityItem::text(const QString& text) {
    ActivityItem item(Kind::Text);
    item.text_ = text;
    return item;
}

ActivityItem ActivityItem::link(const fnd::Url& url) {
    ActivityItem item(Kind::Link);
    item.link_ = url;
    return item;
}

ActivityItem ActivityItem::file(const QString& path, const QString& name) {
    ActivityItem item(Kind::File);
    // For a file item, text_ holds the path. fileName() and fileMimeType() rely on this and make
    // sense only for that kind.
    item.text_ = path;
    item.name_ = name;
    return item;
}

ActivityItem ActivityItem::image(const ui::Image& image) {
    ActivityItem item(Kind::Image);
    item.image_ = image;
    return item;
}

QString ActivityItem::fileName() const {
    // A name given by the caller wins; otherwise the last part of the path is used, so
    // "/tmp/a/report.pdf" gives "report.pdf".
    return name_.isEmpty() ? QFileInfo(text_).fileName() : name_;
}

QString ActivityItem::fileMimeType() const {
    return QMimeDatabase().mimeTypeForFile(text_).name();
}

// ---------------------------------------------------------------- Activity

void Activity::activityDidFinish(bool completed, std::optional<fnd::Error> error) {
    // The handler is taken out of the member before it is called, so it runs at most once for each
    // perform(), even if the activity reports again from inside it. Without a handler the call
    // does nothing.
    if (auto finished = std::exchange(finished_, nullptr))
        finished(completed, std::move(error));
}

// ---------------------------------------------------------------- ActivitySheet

ActivitySheet::ActivitySheet(std::vector<ActivityItem> items,
                             std::vector<std::shared_ptr<Activity>> applicationActivities, Services services)
    : items_(std::move(items))
    , applicationActivities_(std::move(applicationActivities)) {
    // The order here is the order in the sheet. Copy needs no service; the other two are added
    // only with the service they use, so neither has to test its pointer later.
    ownActivities_.push_back(std::make_shared<CopyActivity>());
    if (services.savePanel)
        ownActivities_.push_back(std::make_shared<SaveAsActivity>(std::move(services.savePanel)));
    if (services.handOver)
        ownActivities_.push_back(std::make_shared<OpenWithActivity>(std::move(services.handOver)));
}

ActivitySheet::~ActivitySheet() = default;

std::shared_ptr<ActivitySheet>
ActivitySheet::create(std::vector<ActivityItem> items,
                      std::vector<std::shared_ptr<Activity>> applicationActivities, Services services) {
    // The object must be owned by a shared_ptr from the start, as present() calls
    // shared_from_this.
    return std::shared_ptr<ActivitySheet>(
        new ActivitySheet(std::move(items), std::move(applicationActivities), std::move(services)));
}

// Lists the caller's activities before the built-in ones. Null entries and excluded types are
// dropped before canPerformWithActivityItems is asked, and the answer is worked out afresh at each
// call.
std::vector<std::shared_ptr<Activity>> ActivitySheet::availableActivities() const {
    std::vector<std::shared_ptr<Activity>> out;
    for (const auto* group : {&applicationActivities_, &ownActivities_})
        for (const auto& activity : *group)
            if (activity && !excluded_.contains(activity->activityType()) &&
                activity->canPerformWithActivityItems(items_))
                out.push_back(activity);
    return out;
}

void ActivitySheet::present(ui::ViewController& presenter) {
    // A sheet that is already up stays as it is, and a second call is ignored until complete() has
    // cleared sheet_.
    if (sheet_)
        return;
    // This reference to itself keeps the sheet alive while the user chooses and the activity
    // works. complete() gives it up, so each way out has to end there.
    keepAlive_ = shared_from_this();
    completed_ = false;
    presenter_ = presenter.weak_from_this();
    auto sheet = std::make_shared<CustomActionSheet>();
    // The actions hold the sheet weakly, because they belong to the action sheet that sheet_ owns;
    // strong pointers would close a second cycle which complete() would have to break.
    std::weak_ptr<ActivitySheet> weak = keepAlive_;
    for (const auto& activity : availableActivities()) {
        auto action = CustomActionSheetAction::actionWithTitle(activity->activityTitle(),
                                                               CustomActionSheetAction::StyleDefault,
                                                               [weak, activity](CustomActionSheetAction&) {
                                                                   if (auto self = weak.lock())
                                                                       self->perform(activity);
                                                               });
        // The activity starts once the sheet has gone (it may show a dialog of its own).
        action->animateDismiss = true;
        action->handleAfterDismiss = true;
        sheet->addAction(action);
    }
    // An empty activity type marks a sheet closed without a choice, and complete() relies on that
    // for the popover's anchor.
    sheet->addAction(CustomActionSheetAction::cancelActionWithHandler([weak](CustomActionSheetAction&) {
        if (auto self = weak.lock())
            self->complete(QString(), false, std::nullopt);
    }));
    sheet_ = sheet;
    sheet->showOver(presenter, anchor_.get());
}

void ActivitySheet::perform(const std::shared_ptr<Activity>& activity) {
    const QString type = activity->activityType();
    std::weak_ptr<ActivitySheet> weak = weak_from_this();
    activity->presenter_ = presenter_;
    activity->anchor_ = anchor_;
    // Set before the activity starts, as one like Copy finishes inside performActivity(). The
    // handler is held by an activity the sheet owns, so it refers back weakly.
    activity->finished_ = [weak, type](bool completed, std::optional<fnd::Error> error) {
        if (auto self = weak.lock())
            self->complete(type, completed, error);
    };
    activity->prepareWithActivityItems(items_);
    activity->performActivity();
}

void ActivitySheet::complete(const QString& activityType, bool completed,
                             const std::optional<fnd::Error>& error) {
    // Only the first report counts. present() sets the flag back for a new showing.
    if (completed_)
        return;
    completed_ = true;
    // Moves the self-reference into a local, so the sheet lives until this function returns even
    // if nobody else holds it, and the members used below stay valid.
    auto keep = std::move(keepAlive_);
    // Has to be read before the reset in the next line, after which the popover can no longer be
    // asked.
    const bool wasPopover = sheet_ && sheet_->popoverController();
    sheet_.reset();
    didComplete(activityType, completed);
    if (completion_)
        completion_(activityType, completed, {}, error);
    // The user closed the popover by tapping outside it: its anchor hears so, as a popover's
    // delegate does, and is let go with the sheet.
    const auto anchor = std::move(anchor_);
    // Told only when a popover was closed without a choice. After Copy, for example, the type is
    // not empty and the anchor is released silently; the same holds for a sheet that was not shown
    // as a popover.
    if (anchor && wasPopover && activityType.isEmpty() && anchor->onPopoverDismissBlock)
        anchor->onPopoverDismissBlock();
}
