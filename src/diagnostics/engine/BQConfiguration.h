// The access gateway's side of a managed set-up: the reader of the gateway's configuration file
// (BQConfigXMLParser), the split-tunnel state written in it, and the checks of the gateway address
// and of the gateway ticket (BQConfiguration).
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <functional>
#include <optional>

// Reads the gateway's configuration XML into nested dictionaries: an element with child elements
// becomes a dictionary of its children under its name (a later sibling of the same name replaces an
// earlier one), a leaf element its text (a copy, exactly as written); the result holds the root
// element under its name. White space between elements is no content and is ignored. Attributes
// are ignored. A document that does not parse is logged and reads as an empty dictionary.
class BQConfigXMLParser {
public:
    static QVariantMap dictionaryFromXMLData(const QByteArray& data);
};

namespace BQConfiguration {

// The split-tunnel "State" of the configuration file.
enum BQSplitTunnelState : quint64 {
    BQSplitTunnelStateOn = 0,
    BQSplitTunnelStateOff = 1,
    BQSplitTunnelStateNotFound = 2,
};

// The configuration file: "TvnLog_VPNConfig.xml" in the log folder.
QString configFilePath();
// Its bytes, or nothing when there is no file.
std::optional<QByteArray> configData();
QVariantMap configDict();
// "Configuration" / "SplitTunnel" / "State": "On" 0, "Off" 1 (case-sensitive), else 2. Worked out
// anew on every call.
quint64 splitTunnelState();
// Tunnelled to the internal network and the state is 0, 1 or 2; NO when not tunnelled.
bool splitTunneled();
bool notSplitTunneled();
bool noBrevgate();

using Block = std::function<void()>;
// The gateway address check, then (on its success) the ticket check.
void rpbConfigurationCheckWithFailureBlock(Block failure, Block success);
// The gateway address ("BackgroundServicesGateway"): present, with an explicit port, no white
// space, and reachable (loose connectivity).
void brGatewayValidationWithFailureBlock(Block failure, Block success);
// Whether the management layer issues a gateway ticket.
void validateRPBTicketWithFailureBlock(Block failure, Block success);
// {"RPBTicket": the ticket or "", "RPBTicketError": the error (an fnd::Error) or ""}. The ticket
// itself is never logged.
QVariantMap RPBTicketWithError();

} // namespace BQConfiguration
