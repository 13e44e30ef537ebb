#include "activesync/wbxml/Tags.h"

#include "logging/TvnLog.h"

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
    if (tag < 0)
        return false;
    const qint64 page = pageOf(tag);
    const qint64 index = tokenOf(tag) - kFirstToken;
    const auto& pages = wbxml_detail::pageNameTable();
    return page < static_cast<qint64>(pages.size()) && index >= 0 &&
           index < static_cast<qint64>(pages[static_cast<size_t>(page)].size());
}

QString Tags::stringForTag(qint64 tag) {
    if (isKnownTag(tag)) {
        const QString& name = getPages()[static_cast<size_t>(pageOf(tag))][static_cast<size_t>(tokenOf(tag) - kFirstToken)];
        if (!name.isEmpty() && !name.contains(QStringLiteral("unused")))
            return name;
    }
    const QString text = fnd::format(u"tag%ld:%ld", tag / 64, tag % 64);
    TVN_LOG(TVNLOG_ERROR, u"Unexpected tag value %@", text);
    return text;
}
