// Small helpers the contact screens share.
#pragma once

#include "contacts/ManagedObjectContact.h"
#include "logging/TvnLog.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/IndexPath.h"

#include <QtCore/QVariant>

namespace ContactScreenSupport {

// The store refused a save: the line every contact screen logs.
inline void logSaveFailure(const fnd::Error& error) {
    TVN_LOG(TVNLOG_ERROR, u"MOC save failed with Error message=%@, error.domain=%@ and error.code=%ld",
            QVariant(error.userInfo()), error.domain(), static_cast<long>(error.code()));
}

inline bool hasNoEmailAddress(const ManagedObjectContact& contact) {
    return contact.email1Address().isEmpty() && contact.email2Address().isEmpty() &&
           contact.email3Address().isEmpty();
}

// Rows 0 to 2 of the internet section (the contact screen's section 3).
inline bool isEmailRow(const fnd::IndexPath& indexPath) {
    return indexPath.section == 3 && indexPath.row >= 0 && indexPath.row <= 2;
}

} // namespace ContactScreenSupport
