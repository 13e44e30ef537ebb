#include "ui/documentpreview/DocumentPreviewServices.h"

#include "management/bridge/ZulManager.h"

DocumentPreviewServices DocumentPreviewServices::standard() {
    return {[] { return ZulManager::isSharedDevicesInstallation(); }};
}
