// What the document previews ask of the rest of the application, passed to their constructors:
// whether this is a shared-device install (where a file is shown, played or handed out only when its
// digest matches the one recorded with it). standard() answers from the management policies.
#pragma once

#include <functional>

struct DocumentPreviewServices {
    std::function<bool()> isSharedDevicesInstallation;

    static DocumentPreviewServices standard();
};
