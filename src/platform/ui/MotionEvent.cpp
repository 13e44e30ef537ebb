#include "platform/ui/MotionEvent.h"

#include "platform/ui/Window.h"

#include <QtCore/QCoreApplication>

namespace ui {

MotionEvent::MotionEvent(Phase phase, EventSubtype subtype, EventType eventType)
    : QEvent(qtType())
    , phase_(phase)
    , eventType_(eventType)
    , subtype_(subtype) {}

QEvent::Type MotionEvent::qtType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool MotionEvent::send(Window& window, Phase phase, EventSubtype subtype, EventType eventType) {
    MotionEvent event(phase, subtype, eventType);
    return QCoreApplication::sendEvent(&window, &event);
}

} // namespace ui
