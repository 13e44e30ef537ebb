/*
 * Bundles the results of an account check; the constructor moves its arguments into public members
 * that callers read directly.
 */
#include "activesync/commands/ValidateAccountResponse.h"

ValidateAccountResponse::ValidateAccountResponse(std::shared_ptr<ProvisionParser> provisionParser,
                                                 QString serverType, QString serverVersion)
    : provisionParser(std::move(provisionParser))
    , serverType(std::move(serverType))
    , serverVersion(std::move(serverVersion)) {}
