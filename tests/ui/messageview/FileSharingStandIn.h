// The desktop with the python3 stand-in of the file-sharing application (file_sharing_standin.py)
// registered for its scheme "tvn-qz": each request runs the stand-in with the current kind of
// answer, and its answer URL goes to the application's own URL handler on a later turn, as the
// desktop would deliver it.
#pragma once

#include "PeerProcess.h"
#include "app/openurl/OpenURLHandler.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UrlOpener.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

namespace filesharingstandin {

class StandInDesktop {
public:
    explicit StandInDesktop(QString script)
        : script_(std::move(script)) {
        fnd::UrlOpener::setHandlers(
            [](const fnd::Url& url) { return url.scheme() == QStringLiteral("tvn-qz"); },
            [this](const fnd::Url& url) {
                if (url.scheme() != QStringLiteral("tvn-qz"))
                    return false;
                requests << url.absoluteString();
                const auto run = testsupport::runProgram(
                    {QStringLiteral("/usr/bin/python3"), script_, url.absoluteString(), kind});
                if (!run || run->exitCode != 0)
                    return false;
                answers << QString::fromUtf8(run->output).trimmed();
                fnd::DispatchQueue::main()->async([answer = answers.last()] { deliver(answer); });
                return true;
            });
    }
    ~StandInDesktop() { fnd::UrlOpener::setHandlers(nullptr, nullptr); }
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;

    // What the desktop does with a URL of our scheme.
    static void deliver(const QString& answer) {
        const auto url = fnd::Url::fromString(answer);
        ASSERT_TRUE(url) << answer.toStdString();
        OpenURLHandler::create(*url, QString(), QString(), {}, nullptr)->process();
    }

    QString kind;
    QStringList requests;
    QStringList answers;

private:
    QString script_;
};

} // namespace filesharingstandin
