/*
 * Converts between WBXML bytes and XML text by running libwbxml2's tools on files in a temporary
 * directory. Each conversion writes its input, closes it, runs the tool and reads back the file
 * the tool wrote; the directory goes away when the function returns. Decoded XML passes through
 * the same normalisation that is offered for fixtures, so the two can be compared as plain
 * strings.
 */
#include "WbxmlPeer.h"

#include "PeerProcess.h"
#include "TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

namespace testsupport {

namespace {
// A missing result and a non-zero exit code both count as failure, so callers have one test to
// make.
bool run(const QString& program, const QStringList& args) {
    const auto result = runProgram(QStringList{program} + args, 30);
    return result && result->exitCode == 0;
}
} // namespace

QString normaliseXml(const QString& xml) {
    QString text = xml;
    text.remove(QRegularExpression(QStringLiteral("<\\?xml[^>]*\\?>")));
    text.remove(QRegularExpression(QStringLiteral("<!DOCTYPE[^>]*>")));
    // The lazy match ends at the first "-->", so elements between two comments survive; the option
    // lets a comment span lines.
    text.remove(
        QRegularExpression(QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption));
    // Comes after the removals, because a comment taken out between two elements leaves its
    // surrounding spaces behind. "<a> <b>x y</b> </a>" becomes "<a><b>x y</b></a>": the space
    // inside the text stays.
    text.replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"));
    return text.trimmed();
}

std::optional<QString> wbxmlToXml(const QByteArray& wbxml) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.wbxml"));
    const QString out = dir.filePath(QStringLiteral("out.xml"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly) || file.write(wbxml) != wbxml.size())
        return std::nullopt;
    // Closing writes out what QFile still buffers, before the tool opens the file by name.
    file.close();
    if (!run(QStringLiteral("wbxml2xml"),
             {QStringLiteral("-l"), QStringLiteral("ACTIVESYNC"), QStringLiteral("-o"), out, in}))
        return std::nullopt;
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        return std::nullopt;
    return normaliseXml(QString::fromUtf8(result.readAll()));
}

std::optional<QByteArray> xmlToWbxml(const QString& xml) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.xml"));
    const QString out = dir.filePath(QStringLiteral("out.wbxml"));
    QFile file(in);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.write(xml.toUtf8());
    file.close();
    if (!run(QStringLiteral("xml2wbxml"), {QStringLiteral("-v"), QStringLiteral("1.3"), QStringLiteral("-n"),
                                           QStringLiteral("-a"), QStringLiteral("-o"), out, in}))
        return std::nullopt;
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        return std::nullopt;
    return result.readAll();
}

QString readFixture(const QString& relativePath) {
    QFile file(testDataPath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace testsupport
