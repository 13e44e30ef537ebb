// The embedded attachment table's rows without a window: how many sections a list has folded and
// unfolded, which attachment a section shows, and which section shows an attachment found by its
// id, over a table of list shapes.
#include "ui/attachments/AttachmentTableRows.h"

#include <gtest/gtest.h>

namespace attachment_table_rows_test {

using AttachmentTableRows::Shape;
using namespace Qt::StringLiterals;

TEST(AttachmentTableRows, SectionsAndAttachmentsFollowTheFold) {
    struct Case {
        const char* name;
        Shape shape;
        qsizetype sections;
        // For each section: the attachment it shows, -1 for the header row.
        std::vector<qsizetype> shows;
        // For each attachment: the section that shows it, -1 while folded away.
        std::vector<qsizetype> shownIn;
    };
    const Case cases[] = {
        {"none", {0, false}, 0, {}, {}},
        {"one", {1, false}, 1, {0}, {0}},
        {"one, unfolded changes nothing", {1, true}, 1, {0}, {0}},
        {"three folded", {3, false}, 1, {-1}, {-1, -1, -1}},
        {"three unfolded", {3, true}, 4, {-1, 0, 1, 2}, {1, 2, 3}},
        {"two unfolded", {2, true}, 3, {-1, 0, 1}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttachmentTableRows::sectionCount(c.shape), c.sections);
        for (qsizetype section = 0; section < qsizetype(c.shows.size()); ++section) {
            const auto index = AttachmentTableRows::attachmentIndex(c.shape, section);
            EXPECT_EQ(index.value_or(-1), c.shows[size_t(section)]) << "section " << section;
            EXPECT_EQ(AttachmentTableRows::isHeader(c.shape, section), c.shows[size_t(section)] < 0);
        }
        for (qsizetype index = 0; index < qsizetype(c.shownIn.size()); ++index)
            EXPECT_EQ(AttachmentTableRows::sectionOfAttachment(c.shape, index).value_or(-1),
                      c.shownIn[size_t(index)])
                << "attachment " << index;
        // Outside the list: nothing.
        EXPECT_FALSE(AttachmentTableRows::attachmentIndex(c.shape, c.sections));
        EXPECT_FALSE(AttachmentTableRows::attachmentIndex(c.shape, -1));
        EXPECT_FALSE(AttachmentTableRows::sectionOfAttachment(c.shape, c.shape.attachments));
        EXPECT_FALSE(AttachmentTableRows::sectionOfAttachment(c.shape, -1));
    }
}

// The row of an attachment is found by its id in the list as it is now: after the list changed
// (an attachment gone, the order different) the same id gives the section it is shown in now.
TEST(AttachmentTableRows, AnAttachmentIsFoundByItsIdInTheListAsItIsNow) {
    const auto a = store::ManagedObjectID::make(nullptr, 1, u"store"_s);
    const auto b = store::ManagedObjectID::make(nullptr, 2, u"store"_s);
    const auto c = store::ManagedObjectID::make(nullptr, 3, u"store"_s);
    const auto gone = store::ManagedObjectID::make(nullptr, 4, u"store"_s);
    struct Case {
        const char* name;
        std::vector<store::ManagedObjectID> ids;
        bool unfolded;
        store::ManagedObjectID wanted;
        qsizetype section; // -1: not shown
    };
    const Case cases[] = {
        {"the last of three", {a, b, c}, true, c, 3}, {"the same after the first went", {b, c}, true, c, 2},
        {"the same alone", {c}, false, c, 0},         {"reordered", {c, a, b}, true, c, 1},
        {"folded away", {a, b, c}, false, c, -1},     {"not in the list", {a, b, c}, true, gone, -1},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        const Shape shape{qsizetype(one.ids.size()), one.unfolded};
        EXPECT_EQ(AttachmentTableRows::sectionOfAttachment(shape, one.ids, one.wanted).value_or(-1),
                  one.section);
    }
}

} // namespace attachment_table_rows_test
