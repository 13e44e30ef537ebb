// Stored sort keys: a text that keeps its collation key is sorted by SQL in ICU's order (checked with
// PyICU) in two languages and after a change of language, its keys are ICU's keys, the sort reads
// an index in order; a store made before the keys gets them on open with every row kept, and a
// failed migration leaves the older file as it was.
#include "LogCapture.h"
#include "StoreTestSupport.h"
#include "platform/foundation/Collation.h"
#include "platform/store/PredicateFormat.h"
#include "platform/store/StoreError.h"

#include <unicode/locid.h>

namespace sortkey_tests {

using namespace store;
using namespace Qt::StringLiterals;
using storetest::StoreTest;

namespace {

// Accents, case, Swedish letters, CJK, an empty name, names only of digits or of punctuation, nil.
const QStringList kNames = {u"Zoë"_s,    u"zoe"_s,    u"Åsa"_s,     u"Ärla"_s,   u"Anders"_s, u"Öberg"_s,
                            u"Olsson"_s, u"émile"_s,  u"Emil"_s,    u"ÉMILE"_s,  u"李小龙"_s, u"王芳"_s,
                            u"山田"_s,   u"さくら"_s, u""_s,        u"12345"_s,  u"007"_s,    u"#!?"_s,
                            u"--"_s,     u"Ünal"_s,   u"Uwe"_s,     u"ß"_s,      u"ss"_s,     u"Çelik"_s,
                            u"Cem"_s,    QString(),   u"Item 10"_s, u"item 9"_s, u"Vik"_s,    u"Wik"_s};

QString shown(const QString& name) {
    return name.isNull() ? u"<nil>"_s : name;
}

// ICU's order of the names in `locale` (PyICU), as sortedNames shows them.
QStringList icuOrder(const QStringList& names, const QString& locale) {
    QStringList order;
    for (const qsizetype place : testsupport::icuStandardOrder(names, locale))
        order << shown(names[place]);
    EXPECT_EQ(order.size(), names.size());
    return order;
}

// Whether every stored key is PyICU's key of the row's name in `locale` (NULL for nil); the rows
// that differ.
QString keysDifferingFromIcu(const QString& path, const QString& locale) {
    const auto out = testsupport::runPython(uR"(import icu, sqlite3, sys
c = icu.Collator.createInstance(icu.Locale(sys.argv[2]))
c.setStrength(icu.Collator.TERTIARY)
c.setAttribute(icu.UCollAttribute.NUMERIC_COLLATION, icu.UCollAttributeValue.ON)
db = sqlite3.connect('file:%s?mode=ro' % sys.argv[1], uri=True)
for (name, key) in db.execute('SELECT name, _sortkey_name FROM Card'):
    want = None if name is None else c.getSortKey(name).rstrip(b'\0')
    if key != want:
        print(repr(name), end=' ')
)"_s,
                                            {path, locale});
    return out ? QString::fromUtf8(*out) : u"python failed"_s;
}

void setLocale(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(locale), status);
}

// Boxes of cards: version 1 lays the store out as before sort keys, version 2 keeps the card's
// name's key and indexes it with the box.
ManagedObjectModelPtr cardsModel(int version) {
    ModelBuilder builder(u"Cards"_s, version);
    auto& card = builder.entity(u"Card"_s)
                     .attribute(u"name"_s, AttributeType::String, {.sortKey = version >= 2})
                     .attribute(u"note"_s, AttributeType::String)
                     .toOne(u"box"_s, u"Box"_s, {.inverse = u"cards"_s});
    if (version >= 2)
        card.index({u"box"_s, u"name"_s});
    builder.entity(u"Box"_s)
        .attribute(u"label"_s, AttributeType::String)
        .toMany(u"cards"_s, u"Card"_s, {.inverse = u"box"_s});
    auto model = builder.build();
    EXPECT_TRUE(model.ok()) << (model.ok() ? std::string() : model.error().description().toStdString());
    return model.ok() ? *model : nullptr;
}

ManagedObjectContextPtr contextOn(const PersistentStoreCoordinatorPtr& coordinator) {
    auto context = ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}

// A box "cards" holding a card per name (the note says which), saved.
void fillCards(const PersistentStoreCoordinatorPtr& coordinator, const QStringList& names) {
    auto context = contextOn(coordinator);
    auto box = context->insertNewObject(u"Box"_s);
    box->setValueForKey(u"label", u"cards"_s);
    for (qsizetype i = 0; i < names.size(); ++i) {
        auto card = context->insertNewObject(u"Card"_s);
        card->setValueForKey(u"name", names[i].isNull() ? QVariant() : QVariant(names[i]));
        card->setValueForKey(u"note", u"card %1"_s.arg(i));
        card->setObjectForKey(u"box", box);
    }
    ASSERT_TRUE(context->save().ok());
}

// The box's cards by name (localized standard order), read whole or in batches as the lists do.
QStringList sortedNames(const PersistentStoreCoordinatorPtr& coordinator, qint64 batchSize) {
    auto context = contextOn(coordinator);
    auto boxes = context->executeFetchRequest(FetchRequest::withEntityName(u"Box"_s));
    EXPECT_TRUE(boxes.ok() && boxes->size() == 1u);
    if (!boxes.ok() || boxes->empty())
        return {};
    auto request = FetchRequest::withEntityName(u"Card"_s);
    request.predicate = *predicateWithFormat(u"box == %@"_s, {objectValue(boxes->front())});
    request.sortDescriptors = {{u"name"_s, true, SortComparator::LocalizedStandardCompare}};
    request.fetchBatchSize = batchSize;
    auto cards = context->executeFetchRequest(request);
    EXPECT_TRUE(cards.ok());
    QStringList names;
    for (const auto& card : cards.valueOr(std::vector<ManagedObjectPtr>())) {
        const QVariant name = card->valueForKey(u"name");
        names << (name.isValid() ? name.toString() : u"<nil>"_s);
    }
    return names;
}

QString firstValue(const QString& path, const QString& sql) {
    const auto rows = storetest::queryFile(path, sql);
    return rows && !rows->empty() && !rows->front().isEmpty() ? rows->front().front() : u"<none>"_s;
}

} // namespace

TEST_F(StoreTest, SortKeyedTextsFollowIcuInTwoLanguagesAndAfterAChange) {
    // The process's language back as it was however the case ends.
    struct RestoreLocale {
        ~RestoreLocale() { setLocale("en_US"); }
    } restoreLocale;
    const QString path = storetest::storePath(u"cards.sqlite"_s);
    {
        auto coordinator = storetest::openStore(path, {}, cardsModel(2));
        fillCards(coordinator, kNames);
        EXPECT_EQ(keysDifferingFromIcu(path, u"en_US"_s), QString());
        EXPECT_EQ(firstValue(path, u"SELECT value FROM _store_metadata WHERE key = 'sortKeyVersion'"_s),
                  fnd::localizedStandardSortKeyVersion());
        // The sort reads the index that holds the box and the keys in order: SQLite sorts nothing.
        const auto planRows = storetest::queryFile(
            path,
            u"EXPLAIN QUERY PLAN SELECT _pk FROM Card t0 WHERE t0.box = 1 ORDER BY t0._sortkey_name ASC, "
            u"t0._pk ASC"_s);
        ASSERT_TRUE(planRows && !planRows->empty());
        QString planText;
        for (const auto& row : *planRows)
            planText += row.last() + u'\n';
        EXPECT_TRUE(planText.contains(u"INDEX Card_box_name (box=?)"_s)) << planText.toStdString();
        EXPECT_FALSE(planText.contains(u"TEMP B-TREE"_s)) << planText.toStdString();
        for (const qint64 batch : {0, 5})
            EXPECT_EQ(sortedNames(coordinator, batch), icuOrder(kNames, u"en_US"_s)) << "batch " << batch;
    }

    // Opened in another language: every key is made again, in the same opening.
    setLocale("sv_SE");
    const QStringList swedish = icuOrder(kNames, u"sv_SE"_s);
    ASSERT_NE(swedish, icuOrder(kNames, u"en_US"_s)); // Å, Ä and Ö after Z
    auto coordinator = storetest::openStore(path, {}, cardsModel(2));
    EXPECT_EQ(keysDifferingFromIcu(path, u"sv_SE"_s), QString());
    EXPECT_TRUE(firstValue(path, u"SELECT value FROM _store_metadata WHERE key = 'sortKeyVersion'"_s)
                    .startsWith(u"sv"_s));
    for (const qint64 batch : {0, 5})
        EXPECT_EQ(sortedNames(coordinator, batch), swedish) << "batch " << batch;

    // The language changed while the store is open: the keys are stale, so the texts are compared
    // in the new language; a save then marks the store to make its keys again at the next opening.
    setLocale("de_DE");
    const QStringList german = icuOrder(kNames, u"de_DE"_s);
    ASSERT_NE(german, swedish);
    for (const qint64 batch : {0, 5})
        EXPECT_EQ(sortedNames(coordinator, batch), german) << "batch " << batch;
    {
        auto context = contextOn(coordinator);
        auto card = context->insertNewObject(u"Card"_s);
        card->setValueForKey(u"name", u"Nachzügler"_s);
        ASSERT_TRUE(context->save().ok());
    }
    EXPECT_EQ(firstValue(path, u"SELECT count(*) FROM _store_metadata WHERE key = 'sortKeyVersion'"_s),
              u"0"_s);
    // A name of the box renamed under German, then back in the language of the opening: the stored
    // keys are of two collations now, so the texts are still compared until the next opening.
    {
        auto context = contextOn(coordinator);
        auto request = FetchRequest::withEntityName(u"Card"_s);
        request.predicate = *predicateWithFormat(u"name == %@"_s, {QVariant(u"Öberg"_s)});
        auto cards = context->executeFetchRequest(request);
        ASSERT_TRUE(cards.ok() && cards->size() == 1u);
        cards->front()->setValueForKey(u"name", u"Ångström"_s);
        ASSERT_TRUE(context->save().ok());
    }
    QStringList renamed = kNames;
    renamed[renamed.indexOf(u"Öberg"_s)] = u"Ångström"_s;
    setLocale("sv_SE");
    for (const qint64 batch : {0, 5})
        EXPECT_EQ(sortedNames(coordinator, batch), icuOrder(renamed, u"sv_SE"_s)) << "batch " << batch;
    setLocale("de_DE");
    coordinator = storetest::openStore(path, {}, cardsModel(2));
    EXPECT_EQ(keysDifferingFromIcu(path, u"de_DE"_s), QString());
    EXPECT_EQ(sortedNames(coordinator, 5), icuOrder(renamed, u"de_DE"_s));
}

// A store laid out before the sort keys: opened by the model that keeps them, it gets the column,
// the index and every row's key in one step, and every stored value stays as it was.
TEST_F(StoreTest, AStoreMadeBeforeTheSortKeysGetsThemOnOpenAndKeepsItsRows) {
    const QString path = storetest::storePath(u"cards-v1.sqlite"_s);
    fillCards(storetest::openStore(path, {}, cardsModel(1)), kNames);
    const QString rowsSql = u"SELECT _pk, _entity, name, note, box FROM Card ORDER BY _pk"_s;
    const auto before = storetest::queryFile(path, rowsSql);
    ASSERT_TRUE(before && before->size() == size_t(kNames.size()));
    EXPECT_EQ(
        firstValue(path, u"SELECT count(*) FROM pragma_table_info('Card') WHERE name = '_sortkey_name'"_s),
        u"0"_s);

    auto coordinator = storetest::openStore(path, {}, cardsModel(2));
    EXPECT_EQ(firstValue(path, u"PRAGMA user_version"_s), u"2"_s);
    EXPECT_EQ(storetest::queryFile(path, rowsSql), before);
    EXPECT_EQ(firstValue(path, u"SELECT sql FROM sqlite_master WHERE name = 'Card_box_name'"_s),
              u"CREATE INDEX \"Card_box_name\" ON \"Card\" (\"box\", \"_sortkey_name\")"_s);
    EXPECT_EQ(keysDifferingFromIcu(path, u"en_US"_s), QString());
    EXPECT_EQ(sortedNames(coordinator, 5), icuOrder(kNames, u"en_US"_s));
    // Opened again: nothing left to migrate.
    StoreOptions strict;
    strict.migrateAutomatically = false;
    EXPECT_TRUE(PersistentStoreCoordinator::create(cardsModel(2))->addPersistentStore(path, strict).ok());
}

// The keys cannot be written (here a trigger another program left refuses every update): the open
// fails with a migration error and the file is the older store as it was, which still opens.
TEST_F(StoreTest, AFailedSortKeyMigrationLeavesTheOlderFileAsItWas) {
    const QString path = storetest::storePath(u"cards-refusing.sqlite"_s);
    fillCards(storetest::openStore(path, {}, cardsModel(1)), kNames);
    ASSERT_TRUE(testsupport::runPython(uR"(import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TRIGGER refuse BEFORE UPDATE ON Card BEGIN SELECT RAISE(ABORT, 'refused'); END")
db.commit()
)"_s,
                                       {path}));
    const QString schemaSql = u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s;
    const QString rowsSql = u"SELECT * FROM Card ORDER BY _pk"_s;
    const auto schema = storetest::queryFile(path, schemaSql);
    const auto rows = storetest::queryFile(path, rowsSql);
    ASSERT_TRUE(schema && rows);

    const auto status = PersistentStoreCoordinator::create(cardsModel(2))->addPersistentStore(path, {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code(), kMigrationError);
    EXPECT_TRUE(status.error().description().contains(u"sort keys"_s))
        << status.error().description().toStdString();
    EXPECT_EQ(storetest::queryFile(path, schemaSql), schema);
    EXPECT_EQ(storetest::queryFile(path, rowsSql), rows);
    EXPECT_EQ(firstValue(path, u"PRAGMA user_version"_s), u"1"_s);
    StoreOptions strict;
    strict.migrateAutomatically = false;
    auto older = PersistentStoreCoordinator::create(cardsModel(1));
    ASSERT_TRUE(older->addPersistentStore(path, strict).ok());
    EXPECT_EQ(contextOn(older)->executeFetchRequest(FetchRequest::withEntityName(u"Card"_s))->size(),
              size_t(kNames.size()));
}

} // namespace sortkey_tests
