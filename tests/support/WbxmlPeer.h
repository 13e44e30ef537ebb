// libwbxml2's command-line tools as an independent ActiveSync WBXML codec: what our writer produces
// is decoded by it, and replies written as readable XML are encoded by it.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <optional>

namespace testsupport {

// The XML libwbxml2 decodes the bytes to (wbxml2xml -l ACTIVESYNC), normalised: no declaration or
// document type, no line breaks or indentation between elements. Nothing when it fails.
std::optional<QString> wbxmlToXml(const QByteArray& wbxml);
// The WBXML libwbxml2 encodes the XML to (xml2wbxml -v 1.3 -n -a). Nothing when it fails.
std::optional<QByteArray> xmlToWbxml(const QString& xml);
// The same normalisation applied to a readable XML text (a fixture).
QString normaliseXml(const QString& xml);
// A fixture under tests/data, as text.
QString readFixture(const QString& relativePath);

} // namespace testsupport
