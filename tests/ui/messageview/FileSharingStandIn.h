// The desktop with the python3 stand-in of the file-sharing application (file_sharing_standin.py)
// registered for its scheme "tvn-qz": each request runs the stand-in with the current kind of
// answer, and its answer URL goes to the application's own URL handler on a later turn, as the
// desktop would deliver it, with the shell's file-sharing hooks the application's composition fills.
#pragma once

#include "PeerProcess.h"
#include "app/composition/areas/CompositionParts.h"
#include "app/openurl/OpenURLHandler.h"
#include "app/shell/ShellServices.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UrlOpener.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

namespace filesharingstandin {

class StandInDesktop {
public:
    explicit StandInDesktop(QString script)
        : script_(std::move(script))
        , shell_(std::make_shared<ShellServices>()) {
        composition::installFileSharingShellServices(*shell_);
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
                fnd::DispatchQueue::main()->async(
                    [shell = shell_, answer = answers.last()] { deliverTo(shell, answer); });
                return true;
            });
    }
    ~StandInDesktop() { fnd::UrlOpener::setHandlers(nullptr, nullptr); }
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;

    // What the desktop does with a URL of our scheme.
    void deliver(const QString& answer) const { deliverTo(shell_, answer); }

    QString kind;
    QStringList requests;
    QStringList answers;

private:
    static void deliverTo(const std::shared_ptr<const ShellServices>& shell, const QString& answer) {
        const auto url = fnd::Url::fromString(answer);
        ASSERT_TRUE(url) << answer.toStdString();
        OpenURLHandler::create(*url, QString(), QString(), {}, nullptr, shell)->process();
    }

    QString script_;
    std::shared_ptr<ShellServices> shell_;
};

} // namespace filesharingstandin
