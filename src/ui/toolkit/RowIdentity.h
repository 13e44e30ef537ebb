// How a list's rows are told apart: a key per row (its object's id; empty for none) and the row of a
// key now, both answered by the list's data source from its fetched results. The per-row state of
// a list screen (its row model, its ticks, its open swipe) keeps keys and finds their rows through
// this when asked, so that no insertion, deletion or move above a row has to be followed by hand.
// Main thread only.
#pragma once

#include "platform/ui/TableView.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

struct RowIdentity {
    std::function<QString(const ui::IndexPath&)> keyForIndexPath;
    std::function<std::optional<ui::IndexPath>(const QString&)> indexPathForKey;

    explicit operator bool() const { return keyForIndexPath && indexPathForKey; }
    QString keyAt(const ui::IndexPath& indexPath) const {
        return keyForIndexPath ? keyForIndexPath(indexPath) : QString();
    }
    std::optional<ui::IndexPath> find(const QString& key) const {
        return key.isEmpty() || !indexPathForKey ? std::nullopt : indexPathForKey(key);
    }

    // The identity a source answers (keyForIndexPath and indexPathForKey), held weakly.
    template <class Source> static RowIdentity of(const std::shared_ptr<Source>& source) {
        std::weak_ptr<Source> weak = source;
        return {[weak](const ui::IndexPath& path) {
                    auto strong = weak.lock();
                    return strong ? strong->keyForIndexPath(path) : QString();
                },
                [weak](const QString& key) -> std::optional<ui::IndexPath> {
                    auto strong = weak.lock();
                    return strong ? strong->indexPathForKey(key) : std::nullopt;
                }};
    }
};
