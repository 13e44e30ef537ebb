#include "diagnostics/ui/EASTestBarButtonItems.h"

#include "diagnostics/ui/EASTestLook.h"
#include "platform/ui/Button.h"

namespace EASTestExt {

std::shared_ptr<ui::BarButtonItem> tvnCreateBarButtonItemWithTitle(const QString& title,
                                                                   ui::BarButtonItemStyle /*style*/,
                                                                   std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setTitle(title.isEmpty() ? QString() : title, ui::ControlStateNormal);
    button->setTitleColor(easTestGenericColor(), ui::ControlStateNormal);
    button->setFont(helveticaNeue17());
    button->sizeToFit();
    if (action)
        button->addAction(ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
    return ui::BarButtonItem::withCustomView(button);
}

std::shared_ptr<ui::BarButtonItem> tvnCreateBarButtonItemWithImage(const ui::Image& image,
                                                                   const ui::Image& pressedImage,
                                                                   std::function<void()> action) {
    if (image.isNull() || pressedImage.isNull())
        return nullptr;
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setImage(image, ui::ControlStateNormal);
    button->setImage(pressedImage, ui::ControlStateHighlighted);
    button->setFrame(QRectF(QPointF(0, 0), image.size()));
    if (action)
        button->addAction(ui::ControlEventTouchUpInside, [action](ui::Control&) { action(); });
    return ui::BarButtonItem::withCustomView(button);
}

namespace {
void setDiagnosticButtonEnabled(ui::BarButtonItem& item, bool enabled) {
    if (item.isEnabled() == enabled)
        return;
    item.setEnabled(enabled);
    if (auto* button = dynamic_cast<ui::Button*>(item.customView().get()))
        button->setTitleColor(enabled ? easTestGenericColor() : easTestGenericDisabledColor(),
                              ui::ControlStateNormal);
}
} // namespace

void disableDiagnosticButton(ui::BarButtonItem& item) {
    setDiagnosticButtonEnabled(item, false);
}
void enableDiagnosticButton(ui::BarButtonItem& item) {
    setDiagnosticButtonEnabled(item, true);
}

} // namespace EASTestExt
