#include "diagnostics/ui/main/EASTestManagerDriver.h"

#include "diagnostics/engine/EASTestManager.h"
#include "ui/containers/AppNavigationController.h"
#include "ui/settings/PrimaryEmailAddressesViewController.h"

EASTestManagerDriver::EASTestManagerDriver(std::shared_ptr<EASTestManager> manager)
    : manager_(std::move(manager)) {}

std::shared_ptr<EASTestManagerDriver> EASTestManagerDriver::create(std::shared_ptr<EASTestManager> manager) {
    auto driver = std::make_shared<EASTestManagerDriver>(std::move(manager));
    std::weak_ptr<EASTestManagerDriver> weakDriver = driver;
    // Several primary addresses: the chooser over the screen that runs the test.
    driver->manager_->setChooserPresenter(
        [weakDriver](const QStringList& addresses, std::function<void(const QString&)> choose) {
            auto self = weakDriver.lock();
            auto caller = self ? self->caller_.lock() : nullptr;
            if (!caller) {
                choose(QString());
                return;
            }
            std::weak_ptr<ui::ViewController> weakCaller = caller;
            auto chooser = std::make_shared<PrimaryEmailAddressesViewController>(
                addresses, [weakCaller, choose](const QString& chosen) {
                    if (auto presenter = weakCaller.lock())
                        presenter->dismissViewControllerAnimated(true);
                    choose(chosen);
                });
            auto navigation = std::make_shared<AppNavigationController>(chooser);
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            caller->presentViewController(navigation, true);
        });
    return driver;
}

QString EASTestManagerDriver::username() const {
    return manager_->username();
}
void EASTestManagerDriver::setUsername(const QString& username) {
    manager_->setUsername(username);
}
QString EASTestManagerDriver::domain() const {
    return manager_->domain();
}
void EASTestManagerDriver::setDomain(const QString& domain) {
    manager_->setDomain(domain);
}
QString EASTestManagerDriver::password() const {
    return manager_->password();
}
void EASTestManagerDriver::setPassword(const QString& password) {
    manager_->setPassword(password);
}
bool EASTestManagerDriver::acceptAllCertificates() const {
    return manager_->acceptAllCertificates();
}
void EASTestManagerDriver::setAcceptAllCertificates(bool accept) {
    manager_->setAcceptAllCertificates(accept);
}
QString EASTestManagerDriver::computedUserAgent() const {
    return manager_->computedUserAgent();
}
void EASTestManagerDriver::setComputedUserAgent(const QString& userAgent) {
    manager_->setComputedUserAgent(userAgent);
}
QString EASTestManagerDriver::userAgentString() const {
    return manager_->userAgentString();
}

EASTestSettings EASTestManagerDriver::clientSettings() const {
    EASTestSettings settings;
    settings.clientPlatformType = manager_->clientPlatformType();
    settings.clientSelectionMode = manager_->clientSelectionMode();
    settings.androidDeviceList = manager_->androidDeviceList();
    settings.currentAndroidDeviceIndex = manager_->currentAndroidDeviceIndex();
    settings.iOSDeviceList = manager_->iOSDeviceList();
    settings.currentiOSDeviceIndex = manager_->currentiOSDeviceIndex();
    settings.androidVersionsList = manager_->androidVersionsList();
    settings.currentAndroidVersionIndex = manager_->currentAndroidVersionIndex();
    settings.iOSVersionsList = manager_->iOSVersionsList();
    settings.currentiOSVersionIndex = manager_->currentiOSVersionIndex();
    return settings;
}

void EASTestManagerDriver::setClientSettings(const EASTestSettings& settings) {
    manager_->setClientSelectionMode(settings.clientSelectionMode);
    manager_->setClientPlatformType(settings.clientPlatformType);
    // The list setters store what they receive: only lists that changed are handed on.
    if (settings.iOSDeviceList != manager_->iOSDeviceList())
        manager_->setIOSDeviceList(settings.iOSDeviceList);
    if (settings.iOSVersionsList != manager_->iOSVersionsList())
        manager_->setIOSVersionsList(settings.iOSVersionsList);
    if (settings.androidDeviceList != manager_->androidDeviceList())
        manager_->setAndroidDeviceList(settings.androidDeviceList);
    if (settings.androidVersionsList != manager_->androidVersionsList())
        manager_->setAndroidVersionsList(settings.androidVersionsList);
    manager_->setCurrentiOSDeviceIndex(settings.currentiOSDeviceIndex);
    manager_->setCurrentiOSVersionIndex(settings.currentiOSVersionIndex);
    manager_->setCurrentAndroidDeviceIndex(settings.currentAndroidDeviceIndex);
    manager_->setCurrentAndroidVersionIndex(settings.currentAndroidVersionIndex);
}

void EASTestManagerDriver::setServers(const QStringList& servers) {
    manager_->setServers(servers);
}

quint64 EASTestManagerDriver::appWarnings() const {
    return manager_->appWarnings();
}

void EASTestManagerDriver::setCallerViewController(const std::weak_ptr<ui::ViewController>& controller) {
    caller_ = controller;
}

void EASTestManagerDriver::testServer(const QString& address, ResultHandler completion,
                                      ResultHandler zulFailure, bool useCredentials) {
    manager_->testServer(
        address, [completion = std::move(completion)](const EASTestResultPtr& result) { completion(result); },
        [zulFailure = std::move(zulFailure)](const EASTestResultPtr& result) { zulFailure(result); },
        useCredentials);
}
