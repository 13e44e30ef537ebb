// The compose screen's attachment rows without a window: the sections, the summary and each
// attachment's download and failed download kept by the attachment through inserts, removals,
// moves and reloads of the list, and a download of an attachment that left the list handed back to
// be cancelled.
#include "ui/compose/ComposeAttachmentRows.h"

#include "activesync/services/OutboxAttachmentDownloads.h"
#include "mail/FileAttachment.h"
#include "store/StoreStack.h"

#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace compose_attachment_rows_test {

namespace {

// Transfers nothing. The tests use it for its identity: they compare pointers to tell which
// download the rows hold or hand back.
class RecordedDownload : public OutboxAttachmentDownload {
public:
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

class ComposeAttachmentRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no store is opened in a
        // directory that could not be made.
        ASSERT_TRUE(documents.isValid());
        stack = std::make_shared<StoreStack>(documents.path());
        // The letters are only keys of this map and are not set on the attachments, so a name can
        // be found again only by comparing pointers.
        for (const char* name : {"a", "b", "c", "d"})
            files[name] = FileAttachment::insertInManagedObjectContext(stack->managedObjectContext());
    }
    // Uses at() because an unknown name then throws, where operator[] would quietly add a null
    // attachment to the map.
    ComposeAttachmentRows::Attachments list(const std::vector<std::string>& names) {
        ComposeAttachmentRows::Attachments made;
        for (const auto& name : names)
            made.push_back(files.at(name));
        return made;
    }
    // The rows' state in the order shown: name, "+" while downloading, "!" for a failed download.
    std::string state(const ComposeAttachmentRows& rows) {
        // Each name is looked up by pointer. Every entry ends in a space, the last too, so the
        // expected texts do as well: "c! b a+ " is a failed c, an idle b and a downloading a.
        std::string text;
        for (const auto& attachment : rows.shown()) {
            for (const auto& [name, file] : files)
                if (file == attachment)
                    text += name;
            if (rows.isDownloading(attachment))
                text += '+';
            if (rows.downloadFailed(attachment))
                text += '!';
            text += ' ';
        }
        return text;
    }

    // Declared first and so destroyed last: the directory goes only after the attachments and the
    // stack have been released.
    QTemporaryDir documents;
    std::shared_ptr<StoreStack> stack;
    std::map<std::string, std::shared_ptr<FileAttachment>> files;
};

} // namespace

// Each case: the list the rows follow first, what happens to its rows' downloads, the list they
// follow next, and the state, sections and cancelled downloads after.
TEST_F(ComposeAttachmentRowsTest, StateFollowsItsAttachmentThroughChangesOfTheList) {
    std::map<std::string, std::shared_ptr<RecordedDownload>> downloads;
    // A second start for the same name replaces the entry in downloads, so a case that needs the
    // earlier download has to keep its own pointer.
    const auto start = [&](ComposeAttachmentRows& rows, const std::string& name) {
        downloads[name] = std::make_shared<RecordedDownload>();
        rows.downloadStarted(files.at(name), downloads[name]);
    };
    // Ends the download by the pointer last recorded for that name; the final argument marks it as
    // failed.
    const auto fail = [&](ComposeAttachmentRows& rows, const std::string& name) {
        rows.downloadEnded(files.at(name), downloads.at(name).get(), true);
    };
    // expandedSections counts the open list: one section for each attachment, plus the summary
    // when there are several. Three attachments give 4, a single one gives 1.
    const struct {
        const char* what;
        std::vector<std::string> before;
        std::function<void(ComposeAttachmentRows&)> happen;
        std::vector<std::string> after;
        std::string state;
        qsizetype expandedSections;
        std::vector<std::string> cancelled;
    } cases[] = {
        {"an insert before a downloading row",
         {"a", "b"},
         [&](auto& rows) { start(rows, "b"); },
         {"c", "a", "b"},
         "c a b+ ",
         4,
         {}},
        {"a removal above a failed row",
         {"a", "b", "c"},
         [&](auto& rows) {
             // c fails at index 2 and stands at index 1 afterwards, so a mark kept by position
             // would be lost.
             start(rows, "c");
             fail(rows, "c");
         },
         {"b", "c"},
         "b c! ",
         3,
         {}},
        {"the downloading row removed",
         {"a", "b"},
         [&](auto& rows) { start(rows, "a"); },
         {"b"},
         "b ",
         1,
         {"a"}},
        {"a move",
         {"a", "b", "c"},
         [&](auto& rows) {
             // The two ends swap places with different states. Marks kept by position would read
             // "c+ b a!" instead.
             start(rows, "a");
             start(rows, "c");
             fail(rows, "c");
         },
         {"c", "b", "a"},
         "c! b a+ ",
         4,
         {}},
        {"a reload of the same list",
         {"a", "b"},
         [&](auto& rows) { start(rows, "b"); },
         {"a", "b"},
         "a b+ ",
         3,
         {}},
        {"a removed row that comes back starts afresh",
         {"a", "b"},
         [&](auto& rows) {
             // The list without a in between drops its failure, so a is plain when it returns.
             start(rows, "a");
             fail(rows, "a");
             rows.follow(list({"b"}));
         },
         {"a", "b"},
         "a b ",
         3,
         {}},
        {"a download ended after a second tap took it changes nothing",
         {"a"},
         [&](auto& rows) {
             start(rows, "a");
             // Holding the first download also keeps it alive, so the second cannot be given the
             // same address and be mistaken for it.
             const auto first = downloads.at("a");
             ASSERT_EQ(rows.takeDownload(files.at("a")), first);
             start(rows, "a");
             // The late end names the first download while the rows now hold the second. It must
             // be ignored: a stays "a+" and does not become "a!".
             rows.downloadEnded(files.at("a"), first.get(), true);
         },
         {"a"},
         "a+ ",
         1,
         {}},
        {"a download that could not start",
         {"a", "b"},
         [&](auto& rows) { rows.downloadFailedToStart(files.at("a")); },
         {"a", "b", "d"},
         "a! b d ",
         4,
         {}},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.what);
        // Names recur from case to case, so the downloads of the case before are dropped.
        downloads.clear();
        ComposeAttachmentRows rows;
        EXPECT_TRUE(rows.follow(list(one.before)).changed);
        one.happen(rows);
        // The result is kept because it carries the downloads whose attachments left the list; the
        // rows leave cancelling them to the caller.
        const auto followed = rows.follow(list(one.after));
        // Read before the list is opened: shown() gives all attachments even while only the
        // summary row is visible.
        EXPECT_EQ(state(rows), one.state);
        // Toggled only when closed, since toggling an open list would close it and leave one
        // section to count.
        if (!rows.expanded())
            rows.toggleExpanded();
        EXPECT_EQ(rows.numberOfSections(), one.expandedSections);
        std::vector<std::string> cancelled;
        for (const auto& download : followed.leftDownloads)
            for (const auto& [name, made] : downloads)
                if (made == download) {
                    made->cancel();
                    cancelled.push_back(name);
                }
        // Only the case that removes a downloading row expects a name here; moves, inserts and
        // reloads must hand nothing back.
        EXPECT_EQ(cancelled, one.cancelled);
    }
}

// The summary row of several, collapsed at the start and when the list grows past one; one
// attachment is its own row; a section past the rows has none.
TEST_F(ComposeAttachmentRowsTest, SectionsAndTheSummaryRow) {
    ComposeAttachmentRows rows;
    rows.follow(list({"a", "b", "c"}));
    EXPECT_FALSE(rows.expanded());
    EXPECT_EQ(rows.numberOfSections(), 1);
    EXPECT_EQ(rows.summarySection(), 0);
    // Section 0 is the summary here, so it has no attachment; once the list is open, the
    // attachments start at section 1.
    EXPECT_EQ(rows.attachmentInSection(0), nullptr);
    rows.toggleExpanded();
    EXPECT_EQ(rows.numberOfSections(), 4);
    EXPECT_EQ(rows.attachmentInSection(1), files.at("a"));
    EXPECT_EQ(rows.attachmentInSection(3), files.at("c"));
    EXPECT_EQ(rows.attachmentInSection(4), nullptr);
    // Following the same list again reports no change.
    EXPECT_FALSE(rows.follow(list({"a", "b", "c"})).changed);

    rows.follow(list({"b"}));
    EXPECT_TRUE(rows.expanded());
    // With one attachment there is no summary, shown by -1, and the attachment moves up to section
    // 0.
    EXPECT_EQ(rows.summarySection(), -1);
    EXPECT_EQ(rows.numberOfSections(), 1);
    EXPECT_EQ(rows.attachmentInSection(0), files.at("b"));
    // expanded() was true for the single row, yet growing to two gives 1 section, the summary, and
    // not 3.
    rows.follow(list({"b", "d"}));
    EXPECT_FALSE(rows.expanded()) << "a list that grows past one closes again";
    EXPECT_EQ(rows.numberOfSections(), 1);
}

} // namespace compose_attachment_rows_test
