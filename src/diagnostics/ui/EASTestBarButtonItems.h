// The diagnostics tool's bar buttons: a text button in the accent colour, an image button with a
// pressed image, and the Diagnose button's enabled and disabled looks. Main thread only.
#pragma once

#include "platform/ui/BarItems.h"

#include <functional>
#include <memory>

namespace EASTestExt {

// An item whose custom view is a custom button titled `title` (the empty string for an empty
// title) in the accent colour and "HelveticaNeue" 17, sized to its title; a tap runs `action`.
// The style is accepted for the callers' sake and not used.
std::shared_ptr<ui::BarButtonItem> tvnCreateBarButtonItemWithTitle(const QString& title,
                                                                   ui::BarButtonItemStyle style,
                                                                   std::function<void()> action);
// An item whose custom view is a custom button showing `image` (normal) and `pressedImage`
// (highlighted), framed at the origin with the normal image's size; null unless both images are
// given.
std::shared_ptr<ui::BarButtonItem> tvnCreateBarButtonItemWithImage(const ui::Image& image,
                                                                   const ui::Image& pressedImage,
                                                                   std::function<void()> action);
// An enabled item is disabled and its button's title takes the disabled accent colour; a disabled
// item is left as it is.
void disableDiagnosticButton(ui::BarButtonItem& item);
// The mirror image: a disabled item is enabled with the accent colour; an enabled one is left.
void enableDiagnosticButton(ui::BarButtonItem& item);

} // namespace EASTestExt
