/*
 * Keeps the server's announced versions and commands both as comma-separated strings and, for
 * commands, as a split list. Both factories end in the same construction, and removing version 16
 * support rewrites the strings and then the list, so the two command forms stay in step.
 */
#include "activesync/engine/ServerCapabilities.h"

#include "util/DictionaryCaseInsensitive.h"

using namespace Qt::StringLiterals;

namespace {

QStringList splitCommands(const QString& commands) {
    // Splitting an empty string would give a list with one empty entry, so no commands has to be
    // handled apart.
    return commands.isEmpty() ? QStringList() : commands.split(u',');
}

// `list` without the tokens in `removed`, joined again with commas.
QString withoutTokens(const QString& list, const QStringList& removed) {
    if (list.isEmpty())
        return list;
    QStringList kept;
    for (const QString& token : list.split(u',')) {
        // Whole tokens are compared, so removing "16.0" and "16.1" from "14.1,16.0,16.1" leaves
        // "14.1". Removing every token leaves an empty string.
        if (!removed.contains(token))
            kept.append(token);
    }
    return kept.join(u',');
}

} // namespace

std::shared_ptr<ServerCapabilities>
ServerCapabilities::initFromResponseHeaders(const QMap<QString, QString>& headers) {
    return initFromSupportedServerVersionsSupportedServerCommands(
        DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"ms-asprotocolversions"_s)
            .value_or(QString()),
        DictionaryCaseInsensitive::valueForCaseInsensitiveKey(headers, u"MS-ASProtocolCommands"_s)
            .value_or(QString()));
}

std::shared_ptr<ServerCapabilities>
ServerCapabilities::initFromSupportedServerVersionsSupportedServerCommands(const QString& versions,
                                                                           const QString& commands) {
    auto capabilities = std::make_shared<ServerCapabilities>();
    capabilities->supportedServerVersions_ = versions;
    capabilities->supportedServerCommandString_ = commands;
    capabilities->supportedServerCommands_ = splitCommands(commands);
    return capabilities;
}

bool ServerCapabilities::serverSupportsCommand(const QString& command) const {
    // An exact, case-sensitive match against a whole list entry.
    return supportedServerCommands_.contains(command);
}

// Changes the object itself, so everyone sharing it sees the reduced capabilities. Calling it
// again changes nothing.
ServerCapabilities& ServerCapabilities::capabilitiesByRemovingAS16Support() {
    supportedServerCommandString_ = withoutTokens(supportedServerCommandString_, {u"Find"_s});
    // Has to follow the line above, because the list is rebuilt from the filtered string.
    supportedServerCommands_ = splitCommands(supportedServerCommandString_);
    supportedServerVersions_ = withoutTokens(supportedServerVersions_, {u"16.0"_s, u"16.1"_s});
    return *this;
}
