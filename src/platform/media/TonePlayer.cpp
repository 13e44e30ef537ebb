/*
 * Turns a tone name into a sound file of the main bundle and plays it, holding one effect per file
 * so that a repeated tone reuses it. The observer is told last, after play() was called.
 */
#include "platform/media/TonePlayer.h"

#include "platform/foundation/Bundle.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtMultimedia/QSoundEffect>
#include <map>
#include <memory>

namespace media {

QString soundFileForToneName(const QString& name) {
    // Only the last extension goes: "Bell.caf" gives "Bell", "a.b.caf" gives "a.b".
    const QString base = QFileInfo(name).completeBaseName();
    // Tone names are file names of the bundle, never paths.
    if (base.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return {};
    return fnd::Bundle::mainBundle().pathForResource(QStringLiteral("sounds/") + base, QStringLiteral("wav"));
}

namespace {

class DesktopTonePlayer : public TonePlayer {
public:
    explicit DesktopTonePlayer(Observer observer)
        : observer_(std::move(observer)) {}

    bool playSoundWithName(const QString& name) override {
        const QString file = soundFileForToneName(name);
        if (file.isEmpty())
            return false;
        auto& effect = effects_[file];
        // operator[] leaves a null entry on first use, which marks an effect still to be made. The
        // map owns it because destroying a QSoundEffect would cut its sound off.
        if (!effect) {
            effect = std::make_unique<QSoundEffect>();
            effect->setSource(QUrl::fromLocalFile(file));
            effect->setLoopCount(1);
        }
        effect->play();
        if (observer_)
            observer_(name, file);
        return true;
    }

private:
    Observer observer_;
    std::map<QString, std::unique_ptr<QSoundEffect>> effects_;
};

} // namespace

std::shared_ptr<TonePlayer> TonePlayer::desktop(Observer observer) {
    return std::make_shared<DesktopTonePlayer>(std::move(observer));
}

} // namespace media
