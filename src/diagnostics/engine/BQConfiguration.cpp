#include "diagnostics/engine/BQConfiguration.h"

#include "diagnostics/engine/EASPolicies.h"
#include "logging/TvnLog.h"
#include "logging/TvnLogManager.h"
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
