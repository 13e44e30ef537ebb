// Small pieces the home menus share: the refresh button that spins while a sync runs, the sync
// calls (through MailPanes' defaults: the account controller) and the
// notification sent when the client-change flag is raised.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

namespace homemenu {

// A button whose image turns while `rotating`: one-second turns of the view's rotation (ui::Animation),
// one after another; stopping lets the current turn finish.
class SpinningButton : public ui::Button {
public:
    explicit SpinningButton(ui::ButtonType type = ui::ButtonType::Custom);
    bool isRotating() const { return rotating_; }
    void setRotating(bool rotating);
    // The angle drawn now, in degrees.
    double angle() const;
    void drawRect(QPainter& painter, const QRectF& rect) override;

private:
    void turn();
    bool rotating_ = false;
    bool turning_ = false;
};

// A label drawn turned a quarter counter-clockwise: the text reads from bottom to top. Its frame is
// the turned box (width = the text's height).
class VerticalLabel : public ui::Label {
public:
    void drawRect(QPainter& painter, const QRectF& rect) override;
};

// The menus' refresh and settings buttons: sized for touch, labelled, identified, calling `action`.
std::shared_ptr<SpinningButton> makeSyncButton(std::function<void()> action, const QString& identifier);
std::shared_ptr<ui::Button> makeSettingsButton(std::function<void()> action, const QString& identifier);

} // namespace homemenu
