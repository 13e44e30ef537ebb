// The share sheet: what the user can do with some items (files, texts, links, pictures, objects of
// the application), as a list of activities on the toolkit's action sheet — a bottom sheet with
// Cancel on the phone, a popover from its anchor on the tablet.
//
// - The application's own activities come first, in the order given; then the sheet's own: "Copy"
//   (the items to the clipboard, each file under its MIME type), "Save As…" (each file through the
//   save panel, copied where the user says) and "Open With…" (one file handed, under its name, to
//   another application through the hand-over the sheet is given). An activity shows only when it
//   can perform with the items and its type is not excluded; "Save As…" and "Open With…" only when
//   the sheet has a save panel and a hand-over.
// - Choosing an activity closes the sheet, then prepares and performs it; the activity reports
//   the end (activityDidFinish), now or later. The completion then runs once with the activity's
//   type and whether it completed (and the error, if one was met); Cancel, or a tap outside the
//   popover, completes with an empty type and false.
// - The sheet keeps itself, and the popover anchor it was given, until it completes.
//
// Main thread only.
#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"
#include "platform/ui/Image.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CustomActionSheet;
class PopoverControllerDelegate;
namespace ui {
class FileSavePanel;
class ViewController;
} // namespace ui

inline constexpr auto kActivityTypeCopyToPasteboard = u"vesquor.activity.CopyToPasteboard";
inline constexpr auto kActivityTypeSaveToFile = u"vesquor.activity.SaveToFile";
inline constexpr auto kActivityTypeOpenWith = u"vesquor.activity.OpenWith";

// One thing to share.
class ActivityItem {
public:
    enum class Kind { Text, Link, File, Image, Object };

    static ActivityItem text(const QString& text);
    static ActivityItem link(const fnd::Url& url);
    // A file on disk; `name` is what it is saved or shown as (empty: the file's own name).
    static ActivityItem file(const QString& path, const QString& name = {});
    static ActivityItem image(const ui::Image& image);
    // What the application's own activities act on (an object id, say).
    template <class T> static ActivityItem object(T value) {
        ActivityItem item(Kind::Object);
        item.object_ = std::move(value);
        return item;
    }

    Kind kind() const { return kind_; }
    const QString& textValue() const { return text_; }
    const std::optional<fnd::Url>& linkValue() const { return link_; }
    const QString& filePath() const { return text_; }
    // The name to save the file as.
    QString fileName() const;
    // The file's MIME type, from its name and contents.
    QString fileMimeType() const;
    const ui::Image& imageValue() const { return image_; }
    // The object when it is a T, else null.
    template <class T> const T* objectValue() const { return std::any_cast<T>(&object_); }

private:
    explicit ActivityItem(Kind kind)
        : kind_(kind) {}
    Kind kind_;
    QString text_; // the text, or the file's path
    QString name_;
    std::optional<fnd::Url> link_;
    ui::Image image_;
    std::any object_;
};

// One thing the user can do with the items.
class Activity {
public:
    virtual ~Activity() = default;
    virtual QString activityType() const = 0;
    virtual QString activityTitle() const = 0;
    virtual ui::Image activityImage() const { return {}; }
    virtual bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) = 0;
    virtual void prepareWithActivityItems(const std::vector<ActivityItem>& /*items*/) {}
    // Does the work, and ends with activityDidFinish (at once or later).
    virtual void performActivity() = 0;

    // Tells the sheet the activity is over (only the first call counts).
    void activityDidFinish(bool completed, std::optional<fnd::Error> error = std::nullopt);
    // The screen the sheet was shown over (null once it has gone): where an activity presents.
    std::shared_ptr<ui::ViewController> presenter() const { return presenter_.lock(); }
    // The sheet's popover anchor (null when it has none): what an activity's own sheet hangs from
    // on the tablet.
    std::shared_ptr<PopoverControllerDelegate> popoverAnchor() const { return anchor_.lock(); }

private:
    friend class ActivitySheet;
    std::weak_ptr<ui::ViewController> presenter_;
    std::weak_ptr<PopoverControllerDelegate> anchor_;
    std::function<void(bool, std::optional<fnd::Error>)> finished_;
};

// Hands a file over to another application the user chooses (the desktop's applications for the
// file's type). The sheet's "Open With…" activity goes through it; screens give the desktop's
// hand-over (DesktopHandOver, in the document previews' library), tests a recording one.
class ActivityHandOver {
public:
    virtual ~ActivityHandOver() = default;
    // Whether some application can take a file of this type (the activity is offered only then).
    virtual bool canHandOver(const QString& filePath, const QString& mimeType) = 0;
    // Lets the user choose an application over `presenter` (from `anchor` on the tablet, when
    // given) and hands the file over under `fileName`; `done` runs once on the main thread, with
    // true when the file was handed over, false when the user cancelled or the hand-over failed.
    virtual void handOver(ui::ViewController& presenter, const PopoverControllerDelegate* anchor,
                          const QString& filePath, const QString& fileName, const QString& mimeType,
                          std::function<void(bool handedOver)> done) = 0;
};

class ActivitySheet : public std::enable_shared_from_this<ActivitySheet> {
public:
    using Completion = std::function<void(const QString& activityType, bool completed,
                                          const std::vector<ActivityItem>& returnedItems,
                                          const std::optional<fnd::Error>& error)>;
    // What the sheet's own activities need; a missing one leaves its activity out. The sheet keeps
    // itself only until it completes, so the screen that shares keeps the services too: a
    // hand-over's copy lives as long as its hand-over.
    struct Services {
        std::shared_ptr<ui::FileSavePanel> savePanel;
        std::shared_ptr<ActivityHandOver> handOver;

        // Every hook, for the composition's listing (platform/foundation/HookListing.h); the binding
        // counts the members, so one added here and not listed stops the build.
        template <class List> void listHooks(List& list) const {
            [[maybe_unused]] const auto& [_1, _2] = *this;
            list(u"savePanel", savePanel);
            list(u"handOver", handOver);
        }
    };

    static std::shared_ptr<ActivitySheet> create(std::vector<ActivityItem> items,
                                                 std::vector<std::shared_ptr<Activity>> applicationActivities,
                                                 Services services);
    virtual ~ActivitySheet();

    const std::vector<ActivityItem>& activityItems() const { return items_; }
    void setExcludedActivityTypes(QStringList types) { excluded_ = std::move(types); }
    const QStringList& excludedActivityTypes() const { return excluded_; }
    void setCompletionWithItemsHandler(Completion completion) { completion_ = std::move(completion); }
    // Where the popover points on the tablet idiom (a bar item, a view and rectangle, or a table
    // row); kept until the sheet completes. Without one the sheet shows at the bottom there too.
    void setPopoverAnchor(std::shared_ptr<PopoverControllerDelegate> anchor) { anchor_ = std::move(anchor); }
    const std::shared_ptr<PopoverControllerDelegate>& popoverAnchor() const { return anchor_; }

    // The activities offered now, in order.
    std::vector<std::shared_ptr<Activity>> availableActivities() const;
    // Shows the sheet over the presenter (in its navigation controller's view on the phone).
    void present(ui::ViewController& presenter);
    // The action sheet while it shows (null otherwise).
    CustomActionSheet* actionSheet() const { return sheet_.get(); }
    bool isPresented() const { return sheet_ != nullptr; }

protected:
    ActivitySheet(std::vector<ActivityItem> items,
                  std::vector<std::shared_ptr<Activity>> applicationActivities, Services services);
    // Runs once, when the sheet completes, before the completion handler (subclasses clean up here).
    virtual void didComplete(const QString& /*activityType*/, bool /*completed*/) {}

private:
    void perform(const std::shared_ptr<Activity>& activity);
    void complete(const QString& activityType, bool completed, const std::optional<fnd::Error>& error);

    std::vector<ActivityItem> items_;
    std::vector<std::shared_ptr<Activity>> applicationActivities_;
    std::vector<std::shared_ptr<Activity>> ownActivities_;
    QStringList excluded_;
    Completion completion_;
    std::shared_ptr<PopoverControllerDelegate> anchor_;
    std::shared_ptr<CustomActionSheet> sheet_;
    std::weak_ptr<ui::ViewController> presenter_;
    std::shared_ptr<ActivitySheet> keepAlive_;
    bool completed_ = false;
};
