// Recording fakes of the services screens are given, so that screen rules need no desktop, no
// sockets and no sound card: each records what it was asked and answers what the test set.
#pragma once

#include "platform/foundation/UrlOpener.h"
#include "platform/media/ImagePicker.h"
#include "platform/media/TonePlayer.h"
#include "platform/ui/FileSavePanel.h"
#include "ui/toolkit/ActivitySheet.h"

#include <QtCore/QStringList>
#include <deque>
#include <optional>

namespace uitest {

// fnd::UrlOpener on a recording handler while it lives: URLs whose scheme is listed "can be
// opened"; opened ones are recorded.
struct RecordingUrlOpener {
    explicit RecordingUrlOpener(QStringList schemes)
        : openable(std::move(schemes)) {
        fnd::UrlOpener::setHandlers([this](const fnd::Url& url) { return can(url); },
                                    [this](const fnd::Url& url) {
                                        if (!can(url))
                                            return false;
                                        opened << url.absoluteString();
                                        return true;
                                    });
    }
    ~RecordingUrlOpener() { fnd::UrlOpener::setHandlers(nullptr, nullptr); }
    RecordingUrlOpener(const RecordingUrlOpener&) = delete;
    RecordingUrlOpener& operator=(const RecordingUrlOpener&) = delete;
    bool can(const fnd::Url& url) const {
        return openable.contains(url.scheme().value_or(QString()).toLower());
    }
    QStringList openable;
    QStringList opened;
};

// A save panel answering the paths queued in `answers` (nothing: cancelled), at once.
class RecordingSavePanel : public ui::FileSavePanel {
public:
    void chooseSavePath(ui::ViewController&, const QString& title, const QString& suggestedName,
                        Done done) override {
        asked << title + QStringLiteral(": ") + suggestedName;
        std::optional<QString> answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        done(answer);
    }
    std::deque<std::optional<QString>> answers;
    QStringList asked;
};

// A hand-over to other applications that takes the MIME types listed and records each file
// ("<type> <path> as <name>") and the anchor it was given last.
class RecordingHandOver : public ActivityHandOver {
public:
    bool canHandOver(const QString&, const QString& mimeType) override { return takes.contains(mimeType); }
    void handOver(ui::ViewController&, const PopoverControllerDelegate* anchor, const QString& filePath,
                  const QString& fileName, const QString& mimeType, std::function<void(bool)> done) override {
        handed << mimeType + QStringLiteral(" ") + filePath + QStringLiteral(" as ") + fileName;
        lastAnchor = anchor;
        done(succeeds);
    }
    QStringList takes;
    bool succeeds = true;
    QStringList handed;
    const PopoverControllerDelegate* lastAnchor = nullptr;
};

// A tone player that records the names it was asked to play (the tones it has: all but "").
class RecordingTonePlayer : public media::TonePlayer {
public:
    bool playSoundWithName(const QString& name) override {
        played << name;
        return !name.isEmpty();
    }
    QStringList played;
};

// A picture source with a fixed answer per source and a fixed newest picture.
class FakeImagePicker : public media::ImagePicker {
public:
    bool isSourceTypeAvailable(media::ImagePickerSourceType source) override {
        return source == media::ImagePickerSourceType::PhotoLibrary || hasCamera;
    }
    void pickImage(ui::ViewController&, media::ImagePickerSourceType source, Done done) override {
        asked.push_back(source);
        done(picked);
    }
    std::optional<media::LibraryPicture> newestPicture() override { return newest; }
    bool hasCamera = false;
    std::optional<ui::ImagePickerInfo> picked;
    std::optional<media::LibraryPicture> newest;
    std::vector<media::ImagePickerSourceType> asked;
};

} // namespace uitest
