// The outcome of an account check: the Provision reply and what the server said of itself.
#pragma once

#include "activesync/commands/ProvisionParser.h"

#include <QtCore/QString>
#include <memory>

class ValidateAccountResponse {
public:
    ValidateAccountResponse(std::shared_ptr<ProvisionParser> provisionParser, QString serverType,
                            QString serverVersion);

    std::shared_ptr<ProvisionParser> provisionParser;
    QString serverType;
    QString serverVersion;
};
