#include "diagnostics/engine/BQConfiguration.h"

#include "activesync/setup/DiagnosticsServices.h"
#include "diagnostics/engine/ConnectivityProbe.h"
#include "diagnostics/engine/EASPolicies.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
#include "management/bridge/ZulManager.h"
#include "platform/foundation/FileManager.h"
#include "platform/xml/XmlDocument.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace {

QVariant bqValueOfElement(const xml::Node& element) {
    const auto children = element.childElements();
    if (children.empty())
        return QString(element.stringValue()); // a copy of the leaf's text
    QVariantMap map;
    for (const auto& child : children)
        map.insert(child.localName(), bqValueOfElement(child));
    return map;
}

} // namespace

QVariantMap BQConfigXMLParser::dictionaryFromXMLData(const QByteArray& data) {
    auto document = xml::Document::parse(data);
    if (!document.ok()) {
        TVN_LOG(TVNLOG_ERROR, u"Brevgate Configuration parsing failed with Error : %@",
                document.error().description());
        return {};
    }
    const xml::Node root = document.value().root();
    if (!root)
        return {};
    return QVariantMap{{root.localName(), bqValueOfElement(root)}};
}

QString BQConfiguration::configFilePath() {
    const auto folder = TvnLogManager::logsDirectory();
    if (!folder)
        return {};
    return QDir(*folder).filePath(u"TvnLog_"_s + u"VPNConfig.xml"_s);
}

std::optional<QByteArray> BQConfiguration::configData() {
    const QString path = configFilePath();
    if (path.isEmpty() || !QFile::exists(path)) {
        TVN_LOG(TVNLOG_ERROR, u"Brevgate configuration file not found: Perhaps Brevgate is not configured ");
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TVN_LOG(TVNLOG_ERROR, u"Brevgate configuration file not found: Perhaps Brevgate is not configured ");
        return std::nullopt;
    }
    TVN_LOG(TVNLOG_DETAIL, u"Brevgate configuration file found");
    return file.readAll();
}

QVariantMap BQConfiguration::configDict() {
    const auto data = configData();
    if (!data)
        return {};
    return BQConfigXMLParser::dictionaryFromXMLData(*data);
}

quint64 BQConfiguration::splitTunnelState() {
    const QVariantMap config = configDict();
    const QVariant configuration = config.value(u"Configuration"_s);
    if (configuration.typeId() != QMetaType::QVariantMap) {
        TVN_LOG(TVNLOG_ERROR, u"BRGConfig file could be either found or parsed");
        return BQSplitTunnelStateNotFound;
    }
    const QVariant splitTunnel = configuration.toMap().value(u"SplitTunnel"_s);
    if (splitTunnel.typeId() != QMetaType::QVariantMap) {
        TVN_LOG(TVNLOG_ERROR, u"BRGConfig file could be either found or parsed");
        return BQSplitTunnelStateNotFound;
    }
    const QVariant state = splitTunnel.toMap().value(u"State"_s);
    if (state.typeId() == QMetaType::QString && state.toString() == u"On"_s) {
        TVN_LOG(TVNLOG_INFO, u"Split tunneling state is ON");
        return BQSplitTunnelStateOn;
    }
    if (state.typeId() == QMetaType::QString && state.toString() == u"Off"_s) {
        TVN_LOG(TVNLOG_INFO, u"Split tunneling state is OFF");
        return BQSplitTunnelStateOff;
    }
    TVN_LOG(TVNLOG_ERROR, u"Split tunnel configuration not found in the configuration file");
    return BQSplitTunnelStateNotFound;
}

bool BQConfiguration::splitTunneled() {
    return EASPolicies::tunneledToInternalNetwork() && splitTunnelState() == BQSplitTunnelStateOn;
}

bool BQConfiguration::notSplitTunneled() {
    return EASPolicies::tunneledToInternalNetwork() && splitTunnelState() == BQSplitTunnelStateOff;
}

bool BQConfiguration::noBrevgate() {
    return EASPolicies::tunneledToInternalNetwork() && splitTunnelState() == BQSplitTunnelStateNotFound;
}

void BQConfiguration::rpbConfigurationCheckWithFailureBlock(Block failure, Block success) {
    brGatewayValidationWithFailureBlock(
        failure, [failure, success] { validateRPBTicketWithFailureBlock(failure, success); });
}

void BQConfiguration::brGatewayValidationWithFailureBlock(Block failure, Block success) {
    TVN_LOG(TVNLOG_DETAIL, u"Validation of BR Gateway for sanity and connectivity started.");
    const QString gateway = EASPolicies::backgroundNetworkServiceGateway();
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        u"ZUL Policy Validation..."_s,
        u"Validating gateway %1 for Connectivity and URL format"_s.arg(URLFormatParser::fqdn(gateway)));
    if (gateway.isNull()) {
        if (failure)
            failure();
        return;
    }
    ZULPolicyValidator::validateZulPolicyWithOptions(
        gateway,
        ZULPolicyValidator::ZulPolicyValidationStrictURL |
            ZULPolicyValidator::ZulPolicyValidationNoWhiteSpace |
            ZULPolicyValidator::ZulPolicyValidationLooseConnectivity,
        QString(), std::move(success), std::move(failure));
}

void BQConfiguration::validateRPBTicketWithFailureBlock(Block failure, Block success) {
    EASProgressIndicator::displayGlobalProgressIndicatorWithTitle(
        u"ZUL Policy Validation..."_s, u"Validating RPB Configuration : Requesting RPB Ticket.."_s);
    TVN_LOG(TVNLOG_DETAIL, u"Validation of RPB Ticket request started.");
    const QVariantMap ticket = RPBTicketWithError();
    if (StringEASTestExt::isNotNullOrEmpty(ticket.value(u"RPBTicket"_s).toString())) {
        TVN_LOG(TVNLOG_DETAIL, u"Validation of RPB Ticket request success.");
        if (success)
            success();
    } else {
        TVN_LOG(TVNLOG_DETAIL, u"Validation of RPB Ticket request failure.");
        if (failure)
            failure();
    }
}

QVariantMap BQConfiguration::RPBTicketWithError() {
    fnd::Error error(QString(), 0);
    const QString ticket = ZulManager::GetRPBTicketWithError(&error);
    const bool hasError = !error.domain().isEmpty() || error.code() != 0;
    if (!ticket.trimmed().isEmpty() && !hasError) {
        // The ticket is a credential: the log says that one was issued, never what it is.
        TVN_LOG(TVNLOG_INFO, u"RPB Ticket successfully issued and received");
        return {{u"RPBTicket"_s, ticket}, {u"RPBTicketError"_s, QString(u""_s)}};
    }
    fnd::Error expirationError(QString(), 0);
    ZulManager::HandleRPBTicketExpirationWithError(&expirationError);
    const bool expirationFailed = !expirationError.domain().isEmpty() || expirationError.code() != 0;
    QVariantMap info{{QString::fromUtf16(fnd::kLocalizedDescriptionKey),
                      u"Fetching RPB ticket operation was unsuccessful."_s},
                     {QString::fromUtf16(fnd::kLocalizedFailureReasonErrorKey),
                      u"The operation could not be performedd due to generic reasons."_s},
                     {QString::fromUtf16(fnd::kLocalizedRecoverySuggestionErrorKey),
                      u"Re-run the test by changing the configurations."_s}};
    fnd::Error reported(u"genericRPBTicketError"_s, 12, info);
    if (hasError)
        reported = error;
    else if (expirationFailed)
        reported = expirationError;
    TVN_LOG(TVNLOG_ERROR, u"Error fetching RPB Ticket to check Brevgate configuration by EAS Test App : %@",
            reported);
    return {{u"RPBTicket"_s, QString(u""_s)}, {u"RPBTicketError"_s, QVariant::fromValue(reported)}};
}
