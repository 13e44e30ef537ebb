/*
 * Turns a shake into a notification once the motion has ended, so listeners need no link to the
 * window.
 */
#include "ui/toolkit/ShakeDetectingWindow.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MotionEvent.h"

void ShakeDetectingWindow::motionEnded(ui::EventSubtype subtype, const ui::MotionEvent& event) {
    if (event.eventType() == ui::EventType::Motion && subtype == ui::EventSubtype::MotionShake)
        fnd::NotificationCenter::defaultCenter().post(QString::fromUtf16(kNotificationDeviceShakeDetected));
}
