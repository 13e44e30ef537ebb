// What the message screen's tests drive it with: a window in one of the looks with a navigation
// controller holding the list host, the recording services of the other areas, taps on rows, bar
// items and sheet rows, and waits for the page and its painting.
#pragma once

#include "MessageListHost.h"
#include "MessageViewTestServices.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/webengine/WebEngineView.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/messageview/MessageViewController.h"
#include "ui/toolkit/CustomActionSheet.h"

#include <QtCore/QCoreApplication>

namespace messageviewtest {

// What the message screen asked of the other areas.
struct RecordedServices {
    struct Compose {
        QString kind; // "new", "reply", "replyAll", "forward", "forwardWithout", "edit"
        MessageItemPtr message;
    };
    std::vector<Compose> composed;
    // The folder the chooser answers with (nothing: cancelled), and what it was asked.
    std::optional<QString> chosenFolder;
    QString chooserHighlightedFolder;
    int chooserShown = 0;
    std::vector<QString> contactsShown;
    // The store's services, and the attachment screens' joined to them; the attachment table is in
    // the header only with `withAttachmentTable`.
    testsupport::MessageViewKit kit = testsupport::messageViewKit();
    bool withAttachmentTable = false;
    // The store writes the screens hand their intents to (null: the store's own).
    std::shared_ptr<MessageChanges> changes;

    // The attachments browser's services: the kit's, without the previews' row actions (a preview
    // shows its share button only).
    AttachmentServices browserServices() const {
        AttachmentServices services = *kit.attachments;
        services.previews.attachmentActions = nullptr;
        return services;
    }

    MessageViewServices services() {
        MessageViewServices s = *kit.messageView;
        if (!withAttachmentTable)
            s.attachmentTable = nullptr;
        if (changes)
            s.changes = changes;
        const auto screen = [] { return std::make_shared<ui::ViewController>(); };
        s.composeNewMessage = [this, screen](const store::ManagedObjectContextPtr&) {
            composed.push_back({QStringLiteral("new"), nullptr});
            return screen();
        };
        s.composeReply = [this, screen](const MessageItemPtr& m, const store::ManagedObjectContextPtr&) {
            composed.push_back({QStringLiteral("reply"), m});
            return screen();
        };
        s.composeReplyAll = [this, screen](const MessageItemPtr& m, const store::ManagedObjectContextPtr&) {
            composed.push_back({QStringLiteral("replyAll"), m});
            return screen();
        };
        s.composeForward = [this, screen](const MessageItemPtr& m, bool include,
                                          const store::ManagedObjectContextPtr&) {
            composed.push_back({include ? QStringLiteral("forward") : QStringLiteral("forwardWithout"), m});
            return screen();
        };
        s.composeWithMessage = [this, screen](const MessageItemPtr& m, const store::ManagedObjectContextPtr&,
                                              std::function<void()>) {
            composed.push_back({QStringLiteral("edit"), m});
            return screen();
        };
        s.chooseMoveTargetFolder = [this](ui::ViewController&, const QString&, const QString& highlighted,
                                          std::function<void(const std::optional<QString>&)> chosen) {
            ++chooserShown;
            chooserHighlightedFolder = highlighted;
            chosen(chosenFolder);
        };
        s.contactScreen = [this, screen](const QString& address, const QString&,
                                         const std::shared_ptr<CertificateInfo>&, const QString&,
                                         std::function<void()>, std::function<void()>) {
            contactsShown.push_back(address);
            return screen();
        };
        return s;
    }
};

class MessageScreenDriver {
public:
    void setUpScreens() { makeWindow(QSizeF(375, 667)); }
    void tearDownScreens() {
        for (const auto& alert : ui::AlertView::visibleAlertViews())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (navigation)
            navigation->dismissViewControllerAnimated(false);
        host.reset();
        navigation.reset();
        look.reset();
        window.reset();
        QCoreApplication::sendPostedEvents();
    }
    void makeWindow(const QSizeF& size) {
        window = std::make_shared<ui::Window>(QRectF(QPointF(), size));
        window->makeKeyAndVisible();
    }
    void useLook(const uitest::Look& wanted) {
        look.reset();
        look.emplace(wanted);
        makeWindow(wanted.screenSize());
    }
    // The list host of the messages in a navigation controller as the window's root.
    void showList(std::vector<MessageItemPtr> messages, const store::ManagedObjectContextPtr& context,
                  const std::shared_ptr<TKExchangeAccount>& account) {
        host = std::make_shared<MessageListHost>(std::move(messages), context, account, recorded.services());
        navigation = std::make_shared<AppNavigationController>(host);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
    }
    // Taps the row and waits until the pushed screen shows the message's page.
    MessageViewController* open(qsizetype row) {
        // A pop still animating takes no taps: the list must be on screen alone.
        EXPECT_TRUE(testsupport::waitUntil([&] {
            window->layoutIfNeeded();
            return navigation->topViewController() == host.get() && !navigation->presentedViewController() &&
                   host->view()->window() == window.get() && host->view()->frame().x() == 0;
        })) << "top "
            << (navigation->topViewController() == host.get()) << " presented "
            << (navigation->presentedViewController() != nullptr) << " in window "
            << (host->view()->window() == window.get()) << " x " << host->view()->frame().x();
        testsupport::drainMainQueue();
        const auto previous = host->shownScreen();
        host->tableView()->layoutIfNeeded();
        const QRectF rect = host->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRowInSection(row, 0));
        uitest::tapAt(*window, host->tableView()->convertPointToView(rect.center(), nullptr));
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return host->shownScreen() && host->shownScreen() != previous; }));
        if (!host->shownScreen() || host->shownScreen() == previous)
            return nullptr;
        EXPECT_TRUE(waitForPage(*host->shownScreen()));
        return host->shownScreen().get();
    }
    // The page of the shown message has loaded and the engine has its text.
    bool waitForPage(MessageViewController& screen, double seconds = 30) {
        return testsupport::waitUntil(
            [&] {
                window->layoutIfNeeded();
                return screen.bodyLoadType() != MessageViewController::MessageBodyLoadTypeNone &&
                       !screen.bodyWebView()->isLoading() && screen.bodyWebView()->currentUrl().has_value() &&
                       screen.bodyWebView()->currentUrl()->absoluteString().startsWith(u"vesquor-content:");
            },
            seconds);
    }
    QString eval(MessageViewController& screen, const QString& script) {
        return screen.bodyWebView()->stringByEvaluatingJavaScriptFromString(script);
    }
    QImage saveScreenshot(const QString& name) { return uitest::saveScreenshot(*window, name); }
    // Waits until the engine has drawn something dark in the window below `top` (points), so a
    // screenshot shows the page.
    bool waitForPaintedText(double top, double seconds = 10) {
        return uitest::waitForPaintedText(*window, top, seconds);
    }

    // The titles of a sheet's rows, a disabled one followed by " (off)".
    static QStringList sheetRows(const std::shared_ptr<CustomActionSheet>& sheet) {
        QStringList titles;
        for (qsizetype row = 0; sheet; ++row) {
            const auto action = sheet->customActionForIndexPath(ui::IndexPath::forRowInSection(row, 0));
            if (!action)
                break;
            titles << action->title + (action->enabled ? QString() : QStringLiteral(" (off)"));
        }
        return titles;
    }
    // Waits for the sheet to be on screen, taps its row with the title and waits for the sheet to go.
    bool tapSheetRow(const std::shared_ptr<CustomActionSheet>& sheet, const QString& title) {
        if (!sheet || !testsupport::waitUntil([&] { return sheet->alpha() == 1.0 && sheet->window(); }))
            return false;
        for (qsizetype row = 0;; ++row) {
            const ui::IndexPath path = ui::IndexPath::forRowInSection(row, 0);
            const auto action = sheet->customActionForIndexPath(path);
            if (!action)
                return false;
            if (action->title != title)
                continue;
            ui::TableView& table = *sheet->tableView();
            window->layoutIfNeeded();
            const QRectF rect = table.rectForRowAtIndexPath(path);
            uitest::tapAt(*sheet->window(), table.convertPointToView(rect.center(), nullptr));
            return testsupport::waitUntil([&] { return sheet->superview() == nullptr; });
        }
    }
    // The alert presented over the navigation (null when none).
    std::shared_ptr<ui::AlertController> presentedAlert() {
        window->layoutIfNeeded();
        auto* presented = navigation->presentedViewController();
        return presented ? std::dynamic_pointer_cast<ui::AlertController>(presented->shared_from_this())
                         : nullptr;
    }
    std::shared_ptr<CustomActionSheet> waitForSheet(MessageViewController& screen) {
        EXPECT_TRUE(testsupport::waitUntil([&] { return screen.visibleActionSheet() != nullptr; }));
        return screen.visibleActionSheet();
    }
    // Taps the custom view of a bar item.
    static void tapItem(ui::BarButtonItem& item) {
        if (const auto view = item.customView())
            uitest::tap(*view);
    }

    std::shared_ptr<ui::Window> window;
    std::optional<uitest::LookSetUp> look;
    std::shared_ptr<MessageListHost> host;
    std::shared_ptr<AppNavigationController> navigation;
    RecordedServices recorded;
};

} // namespace messageviewtest
