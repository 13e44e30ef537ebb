/*
 * Turns numeric ActiveSync tags into names and decides which numbers have an entry at all. Both
 * lookups split a tag into page and token and draw on wbxml_detail::pageNameTable, cached once on
 * first use. stringForTag asks isKnownTag first, which keeps its table indexing in range.
 */
#include "activesync/wbxml/Tags.h"

#include "logging/TvnLog.h"

#include <array>

const std::vector<std::vector<QString>>& Tags::getPages() {
    static const std::vector<std::vector<QString>> pages = [] {
        std::vector<std::vector<QString>> out;
        for (const auto& page : wbxml_detail::pageNameTable()) {
            std::vector<QString> names;
            names.reserve(page.size());
            for (const char* name : page)
                names.push_back(QString::fromLatin1(name));
            out.push_back(std::move(names));
        }
        return out;
    }();
    return pages;
}

bool Tags::isKnownTag(qint64 tag) {
    // The number of named tokens per page, taken once from the tables: the reader asks for every tag.
    static const std::array<qint64, kPageCount> counts = [] {
        std::array<qint64, kPageCount> out{};
        const auto& pages = wbxml_detail::pageNameTable();
        for (size_t p = 0; p < out.size() && p < pages.size(); ++p)
            out[p] = static_cast<qint64>(pages[p].size());
        return out;
    }();
    if (tag < 0)
        return false;
    const qint64 page = pageOf(tag);
    const qint64 index = tokenOf(tag) - kFirstToken;
    // The page test comes first because it guards the index into counts: 1664 is page 26 and stops
    // there. Tokens 0 to 4 give a negative index.
    return page < kPageCount && index >= 0 && index < counts[static_cast<size_t>(page)];
}

QString Tags::stringForTag(qint64 tag) {
    if (isKnownTag(tag)) {
        const QString& name =
            getPages()[static_cast<size_t>(pageOf(tag))][static_cast<size_t>(tokenOf(tag) - kFirstToken)];
        // Placeholders pass isKnownTag, so they are filtered here and reported by number instead.
        if (!name.isEmpty() && !name.contains(QStringLiteral("unused")))
            return name;
    }
    const QString text = fnd::format(u"tag%ld:%ld", tag / 64, tag % 64);
    TVN_LOG(TVNLOG_ERROR, u"Unexpected tag value %@", text);
    return text;
}
