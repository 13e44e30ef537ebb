// What a server announces in the headers of its OPTIONS reply (protocol versions and commands), and
// the version negotiated from it.
#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

class ServerCapabilities {
public:
    // From "MS-ASProtocolCommands" and "MS-ASProtocolVersions" (names in any letter case); a missing
    // header leaves its field empty.
    static std::shared_ptr<ServerCapabilities> initFromResponseHeaders(const QMap<QString, QString>& headers);
    // From the two strings stored with an account.
    static std::shared_ptr<ServerCapabilities>
    initFromSupportedServerVersionsSupportedServerCommands(const QString& versions, const QString& commands);

    // Comma-separated, as received (or as stored).
    const QString& supportedServerVersions() const { return supportedServerVersions_; }
    const QString& supportedServerCommandString() const { return supportedServerCommandString_; }
    // The command string split at every "," (no trimming).
    const QStringList& supportedServerCommands() const { return supportedServerCommands_; }

    bool serverSupportsCommand(const QString& command) const;

    // Takes ActiveSync 16 out of these capabilities, in place: every "Find" command and every
    // "16.0" and "16.1" version, token by token, in the lists and in the strings an account stores,
    // so that an engine rebuilt from the stored strings does not offer them again.
    ServerCapabilities& capabilitiesByRemovingAS16Support();

private:
    QString supportedServerVersions_;
    QString supportedServerCommandString_;
    QStringList supportedServerCommands_;
};

class SessionCapabilities {
public:
    SessionCapabilities(std::shared_ptr<const ServerCapabilities> serverCaps, QString sessionProtocol,
                        double sessionProtocolAsDouble)
        : serverCaps_(std::move(serverCaps))
        , sessionEasProtocolVersion_(std::move(sessionProtocol))
        , sessionEasProtocolVersionAsDouble_(sessionProtocolAsDouble) {}

    const std::shared_ptr<const ServerCapabilities>& serverCaps() const { return serverCaps_; }
    const QString& sessionEasProtocolVersion() const { return sessionEasProtocolVersion_; }
    double sessionEasProtocolVersionAsDouble() const { return sessionEasProtocolVersionAsDouble_; }

private:
    std::shared_ptr<const ServerCapabilities> serverCaps_;
    QString sessionEasProtocolVersion_;
    double sessionEasProtocolVersionAsDouble_;
};
