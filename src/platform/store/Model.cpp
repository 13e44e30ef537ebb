/*
 * Turns the declarations collected by ModelBuilder into a checked, cross-linked
 * ManagedObjectModel, and keeps the process-wide table of value transformers. The declaring calls
 * only record what they are given; build() does the work in passes that rely on each other's
 * results: entities, parents and roots, families, properties, inverses, storage, slots and column
 * clashes. Descriptions refer to each other by raw pointers into containers held by the model, so
 * those containers must not move their elements as they grow. The first failed check ends build()
 * with an error and the unfinished model is dropped.
 */
#include "platform/store/Model.h"

#include "platform/foundation/PropertyList.h"
#include "platform/store/StoreError.h"
#include "platform/store/detail/Values.h"

#include <QtCore/QRegularExpression>
#include <map>
#include <mutex>
#include <set>

namespace store {

// There is no default case, so a compiler can warn when a new type lacks a name. The empty string
// is reached only by a value outside the enumeration.
QString attributeTypeName(AttributeType type) {
    switch (type) {
    case AttributeType::Integer16:
        return QStringLiteral("Integer16");
    case AttributeType::Integer32:
        return QStringLiteral("Integer32");
    case AttributeType::Integer64:
        return QStringLiteral("Integer64");
    case AttributeType::Double:
        return QStringLiteral("Double");
    case AttributeType::Float:
        return QStringLiteral("Float");
    case AttributeType::Boolean:
        return QStringLiteral("Boolean");
    case AttributeType::String:
        return QStringLiteral("String");
    case AttributeType::Date:
        return QStringLiteral("Date");
    case AttributeType::Binary:
        return QStringLiteral("Binary");
    case AttributeType::Transformable:
        return QStringLiteral("Transformable");
    }
    return {};
}

// Boolean counts as a number too, so build() gives Boolean attributes a scalar key as well.
bool isNumberType(AttributeType type) {
    switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Double:
    case AttributeType::Float:
    case AttributeType::Boolean:
        return true;
    default:
        return false;
    }
}

// The walk starts at the entity itself, so an entity is a kind of itself. Entities are compared by
// address, so equally named entities of two models do not match.
bool EntityDescription::isKindOfEntity(const EntityDescription& other) const {
    for (const EntityDescription* e = this; e; e = e->parent_) {
        if (e == &other)
            return true;
    }
    return false;
}

// Inherited properties are found too, since build() starts each child's table as a copy of its
// parent's. An unknown name gives null.
const PropertyDescription* EntityDescription::propertyNamed(QStringView name) const {
    // Looked up without copying the name: the key lives only for the look-up.
    const auto it = byName_.constFind(QString::fromRawData(name.constData(), name.size()));
    return it == byName_.cend() ? nullptr : *it;
}

// Names come in numbering order: inherited attributes first, then the entity's own as they were
// declared.
QStringList EntityDescription::attributeNames() const {
    QStringList names;
    for (const auto* p : properties_) {
        if (p->isAttribute())
            names << p->name();
    }
    return names;
}

QStringList EntityDescription::relationshipNames() const {
    QStringList names;
    for (const auto* p : properties_) {
        if (p->isRelationship())
            names << p->name();
    }
    return names;
}

const EntityDescription* ManagedObjectModel::entityNamed(QStringView name) const {
    // Looked up without copying the name: the key lives only for the look-up.
    const auto it = byName_.constFind(QString::fromRawData(name.constData(), name.size()));
    return it == byName_.cend() ? nullptr : *it;
}

std::vector<const EntityDescription*> ManagedObjectModel::rootEntities() const {
    std::vector<const EntityDescription*> roots;
    for (const auto* e : entities_) {
        if (!e->superentity())
            roots.push_back(e);
    }
    return roots;
}

// ---------------------------------------------------------------------------------------------
// Builder

ModelBuilder::Entity& ModelBuilder::Entity::attribute(const QString& propertyName, AttributeType type,
                                                      AttributeOptions options) {
    // Nothing is checked here; build() does that. The order of the attribute, toOne and toMany
    // calls matters, because it sets the properties' numbers.
    Property p;
    p.name = propertyName;
    p.isAttribute = true;
    p.type = type;
    p.attribute = std::move(options);
    properties.push_back(std::move(p));
    return *this;
}

// The destination is kept as a name, so it may be an entity that is declared later, or this one.
ModelBuilder::Entity& ModelBuilder::Entity::toOne(const QString& propertyName, const QString& destinationName,
                                                  RelationshipOptions options) {
    Property p;
    p.name = propertyName;
    p.isAttribute = false;
    p.toMany = false;
    p.destination = destinationName;
    p.relationship = std::move(options);
    properties.push_back(std::move(p));
    return *this;
}

ModelBuilder::Entity& ModelBuilder::Entity::toMany(const QString& propertyName,
                                                   const QString& destinationName,
                                                   RelationshipOptions options) {
    Property p;
    p.name = propertyName;
    p.isAttribute = false;
    p.toMany = true;
    p.destination = destinationName;
    p.relationship = std::move(options);
    properties.push_back(std::move(p));
    return *this;
}

// Each call adds one index, over one or more properties. The names are resolved at the end of
// build(), so an index may be declared before the properties it uses.
ModelBuilder::Entity& ModelBuilder::Entity::index(const QStringList& propertyNames) {
    indexes.push_back(propertyNames);
    return *this;
}

ModelBuilder::ModelBuilder(QString modelName, int versionNumber)
    : modelName_(std::move(modelName))
    , version_(versionNumber) {}

// Returns the new entry so that properties can be chained onto it. A caller that keeps the
// reference while declaring more entities relies on entities_ leaving its elements in place. An
// empty class name falls back to the entity's name.
ModelBuilder::Entity& ModelBuilder::entity(const QString& name, const QString& className,
                                           const QString& parent, bool abstract, ObjectFactory factory) {
    Entity& e = entities_.emplace_back();
    e.name = name;
    e.className = className.isEmpty() ? name : className;
    e.parent = parent;
    e.abstract = abstract;
    e.factory = std::move(factory);
    return e;
}

namespace {

// Every error made here has the same domain and code; only the text tells one model mistake from
// another.
fnd::Error modelError(const QString& text) {
    return fnd::Error::withDescription(QString::fromUtf16(fnd::kCocoaErrorDomain), kCoreDataError, text);
}

// Names start with a letter, so no entity name can equal a generated join table name, which starts
// with an underscore.
bool isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// A key of a column in a table, for clash detection: kind and type must agree when names repeat.
struct ColumnUse {
    bool isRelationship = false;
    AttributeType type = AttributeType::String;
    // The root of the destination's hierarchy, not the destination itself: two to-ones of one name
    // may share a column when they lead to different entities of one family. Null for attributes.
    const EntityDescription* destinationRoot = nullptr;
};

} // namespace

// The builder is left unchanged, so a second call makes a separate model from the same
// declarations.
fnd::Result<ManagedObjectModelPtr> ModelBuilder::build() const {
    auto model = std::make_shared<ManagedObjectModel>();
    model->name_ = modelName_;
    model->version_ = version_;
    if (version_ < 1)
        return modelError(QStringLiteral("Model %1: the version must be at least 1").arg(modelName_));

    // Entities.
    for (const Entity& spec : entities_) {
        if (!isIdentifier(spec.name))
            return modelError(QStringLiteral("Entity name \"%1\" is not an identifier").arg(spec.name));
        // byName_ fills as the loop runs, so it is the second of two equal names that fails.
        if (model->byName_.contains(spec.name))
            return modelError(QStringLiteral("Entity \"%1\" is declared twice").arg(spec.name));
        // The address of this element is kept in entities_ and byName_, and later as parent,
        // child, root and destination.
        EntityDescription& e = model->storage_.emplace_back();
        e.name_ = spec.name;
        e.className_ = spec.className;
        e.parentName_ = spec.parent;
        e.abstract_ = spec.abstract;
        e.factory_ = spec.factory;
        model->entities_.push_back(&e);
        model->byName_.insert(e.name_, &e);
    }
    // Parents, roots, declaration order of properties.
    for (EntityDescription& e : model->storage_) {
        if (e.parentName_.isEmpty())
            continue;
        // Every entity is registered by now, so a child may be declared before its parent. The
        // const_cast only undoes the const of the look-up; the entity itself is still being built.
        auto* parent = const_cast<EntityDescription*>(model->entityNamed(e.parentName_));
        if (!parent)
            return modelError(
                QStringLiteral("Entity \"%1\": unknown parent \"%2\"").arg(e.name_, e.parentName_));
        e.parent_ = parent;
        parent->children_.push_back(&e);
    }
    for (EntityDescription& e : model->storage_) {
        // With n entities a chain without a cycle has at most n - 1 steps, so a count above n
        // proves a loop. For two entities that name each other as parent, the third step makes
        // depth 3, which exceeds 2. This must come before the recursive passes below, which would
        // not end on a cycle.
        int depth = 0;
        const EntityDescription* root = &e;
        while (root->parent_) {
            root = root->parent_;
            if (++depth > static_cast<int>(model->storage_.size()))
                return modelError(QStringLiteral("Entity \"%1\": its parents form a cycle").arg(e.name_));
        }
        e.root_ = root;
    }
    // Families (self and descendants, depth first).
    std::function<void(const EntityDescription*, std::vector<const EntityDescription*>&)> collect =
        [&](const EntityDescription* entity, std::vector<const EntityDescription*>& out) {
            // An entity comes before its descendants. If A has the children B and C, and B has the
            // child D, the family of A is A, B, D, C.
            out.push_back(entity);
            for (const auto* child : entity->children_)
                collect(child, out);
        };
    for (EntityDescription& e : model->storage_)
        collect(&e, e.family_);

    // Properties, parents before children so that inherited numbering is known.
    std::set<const EntityDescription*> done;
    // Handles the parent first, whatever the order of declaration. The `done` set keeps an entity
    // that was already reached through a child from getting its properties twice.
    std::function<fnd::Status(EntityDescription&)> addProperties = [&](EntityDescription& e) -> fnd::Status {
        if (done.count(&e))
            return {};
        if (e.parent_) {
            auto status = addProperties(const_cast<EntityDescription&>(*e.parent_));
            if (!status)
                return status;
            // Only pointers are copied: a child shares its parent's descriptions, whose entity_
            // stays the declaring entity. own_ holds just the properties declared on the entity
            // itself, so later passes over own_ meet each property once.
            e.properties_ = e.parent_->properties_;
            e.byName_ = e.parent_->byName_;
        }
        // The search cannot fail: each description was made from one of these declarations, and
        // names are unique.
        const Entity* spec = nullptr;
        for (const Entity& s : entities_) {
            if (s.name == e.name_)
                spec = &s;
        }
        for (const auto& ps : spec->properties) {
            if (!isIdentifier(ps.name) || ps.name == u"self" || ps.name == u"SELF")
                return modelError(QStringLiteral("Entity \"%1\": \"%2\" is not a valid property name")
                                      .arg(e.name_, ps.name));
            // The table already holds the inherited names, so redeclaring a parent's property
            // fails here as well. Entities on separate branches may repeat a name; the column
            // check at the end deals with those.
            if (e.byName_.contains(ps.name))
                return modelError(
                    QStringLiteral("Entity \"%1\": property \"%2\" is declared twice").arg(e.name_, ps.name));
            PropertyDescription& p = e.own_.emplace_back();
            p.name_ = ps.name;
            p.entity_ = &e;
            // The number is the position in properties_, inherited ones included. With three
            // inherited properties, the first own one gets 3. It must be read before the push_back
            // below.
            p.index_ = static_cast<int>(e.properties_.size());
            p.isAttribute_ = ps.isAttribute;
            // A negative expected index turns the check off. Otherwise a shift in numbering stops
            // the build: if a parent grows from two properties to three, a child's first property
            // moves from 2 to 3, and an expected 2 no longer matches.
            const int expected = ps.isAttribute ? ps.attribute.expectedIndex : ps.relationship.expectedIndex;
            if (expected >= 0 && expected != p.index_)
                return modelError(
                    QStringLiteral(
                        "Entity \"%1\": property \"%2\" has number %3, the generated code expects %4")
                        .arg(e.name_, ps.name)
                        .arg(p.index_)
                        .arg(expected));
            if (ps.isAttribute) {
                p.type_ = ps.type;
                p.optional_ = ps.attribute.optional;
                p.transient_ = ps.attribute.transient;
                // The index flag is dropped for a transient attribute without an error, unlike the
                // sort key below, which is refused.
                p.indexed_ = ps.attribute.indexed && !ps.attribute.transient;
                if (ps.attribute.sortKey && (ps.type != AttributeType::String || ps.attribute.transient))
                    return modelError(
                        QStringLiteral(
                            "Entity \"%1\": only a stored String attribute keeps a sort key (\"%2\")")
                            .arg(e.name_, ps.name));
                p.sortKey_ = ps.attribute.sortKey;
                // An invalid QVariant means that no default was declared. Any other value is
                // converted to the attribute's type once, here, so a default that does not fit is
                // found while building rather than on insertion.
                if (ps.attribute.defaultValue.isValid()) {
                    auto value = detail::canonicalValue(ps.type, ps.attribute.defaultValue);
                    if (!value)
                        return modelError(QStringLiteral("Entity \"%1\": the default of \"%2\" is not a %3")
                                              .arg(e.name_, ps.name, attributeTypeName(ps.type)));
                    p.defaultValue_ = *value;
                }
                // The transformer's name is not looked up here, so it may be registered after the
                // model is built.
                if (ps.type == AttributeType::Transformable)
                    p.transformer_ = ps.attribute.transformer.isEmpty()
                                         ? QString::fromUtf16(kDefaultValueTransformerName)
                                         : ps.attribute.transformer;
                // For example, a number attribute "count" gets the scalar key "countValue".
                if (isNumberType(ps.type))
                    p.scalarKey_ = ps.name + QStringLiteral("Value");
                p.storage_ = PropertyDescription::Storage::None;
            } else {
                p.toMany_ = ps.toMany;
                p.optional_ = ps.relationship.optional;
                p.deleteRule_ = ps.relationship.deleteRule;
                // Only the destination entity can be resolved now. The inverse has to wait,
                // because the destination's properties may not have been added yet.
                p.destination_ = model->entityNamed(ps.destination);
                if (!p.destination_)
                    return modelError(
                        QStringLiteral("Entity \"%1\": relationship \"%2\" has an unknown destination \"%3\"")
                            .arg(e.name_, ps.name, ps.destination));
            }
            e.properties_.push_back(&p);
            e.byName_.insert(p.name_, &p);
        }
        // Only the entity's own indexes are kept; a parent's indexes are not copied to its
        // children.
        for (const auto& idx : spec->indexes)
            e.indexes_.push_back(idx);
        done.insert(&e);
        return {};
    };
    for (EntityDescription& e : model->storage_) {
        auto status = addProperties(e);
        if (!status)
            return status.error();
    }

    // Inverses and storage.
    for (EntityDescription& e : model->storage_) {
        for (PropertyDescription& p : e.own_) {
            if (p.isAttribute_)
                continue;
            // The description does not carry the declared inverse name, so it is read again from
            // the declaration with the same entity and property name.
            const QString inverseName = [&] {
                for (const Entity& s : entities_) {
                    if (s.name != e.name_)
                        continue;
                    for (const auto& ps : s.properties) {
                        if (ps.name == p.name_)
                            return ps.relationship.inverse;
                    }
                }
                return QString();
            }();
            if (!inverseName.isEmpty()) {
                // The look-up covers inherited properties, so the inverse may be declared on a
                // parent of the destination.
                const auto* inv = p.destination_->propertyNamed(inverseName);
                if (!inv || inv->isAttribute())
                    return modelError(
                        QStringLiteral(
                            "Relationship %1.%2: the inverse \"%3\" is not a relationship of \"%4\"")
                            .arg(e.name_, p.name_, inverseName, p.destination_->name()));
                p.inverse_ = inv;
            }
        }
    }
    for (EntityDescription& e : model->storage_) {
        for (PropertyDescription& p : e.own_) {
            if (p.isAttribute_)
                continue;
            // This is a separate loop because the check below reads the other side's inverse_,
            // which is complete only after the loop above has gone through every entity.
            const auto* inv = p.inverse_;
            if (inv) {
                // The inverse must point back at this relationship, between the same entities.
                if (inv->inverse_ != &p)
                    return modelError(
                        QStringLiteral("Relationship %1.%2: its inverse %3.%4 does not name it as inverse")
                            .arg(e.name_, p.name_, inv->entity_->name(), inv->name_));
                // The inverse may lead to this entity, to one of its ancestors or to one of its
                // descendants; only an unrelated entity is refused.
                if (!e.isKindOfEntity(*inv->destination_) && !inv->destination_->isKindOfEntity(e))
                    return modelError(
                        QStringLiteral("Relationship %1.%2: its inverse leads to another entity")
                            .arg(e.name_, p.name_));
            }
            // Comparing these names lets both sides of a pair pick the same owner, whatever the
            // order of declaration.
            const auto key = [](const PropertyDescription* r) -> QString {
                return r->entity_->name() + QLatin1Char('.') + r->name_;
            };
            if (!p.toMany_) {
                // Just one side of a one-to-one pair keeps the column, the one with the smaller
                // key. For Person.passport and Passport.person, "Passport.person" sorts first, so
                // it gets Column and Person.passport gets InverseColumn. A to-one without an
                // inverse, or with a to-many inverse, keeps its own column.
                if (inv && !inv->toMany_ && key(inv) < key(&p))
                    p.storage_ = PropertyDescription::Storage::InverseColumn;
                else
                    p.storage_ = PropertyDescription::Storage::Column;
            } else if (inv && !inv->toMany_) {
                // In a one-to-many pair the to-one side holds the column, so this side stores
                // nothing of its own.
                p.storage_ = PropertyDescription::Storage::InverseColumn;
            } else {
                p.storage_ = PropertyDescription::Storage::JoinTable;
                // Both sides must arrive at one table. For Post.tags and Tag.posts the owner is
                // Post.tags on both, so both use _join_Post_tags; joinSourceFirst_ is true for
                // Post.tags and false for Tag.posts, which tells the two directions apart. A
                // to-many without an inverse owns its table.
                const PropertyDescription* owner = (inv && key(inv) < key(&p)) ? inv : &p;
                p.joinTable_ = QStringLiteral("_join_%1_%2").arg(owner->entity_->name(), owner->name_);
                p.joinSourceFirst_ = owner == &p;
            }
        }
    }

    for (const EntityDescription& e : model->storage_) {
        for (const auto& idx : e.indexes_) {
            if (idx.isEmpty())
                return modelError(QStringLiteral("Entity \"%1\": an empty index").arg(e.name_));
            for (const auto& n : idx) {
                // Inherited properties may be indexed as well. The check follows the storage pass
                // because that is where it is decided which to-ones keep a column.
                const auto* p = e.propertyNamed(n);
                if (!p || !p->hasColumn())
                    return modelError(
                        QStringLiteral(
                            "Entity \"%1\": index on \"%2\", which is not a stored attribute or to-one")
                            .arg(e.name_, n));
            }
        }
    }

    // Slots, parents before children so that inherited slots keep their places.
    std::set<const EntityDescription*> slotted;
    // Attributes, to-ones with a column and all other relationships are counted separately, and a
    // child goes on from its parent's counts. If a parent has two attributes and one such to-one,
    // the child's first own attribute gets slot 2 and its first own to-one slot 1. Entities on
    // separate branches reuse the same numbers.
    std::function<void(EntityDescription&)> assignSlots = [&](EntityDescription& e) {
        if (slotted.count(&e))
            return;
        if (e.parent_) {
            auto& parent = const_cast<EntityDescription&>(*e.parent_);
            assignSlots(parent);
            e.attributeSlots_ = parent.attributeSlots_;
            e.toOneSlots_ = parent.toOneSlots_;
            e.setSlots_ = parent.setSlots_;
        }
        // When the loop ends, the three counters are the entity's totals, inherited slots
        // included. A to-one whose column is on the inverse's side takes a set slot, like the
        // to-manys.
        for (PropertyDescription& p : e.own_) {
            if (p.isAttribute_)
                p.slot_ = e.attributeSlots_++;
            else if (p.storage_ == PropertyDescription::Storage::Column)
                p.slot_ = e.toOneSlots_++;
            else
                p.slot_ = e.setSlots_++;
        }
        slotted.insert(&e);
    };
    for (EntityDescription& e : model->storage_)
        assignSlots(e);
    // What an object's insertion sets up (its attributes' defaults and its relationship sets) and
    // what a save checks it holds.
    for (EntityDescription& e : model->storage_) {
        // Goes over properties_ and not own_, so each entity's lists also cover what it inherits.
        for (const PropertyDescription* p : e.properties_) {
            if (p->isAttribute_ && p->defaultValue_.isValid())
                e.defaulted_.push_back(p);
            else if (!p->isAttribute_ && p->storage_ != PropertyDescription::Storage::Column)
                e.setKept_.push_back(p);
            // A to-one that is not optional is required even when its column is on the inverse's
            // side. To-manys and transient attributes are left out.
            if (!p->isOptional() && !(p->isAttribute_ && p->isTransient()) && !p->isToMany())
                e.required_.push_back(p);
        }
    }

    // Columns of each table: names may repeat within a table only with the same meaning.
    for (const EntityDescription* root : model->rootEntities()) {
        // One map for each root, since a whole family shares the root's table.
        std::map<QString, ColumnUse> columns;
        for (const EntityDescription* e : root->family_) {
            for (const PropertyDescription& p : static_cast<const EntityDescription*>(e)->own_) {
                if (!p.hasColumn())
                    continue;
                ColumnUse use{p.isRelationship(), p.type_,
                              p.isRelationship() ? p.destination_->root_ : nullptr};
                // emplace keeps an existing entry, so each later use of a name is compared with
                // the first one in family order.
                auto [it, inserted] = columns.emplace(p.name_, use);
                // Only entities on separate branches can get here, as an inherited name was
                // refused earlier. Two siblings may both have a String "title" and share the
                // column; a String in one and an Integer32 in the other is an error.
                if (!inserted &&
                    (it->second.isRelationship != use.isRelationship || it->second.type != use.type ||
                     it->second.destinationRoot != use.destinationRoot))
                    return modelError(
                        QStringLiteral("Table \"%1\": column \"%2\" is declared with two meanings")
                            .arg(root->name(), p.name_));
            }
        }
    }
    return ManagedObjectModelPtr(std::move(model));
}

// ---------------------------------------------------------------------------------------------
// Value transformers

namespace {

// The mutex guards the table and must be held for every access to it. The constructor needs no
// lock, because nobody else can reach the registry before it is complete.
struct TransformerRegistry {
    std::mutex mutex;
    QHash<QString, ValueTransformer> transformers;

    TransformerRegistry() {
        ValueTransformer plist;
        // A value that cannot be written as a property list gives nullopt, so the caller can tell
        // failure from empty data.
        plist.transform = [](const QVariant& value) -> std::optional<QByteArray> {
            auto data = fnd::PropertyList::dataFromPropertyList(value);
            if (!data)
                return std::nullopt;
            return *data;
        };
        // There is no separate failure result in this direction: data that cannot be read comes
        // back as an invalid QVariant.
        plist.reverse = [](const QByteArray& data) -> QVariant {
            auto value = fnd::PropertyList::readFromData(data);
            return value ? *value : QVariant();
        };
        transformers.insert(QString::fromUtf16(kDefaultValueTransformerName), plist);
    }
};

// A local static is created on first use, and the language makes that safe between threads.
// Registration therefore also works from the static initialisers of other source files.
TransformerRegistry& transformerRegistry() {
    static TransformerRegistry registry;
    return registry;
}

} // namespace

// A name that is already present is replaced, the default transformer's included.
void registerValueTransformer(const QString& name, ValueTransformer transformer) {
    auto& registry = transformerRegistry();
    std::lock_guard lock(registry.mutex);
    registry.transformers.insert(name, std::move(transformer));
}

// Returns a copy, so the caller runs the transformer after the lock is released, and a later
// registration under the same name does not alter the one it holds.
std::optional<ValueTransformer> valueTransformerNamed(const QString& name) {
    auto& registry = transformerRegistry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.transformers.constFind(name);
    if (it == registry.transformers.cend())
        return std::nullopt;
    return *it;
}

} // namespace store
