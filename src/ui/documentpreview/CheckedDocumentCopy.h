// The private copy a preview renders and hands out: the document's bytes copied once into a folder
// of the preview's own (owner-only, under the temporary folder) and hashed as they are copied, so
// that what is shown, played or handed to another application is exactly what was checked against
// the recorded digest, whatever happens to the stored file afterwards.
//
// The copy is made on a global queue and reported on the main queue; the folder goes with the
// object (at once, or when a copy still under way ends).
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

class CheckedDocumentCopy {
public:
    using Completion = std::function<void(const fnd::Status& result)>;

    // Starts copying `sourcePath` as `fileName` (made a safe file name; "document" when nothing is
    // left of it). `completion` runs on the main queue unless the object is gone by then.
    static std::shared_ptr<CheckedDocumentCopy> make(const QString& sourcePath, const QString& fileName,
                                                     Completion completion);
    ~CheckedDocumentCopy();
    CheckedDocumentCopy(const CheckedDocumentCopy&) = delete;
    CheckedDocumentCopy& operator=(const CheckedDocumentCopy&) = delete;

    // Once completed: the copy and the SHA-256 (lower-case hex) of its bytes.
    const QString& path() const { return path_; }
    const QString& sha256() const { return sha256_; }
    bool isComplete() const { return complete_; }

private:
    struct State;
    CheckedDocumentCopy() = default;
    std::shared_ptr<State> state_;
    QString path_;
    QString sha256_;
    bool complete_ = false;
};
