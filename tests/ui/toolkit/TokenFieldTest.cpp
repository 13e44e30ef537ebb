// The recipient token field driven by real key presses, pastes and taps offscreen: tokens made on a
// comma, on Return and when editing ends; the Backspace that selects and then deletes; taps on
// tokens; growth by lines with the frame events; the right-to-left text; the certificate states;
// results mode lifting its host view into the table above it; recipients' names and contact rows
// with bidirectional controls shown isolated. Screenshots on a phone, a tablet, right to left and at
// the largest text size.
#include "BidiCases.h"
#include "ScreenHarness.h"
#include "TestSupport.h"
#include "ToolkitScreen.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "ui/toolkit/FontUtils.h"
#include "ui/toolkit/ProgressViews.h"
#include "ui/toolkit/RXTokenField.h"
#include "ui/toolkit/TableUtils.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLineEdit>

namespace token_field_test {

using toolkit_screen::ScreenFixture;

namespace {

const QString kNothing(kRXTokenFieldNothingTyped);
const QString kSelected(kRXTokenFieldTokenSelected);

// Records the field's calls, answering as told.
struct Recorder : RXTokenFieldDelegate {
    QStringList calls;
    QStringList refuseAdding;
    QStringList refuseRemoving;
    bool encryption = false;
    double rightViewWidth = 0;
    bool tokenFieldWillAddToken(RXTokenField&, RXToken& token) override {
        calls << u"willAdd "_qs + token.title();
        return !refuseAdding.contains(token.title());
    }
    void tokenFieldDidAddToken(RXTokenField&, RXToken& token) override {
        calls << u"didAdd "_qs + token.title();
    }
    bool tokenFieldWillRemoveToken(RXTokenField&, RXToken& token) override {
        calls << u"willRemove "_qs + token.title();
        return !refuseRemoving.contains(token.title());
    }
    void tokenFieldDidRemoveToken(RXTokenField&, RXToken& token) override {
        calls << u"didRemove "_qs + token.title();
    }
    void tokenFieldDidBeginEditing(RXTokenField&,
                                   const std::vector<std::shared_ptr<RXToken>>& tokens) override {
        calls << u"didBegin %1"_qs.arg(tokens.size());
    }
    void tokenFieldDidEndEditing(RXTokenField&,
                                 const std::vector<std::shared_ptr<RXToken>>& tokens) override {
        calls << u"didEnd %1"_qs.arg(tokens.size());
    }
    bool tokenFieldWantsEncryption(RXTokenField&) override { return encryption; }
    QRectF rightViewFrame() override { return QRectF(0, 0, rightViewWidth, 30); }
};

// The view that hosts a field and its suggestions; it records the table's showing.
class Host : public ui::View, public RXTokenFieldHostView {
public:
    using ui::View::View;
    QList<bool> shown;
    void setResultsTableShown(bool on) override { shown << on; }
};

struct TokenField : ScreenFixture {
    void SetUp() override {
        ScreenFixture::SetUp();
        recorder = std::make_shared<Recorder>();
        field = std::make_shared<RXTokenField>(QRectF(0, 80, 375, 44));
        field->setTokenDelegate(recorder);
        add(field);
    }
    void TearDown() override {
        field.reset();
        ScreenFixture::TearDown();
    }
    QLineEdit* editor() { return field->editor(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(editor(), k, modifiers);
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<RXTokenField> field;
};

} // namespace

// Commas, Return and the end of editing make tokens (the comma never goes in, nor does a pasted
// text holding one); a Backspace with nothing typed selects the last token, a second deletes it,
// a letter replaces it; spaces alone make nothing; the delegate may refuse.
TEST_F(TokenField, TypedTextBecomesTokensAndBackspaceSelectsThenDeletes) {
    uitest::tap(*field);
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->text(), kNothing);
    uitest::typeText(editor(), u"ann,"_qs);
    EXPECT_EQ(field->tokenTitles(), QStringList{u"ann"_qs});
    EXPECT_EQ(field->text(), kNothing);
    uitest::typeText(editor(), u"bob"_qs);
    key(Qt::Key_Return);
    EXPECT_EQ(field->tokenTitles(), (QStringList{u"ann"_qs, u"bob"_qs}));
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(recorder->calls, (QStringList{u"didBegin 0"_qs, u"willAdd ann"_qs, u"didAdd ann"_qs,
                                            u"willAdd bob"_qs, u"didAdd bob"_qs}));

    uitest::typeText(editor(), u"   "_qs);
    key(Qt::Key_Return);
    EXPECT_EQ(field->tokens().size(), 2u);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), kNothing);

    QGuiApplication::clipboard()->setText(u"carl, dave"_qs);
    uitest::typeText(editor(), u"eve"_qs);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->tokenTitles(), (QStringList{u"ann"_qs, u"bob"_qs, u"eve"_qs}));
    EXPECT_EQ(field->text(), kNothing);

    key(Qt::Key_Backspace);
    ASSERT_NE(field->selectedToken(), nullptr);
    EXPECT_EQ(field->selectedToken()->title(), u"eve");
    EXPECT_TRUE(field->selectedToken()->isSelected());
    EXPECT_EQ(field->text(), kSelected);
    EXPECT_EQ(editor()->geometry().size(), QSize(0, 0)) << "no caret while a token is selected";
    key(Qt::Key_Backspace);
    EXPECT_EQ(field->tokenTitles(), (QStringList{u"ann"_qs, u"bob"_qs}));
    EXPECT_EQ(field->text(), kNothing);
    key(Qt::Key_Backspace);
    uitest::typeText(editor(), u"z"_qs);
    EXPECT_EQ(field->tokenTitles(), QStringList{u"ann"_qs});
    EXPECT_EQ(field->text(), kNothing + u"z"_qs);

    // Refusals.
    recorder->refuseRemoving = {u"ann"_qs};
    key(Qt::Key_Backspace); // the z
    key(Qt::Key_Backspace); // ann selected
    key(Qt::Key_Backspace); // refused
    EXPECT_EQ(field->tokenTitles(), QStringList{u"ann"_qs});
    recorder->refuseAdding = {u"nobody"_qs};
    uitest::typeText(editor(), u"nobody,"_qs);
    EXPECT_EQ(field->tokenTitles(), QStringList{u"ann"_qs});
    EXPECT_EQ(field->text(), kNothing + u"nobody"_qs) << "a refused token leaves its text";
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Backspace);

    // The end of editing makes a token of the typed text; or leaves it, when told so.
    recorder->calls.clear();
    uitest::typeText(editor(), u"fay"_qs);
    field->resignFirstResponder();
    EXPECT_EQ(field->tokenTitles(), (QStringList{u"ann"_qs, u"fay"_qs}));
    EXPECT_EQ(recorder->calls.last(), u"didEnd 2");
    field->setShouldTokenizeOnEndEditing(false);
    uitest::tap(*field);
    uitest::typeText(editor(), u"gus"_qs);
    field->resignFirstResponder();
    EXPECT_EQ(field->tokens().size(), 2u);
    EXPECT_EQ(field->text(), kNothing + u"gus"_qs);
}

// A tap on a token selects it and runs the block; a field that is not editable ignores the tap and
// is not focused by an added token. Cut, copy and select are refused while nothing is typed.
TEST_F(TokenField, TokenTapsEditableAndEditActions) {
    QStringList tapped;
    field->editableTokenSelected = [&tapped](RXToken& token) { tapped << token.title(); };
    field->addTokenWithTitle(u"ann"_qs, false);
    auto bob = field->addTokenWithTitle(u"bob"_qs, false);
    EXPECT_FALSE(field->isEditing());
    uitest::tap(*bob);
    EXPECT_EQ(tapped, QStringList{u"bob"_qs});
    EXPECT_EQ(field->selectedToken(), bob.get());
    EXPECT_TRUE(field->isEditing());
    // A touch on the field itself deselects first.
    uitest::tapAt(*window, field->convertPointToView(QPointF(340, 30), nullptr));
    EXPECT_EQ(field->selectedToken(), nullptr);
    EXPECT_EQ(field->text(), kNothing);

    for (const QString& action : {u"cut:"_qs, u"copy:"_qs, u"select:"_qs, u"selectAll:"_qs})
        EXPECT_FALSE(field->canPerformAction(action)) << action.toStdString();
    EXPECT_TRUE(field->canPerformAction(u"paste:"_qs));
    uitest::typeText(editor(), u"x"_qs);
    EXPECT_TRUE(field->canPerformAction(u"copy:"_qs));
    field->resignFirstResponder();

    field->setEditable(false);
    tapped.clear();
    uitest::tap(*bob);
    EXPECT_TRUE(tapped.isEmpty());
    EXPECT_FALSE(field->isEditing());
    field->addTokenWithTitle(u"carl"_qs, true);
    EXPECT_FALSE(field->isEditing());
    EXPECT_FALSE(field->becomeFirstResponder());
}

// Tokens wrap into lines: the first keeps the delegate's right view free, the later ones use the
// whole width, and while editing 50 points stay for typing. The field takes its lines' height and
// tells its hosts before and after. Long titles are cut to the token's widest, short ones keep a
// minimum width.
TEST_F(TokenField, GrowsByLinesAndTellsItsHosts) {
    recorder->rightViewWidth = 60;
    testsupport::drainMainQueue(); // the first layout's frame events are done with
    int willChange = 0;
    int didChange = 0;
    double heightAtWillChange = 0;
    field->addAction(kRXTokenFieldControlEventFrameWillChange, [&](ui::Control& c) {
        ++willChange;
        heightAtWillChange = c.frame().height();
    });
    field->addAction(kRXTokenFieldControlEventFrameDidChange, [&](ui::Control&) { ++didChange; });
    const double lineHeight = field->font().lineHeight();
    const double top = std::floor(lineHeight * 4 / 7);
    field->layoutTokensAnimated(false);
    const double oneLine = top - 1 + top + lineHeight + 5;
    EXPECT_NEAR(field->frame().height(), oneLine, 0.001);
    willChange = didChange = 0;

    const QStringList names = {u"alice@example.org"_qs, u"bob@example.org"_qs, u"carol@example.org"_qs,
                               u"dave@example.org"_qs, u"erin@example.org"_qs};
    for (const QString& name : names)
        field->addTokenWithTitle(name, false);
    EXPECT_GE(field->numberOfLines(), 3);
    for (const auto& token : field->tokens()) {
        const QRectF frame = token->frame();
        const bool firstLine = frame.top() < top + lineHeight;
        EXPECT_LE(frame.right(), field->bounds().width() - (firstLine ? 68 : 0) + 0.001)
            << token->title().toStdString();
    }
    EXPECT_GT(willChange, 0);
    EXPECT_NEAR(heightAtWillChange, field->frame().height(), 0.001) << "hosts see the new frame";
    ASSERT_TRUE(testsupport::waitUntil([&] { return didChange == willChange; }));
    const double idleHeight = field->frame().height();

    // While editing: at least 50 points for typing after the last token. (A tap beside the tokens.)
    uitest::tapAt(*window, field->convertPointToView(QPointF(field->bounds().width() - 8, 12), nullptr));
    ASSERT_TRUE(field->isEditing());
    EXPECT_GE(field->bounds().width() - field->tokenCaret().x(), 50);
    EXPECT_GE(field->frame().height(), idleHeight);
    const QRectF text = field->textRectForBounds(field->bounds());
    EXPECT_NEAR(text.left(), field->tokenCaret().x() + 2, 0.001);
    EXPECT_NEAR(text.top(), field->tokenCaret().y() + 3, 0.001);

    auto longToken = std::make_shared<RXToken>(QString(80, u'w'));
    longToken->setMaxWidth(150);
    EXPECT_EQ(longToken->frame().width(), 150);
    auto shortToken = std::make_shared<RXToken>(u"i"_qs);
    EXPECT_GE(shortToken->frame().width(), shortToken->frame().height() - 3);
    field->resignFirstResponder();
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::LeftToRight);
}

// A token that counts its measurements (the text shaping of its title) and its placements.
class CountedToken : public RXToken {
public:
    CountedToken(const QString& title, const ui::Font& font, qsizetype& steps)
        : RXToken(title, std::nullopt, font)
        , steps_(steps) {}
    QSizeF sizeThatFits(const QSizeF& size) const override {
        ++steps_;
        return RXToken::sizeThatFits(size);
    }
    void setFrame(const QRectF& frame) override {
        ++steps_;
        RXToken::setFrame(frame);
    }

private:
    qsizetype& steps_;
};

// Adding n tokens, and removing them all again (a reply-all turned back into a reply), lays out
// each token a bounded number of times: the steps at 4n are about four times those at n (every
// token laid out again for each added one made 2,600 recipients of a mail link take 71 s).
TEST_F(TokenField, TokensAreLaidOutInLinearTime) {
    struct Case {
        const char* name;
        bool editing;
        bool removeAll;
    };
    const Case cases[] = {
        {"added", false, false}, {"added while editing", true, false}, {"added and removed", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto steps = [&](int n) {
            auto counted = std::make_shared<RXTokenField>(QRectF(0, 140, 375, 44));
            auto delegate = std::make_shared<Recorder>();
            delegate->rightViewWidth = 60;
            delegate->encryption = true;
            counted->setTokenDelegate(delegate);
            add(counted);
            if (c.editing) {
                uitest::tap(*counted);
                EXPECT_TRUE(counted->isEditing());
            }
            qsizetype count = 0;
            for (int i = 0; i < n; ++i)
                counted->addToken(
                    std::make_shared<CountedToken>(u"person%1@example.org"_qs.arg(i), counted->font(), count),
                    false);
            EXPECT_EQ(counted->tokens().size(), size_t(n));
            EXPECT_EQ(delegate->calls.filter(QRegularExpression(u"^(will|did)Add "_qs)).size(), 2 * n)
                << "one will-add and one did-add a token";
            EXPECT_GT(counted->numberOfLines(), n / 4);
            if (c.removeAll) {
                counted->removeAllTokens();
                EXPECT_TRUE(counted->tokens().empty());
                EXPECT_EQ(counted->numberOfLines(), 1);
            }
            counted->resignFirstResponder();
            counted->removeFromSuperview();
            return count;
        };
        const qsizetype atN = steps(60);
        const qsizetype at4N = steps(240);
        EXPECT_LE(double(at4N), 4.5 * double(atN)) << atN << " steps for 60 tokens, " << at4N << " for 240";
    }
}

// Right to left: the stored text starts with the right-to-left mark and reads as in a
// left-to-right layout; tokens run from the right edge.
TEST_F(TokenField, RightToLeftTextAndTokens) {
    ui::Application::sharedApplication().setUserInterfaceLayoutDirection(ui::LayoutDirection::RightToLeft);
    auto rtl = std::make_shared<RXTokenField>(QRectF(0, 200, 375, 44));
    add(rtl);
    EXPECT_EQ(rtl->editor()->text(), QString(kRXTokenFieldRightToLeftMark));
    EXPECT_EQ(rtl->text(), kNothing);
    rtl->setText(kNothing + u"x"_qs);
    EXPECT_EQ(rtl->editor()->text(), QString(kRXTokenFieldRightToLeftMark) + u"x"_qs);
    EXPECT_EQ(rtl->text(), kNothing + u"x"_qs);
    rtl->setText(kSelected);
    EXPECT_EQ(rtl->text(), kSelected);
    rtl->setText(QString());
    auto token = rtl->addTokenWithTitle(u"ann"_qs, false);
    const double promptLeft = rtl->leftView()->frame().left();
    EXPECT_GT(promptLeft, 300) << "the prompt stands at the right";
    EXPECT_NEAR(token->frame().right(), 375 - rtl->leftViewWidth() - 12, 0.5);
    // Typing and Backspace read the same as left to right.
    uitest::tap(*rtl);
    uitest::typeText(rtl->editor(), u"bo,"_qs);
    EXPECT_EQ(rtl->tokenTitles(), (QStringList{u"ann"_qs, u"bo"_qs}));
    QTest::keyClick(rtl->editor(), Qt::Key_Backspace);
    ASSERT_NE(rtl->selectedToken(), nullptr);
    EXPECT_EQ(rtl->selectedToken()->title(), u"bo");
    rtl->resignFirstResponder();
}

// A recipient's name as a token's title (and what it says to accessibility), and a contact's name
// and detail as a contact row (the contact list, its search and the recipient suggestions): each
// shown isolated, its controls removed; the recipient behind the token keeps the name as it came.
TEST_F(TokenField, OutsideNamesInTokensAndContactRowsAreShownIsolated) {
    for (const auto& c : testsupport::bidiCases()) {
        SCOPED_TRACE(c.name);
        const auto token = field->addTokenWithTitle(c.outside, false);
        ASSERT_TRUE(token);
        EXPECT_EQ(token->title(), c.shown);
        EXPECT_EQ(token->accessibilityLabel(), c.shown);
        EXPECT_EQ(token->recipient().displayName(), c.outside);
        const auto row = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, u"contact"_qs);
        TableViewCellUtils::configureAsContactCell(*row, c.outside, c.outside, QString(), 0);
        EXPECT_EQ(row->textLabel()->text(), c.shown);
        EXPECT_EQ(row->detailTextLabel()->text(), c.shown);
    }
    EXPECT_EQ(field->tokenTitles().size(), qsizetype(testsupport::bidiCases().size()));
}

// The certificate state at a token's right end: a spinner from the moment it is added when the
// delegate wants encryption (before its first layout), then a lock; the token is wider for it.
TEST_F(TokenField, EncryptionStatesShowAtTheTokensEnd) {
    recorder->encryption = true;
    auto plain = std::make_shared<RXToken>(u"ann"_qs);
    auto token = std::make_shared<RXToken>(u"ann"_qs);
    field->addToken(token, false);
    EXPECT_EQ(token->encryptionState(), unsigned(RXTokenEncryptionStateLookup));
    ASSERT_NE(token->encryptionStateView(), nullptr);
    EXPECT_NE(token->encryptionStateView()->firstSubviewOfKind<IndeterminateProgressView>(), nullptr);
    EXPECT_EQ(token->frame().width(), plain->frame().width() + 20);
    EXPECT_EQ(recorder->calls, (QStringList{u"willAdd ann"_qs, u"didAdd ann"_qs}));
    token->setEncryptionState(RXTokenEncryptionStateFound);
    auto* lock = token->encryptionStateView()->firstSubviewOfKind<ui::ImageView>();
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(lock->image().isNull());
    EXPECT_EQ(token->encryptionStateView()->frame(),
              QRectF(token->frame().width() - 20, (token->frame().height() - 20) / 2, 20, 20));
    token->setEncryptionState(RXTokenEncryptionStateNone);
    EXPECT_EQ(token->encryptionStateView(), nullptr);
    EXPECT_EQ(token->frame().width(), plain->frame().width());
}

// Results mode lifts the host view into the outermost table above it, keeps the keyboard across
// the move, and puts the view back when it ends (editing goes on).
TEST_F(TokenField, ResultsModeLiftsTheHostIntoTheTable) {
    auto table = std::make_shared<ui::TableView>(QRectF(0, 300, 375, 300));
    add(table);
    auto holder = std::make_shared<ui::View>(QRectF(0, 20, 375, 100));
    table->addSubview(holder);
    auto host = std::make_shared<Host>(QRectF(0, 10, 375, 80));
    holder->addSubview(host);
    auto hosted = std::make_shared<RXTokenField>(QRectF(0, 0, 375, 44));
    host->addSubview(hosted);
    window->layoutIfNeeded();
    uitest::tap(*hosted);
    ASSERT_TRUE(hosted->isEditing());
    uitest::typeText(hosted->editor(), u"an"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == hosted->editor(); }));

    hosted->setResultsModeEnabled(true, false);
    EXPECT_TRUE(hosted->isResultsModeEnabled());
    EXPECT_EQ(host->superview(), table.get());
    EXPECT_EQ(table->subviews().back().get(), host.get());
    EXPECT_EQ(host->shown, QList<bool>{true});
    EXPECT_TRUE(hosted->isEditing());
    EXPECT_TRUE(hosted->isFirstResponder());
    EXPECT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == hosted->editor(); }));
    uitest::typeText(hosted->editor(), u"n"_qs);
    EXPECT_EQ(hosted->text(), kNothing + u"ann"_qs);

    // A token made ends results mode: the host goes back where it was.
    QTest::keyClick(hosted->editor(), Qt::Key_Return);
    EXPECT_FALSE(hosted->isResultsModeEnabled());
    EXPECT_EQ(host->superview(), holder.get());
    EXPECT_EQ(host->shown, (QList<bool>{true, false}));
    EXPECT_TRUE(hosted->isEditing());
    hosted->resignFirstResponder();
}

// Screenshots: tokens, one selected, typed text; on a phone, a tablet, right to left and at the
// largest text size.
TEST_F(TokenField, Screenshots) {
    for (const uitest::Look& look : uitest::kScreenLooks) {
        const uitest::LookSetUp scoped(look);
        window->setFrame(QRectF(QPointF(), look.screenSize()));
        root->view()->setBackgroundColor(QColor(0xEE, 0xEE, 0xEE));
        field->setHidden(true);
        auto shown = std::make_shared<RXTokenField>(QRectF(0, 40, look.screenSize().width(), 44));
        shown->setTokenDelegate(recorder);
        add(shown);
        for (const QString& name : {u"Ann Archer"_qs, u"bob@example.org"_qs, u"Carol Chen"_qs,
                                    u"dave.dunn@example.org"_qs, u"Erin"_qs})
            shown->addTokenWithTitle(name, false);
        shown->tokens()[1]->setEncryptionState(RXTokenEncryptionStateLookup);
        shown->tokens()[1]->setEncryptionState(RXTokenEncryptionStateFound);
        shown->tokens()[3]->setEncryptionState(RXTokenEncryptionStateLookup);
        shown->tokens()[3]->setEncryptionState(RXTokenEncryptionStateMissing);
        // A tap after the last token (one in the middle might select a token instead).
        uitest::tapAt(*window,
                      shown->convertPointToView(
                          QPointF(shown->bounds().width() - 8, shown->bounds().height() - 8), nullptr));
        ASSERT_EQ(shown->selectedToken(), nullptr);
        uitest::typeText(shown->editor(), u"fra"_qs);
        ASSERT_EQ(shown->tokens().size(), 5u);
        uitest::saveScreenshot(*window, u"token_field_"_qs + look.name());
        QTest::keyClick(shown->editor(), Qt::Key_Backspace);
        QTest::keyClick(shown->editor(), Qt::Key_Backspace);
        QTest::keyClick(shown->editor(), Qt::Key_Backspace);
        QTest::keyClick(shown->editor(), Qt::Key_Backspace);
        ASSERT_NE(shown->selectedToken(), nullptr);
        uitest::saveScreenshot(*window, u"token_field_"_qs + look.name() + u"-selected"_qs);
        shown->resignFirstResponder();
        shown->removeFromSuperview();
    }
    ui::Application::sharedApplication().setPreferredContentSizeCategory(
        QString::fromUtf16(ui::kContentSizeCategoryLarge));
}

} // namespace token_field_test
