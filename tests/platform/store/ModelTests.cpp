// Building models: what the builder refuses, how relationships are stored, and the generator's
// checks of model files.
#include "PeerProcess.h"
#include "StoreTestSupport.h"
#include "platform/foundation/FileManager.h"

namespace model_tests {

using namespace store;
using namespace Qt::StringLiterals;

namespace {

using Build = std::function<void(ModelBuilder&)>;

// One refused model: the callback declares it on an empty builder, and the message is a fragment
// that the error's description must contain. The name only labels a failure.
struct BadModel {
    const char* name;
    Build build;
    const char* message;
};

} // namespace

TEST(StoreModel, TheBuilderRefusesInconsistentModels) {
    const std::vector<BadModel> cases = {
        {"unknown destination", [](ModelBuilder& b) { b.entity(u"A"_s).toOne(u"b"_s, u"B"_s); },
         "unknown destination"},
        {"unknown parent", [](ModelBuilder& b) { b.entity(u"A"_s, {}, u"P"_s); }, "unknown parent"},
        {"parent cycle",
         [](ModelBuilder& b) {
             // A names B as its parent before B is declared. The complaint expected is the cycle,
             // not an unknown parent, so parents can't be judged until all entities are known.
             b.entity(u"A"_s, {}, u"B"_s);
             b.entity(u"B"_s, {}, u"A"_s);
         },
         "cycle"},
        {"duplicate entity",
         [](ModelBuilder& b) {
             b.entity(u"A"_s);
             b.entity(u"A"_s);
         },
         "declared twice"},
        {"duplicate property",
         [](ModelBuilder& b) {
             b.entity(u"A"_s)
                 .attribute(u"x"_s, AttributeType::String)
                 .attribute(u"x"_s, AttributeType::Integer32);
         },
         "declared twice"},
        {"inherited duplicate",
         [](ModelBuilder& b) {
             // The two types agree, yet the model is refused: a sub-entity already has its
             // parent's properties and may not declare one again.
             b.entity(u"A"_s).attribute(u"x"_s, AttributeType::String);
             b.entity(u"B"_s, {}, u"A"_s).attribute(u"x"_s, AttributeType::String);
         },
         "declared twice"},
        {"inverse not pointing back",
         [](ModelBuilder& b) {
             // A.bs names B.a as its inverse, but B.a names A.others, so the pair doesn't close.
             // Both names exist, which keeps this apart from an unknown name.
             b.entity(u"A"_s).toMany(u"bs"_s, u"B"_s, {.inverse = u"a"_s}).toMany(u"others"_s, u"B"_s);
             b.entity(u"B"_s).toOne(u"a"_s, u"A"_s, {.inverse = u"others"_s});
         },
         "does not name it"},
        {"inverse is an attribute",
         [](ModelBuilder& b) {
             // B does have a property called name, so the lookup succeeds and it is its kind that
             // must be refused.
             b.entity(u"A"_s).toOne(u"b"_s, u"B"_s, {.inverse = u"name"_s});
             b.entity(u"B"_s).attribute(u"name"_s, AttributeType::String);
         },
         "not a relationship"},
        {"siblings clash on a column",
         [](ModelBuilder& b) {
             // Sub-entities are stored in their root's table, so B.x and C.x would share one
             // column of A's table, once as text and once as a 64-bit integer.
             b.entity(u"A"_s);
             b.entity(u"B"_s, {}, u"A"_s).attribute(u"x"_s, AttributeType::String);
             b.entity(u"C"_s, {}, u"A"_s).attribute(u"x"_s, AttributeType::Integer64);
         },
         "two meanings"},
        {"index on a to-many",
         [](ModelBuilder& b) {
             // A to-many side has no column in its own table that an index could cover; the link
             // is kept on the to-one side, in B.
             b.entity(u"A"_s).toMany(u"bs"_s, u"B"_s, {.inverse = u"a"_s}).index({u"bs"_s});
             b.entity(u"B"_s).toOne(u"a"_s, u"A"_s, {.inverse = u"bs"_s});
         },
         "index"},
        {"default of the wrong type",
         [](ModelBuilder& b) {
             // A 16-bit signed integer ends at 32767, so 70000 has a numeric type but doesn't fit.
             b.entity(u"A"_s).attribute(u"n"_s, AttributeType::Integer16, {.defaultValue = 70000});
         },
         "default"},
        {"reserved name",
         [](ModelBuilder& b) { b.entity(u"A"_s).attribute(u"self"_s, AttributeType::String); },
         "not a valid property name"},
        {"name that is no identifier", [](ModelBuilder& b) { b.entity(u"A B"_s); }, "not an identifier"},
        {"generated numbering differs",
         [](ModelBuilder& b) {
             // x is the entity's only property, so it can't get the number 3 that the generated
             // code claims to rely on.
             b.entity(u"A"_s).attribute(u"x"_s, AttributeType::String, {.expectedIndex = 3});
         },
         "generated code expects"},
    };
    for (const auto& c : cases) {
        // Each case gets a new builder, so no declaration leaks into the next one. The callbacks
        // return nothing, and the refusal is read from build().
        ModelBuilder builder(u"Bad"_s, 1);
        c.build(builder);
        auto model = builder.build();
        // This has to be an ASSERT, since the next line reads the error, which exists only when
        // building failed.
        ASSERT_FALSE(model.ok()) << c.name;
        EXPECT_TRUE(model.error().localizedDescription().contains(QString::fromUtf8(c.message)))
            << c.name << ": " << model.error().localizedDescription().toStdString();
    }
}

TEST(StoreModel, RelationshipsAreStoredByKind) {
    const auto model = storetest::sampleModel();
    ASSERT_TRUE(model);
    // The lookups are chained without a check, so the names passed in must exist in the sample
    // model.
    const auto storage = [&](const char* entity, const char* property) {
        return model->entityNamed(QString::fromLatin1(entity))
            ->propertyNamed(QString::fromLatin1(property))
            ->storage();
    };
    using S = PropertyDescription::Storage;
    EXPECT_EQ(storage("Message", "folder"), S::Column);
    EXPECT_EQ(storage("Folder", "messages"), S::InverseColumn);
    // Tags and messages are to-many on both sides, so neither table can hold the link in a column
    // and both sides must report the join table.
    EXPECT_EQ(storage("Message", "tags"), S::JoinTable);
    EXPECT_EQ(storage("Tag", "messages"), S::JoinTable);
    EXPECT_EQ(storage("Message", "replyTo"), S::Column);
    // One side of a one-to-one keeps the column.
    EXPECT_NE(storage("Account", "policy"), storage("Policy", "account"));
    // A sub-entity keeps its parent's property numbers.
    const auto* message = model->entityNamed(u"Message"_s);
    const auto* result = model->entityNamed(u"MessageSearchResult"_s);
    // With equal numbers, code that reaches a property by its number works on a parent's object
    // and on a sub-entity's alike.
    EXPECT_EQ(result->propertyNamed(u"subject")->index(), message->propertyNamed(u"subject")->index());
    EXPECT_TRUE(result->isKindOfEntity(*message));
    EXPECT_EQ(&result->rootEntity(), message);
    EXPECT_EQ(result->tableName(), u"Message"_s);
}

namespace {

// The text is a whole model file, and lines are counted from 1, with the model header normally
// being the first.
struct GeneratorCase {
    const char* name;
    const char* text;
    int line; // the line the error names
};

} // namespace

TEST(StoreModel, TheGeneratorNamesTheLineOfEachMistake) {
    const std::vector<GeneratorCase> cases = {
        {"no header", "entity A\n", 1},
        {"bad version", "model M version x\n", 1},
        {"unknown type", "model M version 1\nentity A\n    attribute x Text\n", 3},
        {"unknown destination", "model M version 1\nentity A\n    to-one b B\n", 3},
        {"inverse not pointing back",
         "model M version 1\nentity A\n    to-many bs B inverse a\nentity B\n    to-one a A inverse other\n  "
         "  to-many other A\n",
         3},
        {"duplicate property",
         "model M version 1\nentity A\n    attribute x String\n    attribute x String\n", 4},
        {"reserved name", "model M version 1\nentity A\n    attribute entity String\n", 3},
        {"bad default", "model M version 1\nentity A\n    attribute n Integer16 default 40000\n", 3},
        {"text default on a number", "model M version 1\nentity A\n    attribute n Integer32 default \"1\"\n",
         3},
        {"index on to-many",
         "model M version 1\nentity A\n    to-many bs B inverse a\n    index bs\nentity B\n    to-one a A "
         "inverse bs\n",
         4},
        {"unterminated text", "model M version 1\nentity A\n    attribute s String default \"open\n", 3},
        {"property outside an entity", "model M version 1\n    attribute x String\n", 2},
        {"unknown delete rule", "model M version 1\nentity A\n    to-one a A delete sometimes\n", 3},
        {"header path", "model M version 1\nentity A class A \"../../etc/x.h; rm\"\n", 2},
        {"base class taken", "model M version 1\nentity A\nentity B class A \"x/A.h\"\n", 3},
    };
    for (const auto& c : cases) {
        const QString model = storetest::storePath(u"bad.model"_s);
        // Each round overwrites the same file, so the generator only ever sees the current case.
        ASSERT_TRUE(fnd::FileManager::writeData(model, QByteArray(c.text)).ok());
        const auto generator = testsupport::runProgram(
            {QStringLiteral(STORE_PYTHON), QStringLiteral(STORE_MODEL_GENERATOR), u"--model"_s, model,
             u"--out"_s, storetest::storePath(u"out"_s), u"--list"_s});
        ASSERT_TRUE(generator) << c.name;
        // The exact code is checked so that a run ending in some other way doesn't pass for a
        // refusal.
        EXPECT_EQ(generator->exitCode, 1) << c.name;
        const QString error = QString::fromUtf8(generator->errors);
        EXPECT_TRUE(error.contains(u":%1:"_s.arg(c.line))) << c.name << ": " << error.toStdString();
    }

    // The sample model itself lists one header per entity and the model files.
    const auto generator = testsupport::runProgram(
        {QStringLiteral(STORE_PYTHON), QStringLiteral(STORE_MODEL_GENERATOR), u"--model"_s,
         QStringLiteral(STORE_SAMPLE_MODEL), u"--out"_s, u"out"_s, u"--list"_s});
    ASSERT_TRUE(generator);
    EXPECT_EQ(generator->exitCode, 0);
    // The list is one line separated by semicolons. Trimming drops the line end, which would
    // otherwise stick to the last file name.
    const QStringList files = QString::fromUtf8(generator->output).trimmed().split(QLatin1Char(';'));
    // The total depends on the sample model, so adding or removing an entity there changes this
    // number.
    EXPECT_EQ(files.size(), 13);
    EXPECT_TRUE(files.contains(u"out/_MessageSearchResult.h"_s));
    EXPECT_TRUE(files.contains(u"out/SampleModel.cpp"_s));

    // An entity with a class of its own gets the base class named after the class.
    const QString named = storetest::storePath(u"named.model"_s);
    ASSERT_TRUE(
        fnd::FileManager::writeData(
            named,
            QByteArray("model M version 1\nentity ExchangeAccount class TKExchangeAccount \"x/T.h\"\n"))
            .ok());
    const auto namedGenerator =
        testsupport::runProgram({QStringLiteral(STORE_PYTHON), QStringLiteral(STORE_MODEL_GENERATOR),
                                 u"--model"_s, named, u"--out"_s, u"out"_s, u"--list"_s});
    ASSERT_TRUE(namedGenerator);
    EXPECT_EQ(namedGenerator->exitCode, 0);
    // The entity is called ExchangeAccount, so finding the TK name in the list shows that the
    // class name decides the file name.
    EXPECT_TRUE(QString::fromUtf8(namedGenerator->output).contains(u"out/_TKExchangeAccount.h"_s));
}

} // namespace model_tests
