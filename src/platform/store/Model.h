// The description of a store's data: entities, their attributes and relationships.
//
// A model is built once (normally by the code generated from a `.model` file, see docs/STORE.md)
// with ModelBuilder and is immutable afterwards; it is shared by every coordinator and context that
// uses it and may be read from any thread.
//
// - Properties of an entity are numbered: the parent entity's properties first (in its order), then
//   the entity's own in declaration order. A sub-entity's object therefore keeps its parent's
//   property numbers, which generated accessors use directly.
// - Sub-entities share their root entity's table; each row records its entity.
// - Relationships name their inverse; the store keeps both sides in step.
#pragma once

#include "platform/foundation/Error.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace store {

class EntityDescription;
class ManagedObject;
class ObjectInit;

enum class AttributeType {
    Integer16,
    Integer32,
    Integer64,
    Double,
    Float,
    Boolean,
    String,
    Date,          // fnd::Date, kept as milliseconds since 1970
    Binary,        // QByteArray
    Transformable, // any QVariant, kept as bytes made by a ValueTransformer
};

// What deleting an object does to the objects at the other end of one of its relationships.
enum class DeleteRule {
    NoAction, // nothing: the other side keeps pointing at the deleted object
    Nullify,  // the deleted object is taken out of the other side's relationship
    Cascade,  // the objects at the other end are deleted too
    Deny,     // the save fails while the relationship still holds objects that are not deleted too
};

QString attributeTypeName(AttributeType type);
bool isNumberType(AttributeType type); // integers, floating point and booleans

class PropertyDescription {
public:
    // How a relationship is kept in the tables (store-internal; exposed for the SQL layer and tests).
    enum class Storage {
        None,          // attributes; transient attributes are kept in memory only
        Column,        // to-one: a column of the source table holding the destination's key
        InverseColumn, // to-one or to-many: the inverse to-one's column in the destination's table
        JoinTable,     // to-many with a to-many inverse (or with no inverse): a table of key pairs
    };

    const QString& name() const { return name_; }
    int index() const { return index_; }
    const EntityDescription& entity() const { return *entity_; } // the declaring entity
    bool isAttribute() const { return isAttribute_; }
    bool isRelationship() const { return !isAttribute_; }
    bool isOptional() const { return optional_; }

    AttributeType attributeType() const { return type_; }
    bool isTransient() const { return transient_; }
    bool isIndexed() const { return indexed_; }
    // A text attribute whose table keeps, beside its column, the collation key of its value for
    // localized standard sorts (docs/STORE.md, "Stored sort keys").
    bool hasSortKey() const { return sortKey_; }
    const QVariant& defaultValue() const { return defaultValue_; } // canonical; invalid = nil
    const QString& valueTransformerName() const { return transformer_; }
    // The key of the scalar accessor ("countValue" for "count") of a number attribute, else empty.
    const QString& scalarKey() const { return scalarKey_; }

    const EntityDescription* destinationEntity() const { return destination_; }
    const PropertyDescription* inverseRelationship() const { return inverse_; }
    bool isToMany() const { return toMany_; }
    bool isToOne() const { return !isAttribute_ && !toMany_; }
    DeleteRule deleteRule() const { return deleteRule_; }

    Storage storage() const { return storage_; }
    // The join table of a JoinTable relationship and whether this side's key is its first column.
    const QString& joinTable() const { return joinTable_; }
    bool joinSourceIsFirst() const { return joinSourceFirst_; }
    // Whether the value lives in a column of the entity's table (stored attributes, Column to-ones).
    bool hasColumn() const { return storage_ == Storage::Column || (isAttribute_ && !transient_); }
    // Store-internal: the property's place among the object's attribute values (attributes), its
    // to-one keys (Column to-ones) or its relationship sets (all other relationships).
    int slot() const { return slot_; }

private:
    friend class ModelBuilder;
    QString name_;
    int index_ = -1;
    int slot_ = -1;
    const EntityDescription* entity_ = nullptr;
    bool isAttribute_ = true;
    bool optional_ = true;
    AttributeType type_ = AttributeType::String;
    bool transient_ = false;
    bool indexed_ = false;
    bool sortKey_ = false;
    QVariant defaultValue_;
    QString transformer_;
    QString scalarKey_;
    const EntityDescription* destination_ = nullptr;
    const PropertyDescription* inverse_ = nullptr;
    bool toMany_ = false;
    DeleteRule deleteRule_ = DeleteRule::Nullify;
    Storage storage_ = Storage::None;
    QString joinTable_;
    bool joinSourceFirst_ = true;
};

// Makes the object of an entity's class; generated code passes one per entity with a class of its own.
using ObjectFactory = std::function<std::shared_ptr<ManagedObject>(const ObjectInit&)>;

class EntityDescription {
public:
    const QString& name() const { return name_; }
    // The class that represents the entity's objects (the entity's name unless the model names one).
    const QString& managedObjectClassName() const { return className_; }
    bool isAbstract() const { return abstract_; }
    const EntityDescription* superentity() const { return parent_; }
    const std::vector<const EntityDescription*>& subentities() const { return children_; }
    const EntityDescription& rootEntity() const { return *root_; }
    // Whether this entity is `other` or one of its sub-entities (at any depth).
    bool isKindOfEntity(const EntityDescription& other) const;
    // This entity and all its sub-entities, this one first.
    const std::vector<const EntityDescription*>& selfAndDescendants() const { return family_; }

    // Every property, inherited ones first, by index.
    const std::vector<const PropertyDescription*>& properties() const { return properties_; }
    const PropertyDescription* propertyNamed(QStringView name) const;
    QStringList attributeNames() const;
    QStringList relationshipNames() const;
    // Compound indexes declared on the entity, as lists of property names.
    const std::vector<QStringList>& compoundIndexes() const { return indexes_; }

    // The table holding the entity's rows: the root entity's name.
    const QString& tableName() const { return root_->name_; }

    const ObjectFactory& factory() const { return factory_; }

    // Store-internal: how many attribute values, to-one keys and relationship sets an object has.
    int attributeSlotCount() const { return attributeSlots_; }
    int toOneSlotCount() const { return toOneSlots_; }
    int setSlotCount() const { return setSlots_; }
    // Store-internal: the attributes with a default value, and the relationships kept as sets.
    const std::vector<const PropertyDescription*>& defaultedAttributes() const { return defaulted_; }
    const std::vector<const PropertyDescription*>& setKeptRelationships() const { return setKept_; }
    // Store-internal: the properties a saved object must hold (required, stored, to-one).
    const std::vector<const PropertyDescription*>& requiredProperties() const { return required_; }

private:
    friend class ModelBuilder;
    int attributeSlots_ = 0;
    int toOneSlots_ = 0;
    int setSlots_ = 0;
    QString name_;
    QString className_;
    QString parentName_;
    bool abstract_ = false;
    const EntityDescription* parent_ = nullptr;
    const EntityDescription* root_ = nullptr;
    std::vector<const EntityDescription*> children_;
    std::vector<const EntityDescription*> family_;
    std::vector<const PropertyDescription*> properties_;
    std::vector<const PropertyDescription*> defaulted_;
    std::vector<const PropertyDescription*> setKept_;
    std::vector<const PropertyDescription*> required_;
    std::deque<PropertyDescription> own_;
    QHash<QString, const PropertyDescription*> byName_;
    std::vector<QStringList> indexes_;
    ObjectFactory factory_;
};

class ManagedObjectModel {
public:
    const QString& name() const { return name_; }
    // The model's version; a store written by a higher version is refused.
    int versionNumber() const { return version_; }
    const EntityDescription* entityNamed(QStringView name) const;
    // In declaration order.
    const std::vector<const EntityDescription*>& entities() const { return entities_; }
    // Root entities (one table each), in declaration order.
    std::vector<const EntityDescription*> rootEntities() const;

private:
    friend class ModelBuilder;
    QString name_;
    int version_ = 1;
    std::deque<EntityDescription> storage_;
    std::vector<const EntityDescription*> entities_;
    QHash<QString, const EntityDescription*> byName_;
};

using ManagedObjectModelPtr = std::shared_ptr<const ManagedObjectModel>;

struct AttributeOptions {
    bool optional = true;
    bool transient = false;
    bool indexed = false;
    bool sortKey = false;   // String only: keep the value's collation key (hasSortKey)
    QVariant defaultValue;  // converted to the attribute's type; invalid = none
    QString transformer;    // Transformable only; empty = kDefaultValueTransformerName
    int expectedIndex = -1; // generated code checks its property numbers with this
};

struct RelationshipOptions {
    QString inverse; // empty = no inverse
    DeleteRule deleteRule = DeleteRule::Nullify;
    bool optional = true; // to-one only: a required to-one must be set when saving
    int expectedIndex = -1;
};

// Builds and checks a model. Errors (unknown destination or parent, inverses that do not point back,
// duplicate names, clashing columns in one table, indexes on unknown attributes, property numbers
// that differ from the generated code's) are reported by build().
class ModelBuilder {
public:
    class Entity {
    public:
        Entity& attribute(const QString& name, AttributeType type, AttributeOptions options = {});
        Entity& toOne(const QString& name, const QString& destination, RelationshipOptions options = {});
        Entity& toMany(const QString& name, const QString& destination, RelationshipOptions options = {});
        Entity& index(const QStringList& propertyNames);

    private:
        friend class ModelBuilder;
        struct Property {
            QString name;
            bool isAttribute = true;
            AttributeType type = AttributeType::String;
            AttributeOptions attribute;
            bool toMany = false;
            QString destination;
            RelationshipOptions relationship;
        };
        QString name;
        QString className;
        QString parent;
        bool abstract = false;
        ObjectFactory factory;
        std::vector<Property> properties;
        std::vector<QStringList> indexes;
    };

    ModelBuilder(QString modelName, int versionNumber);

    // Declares an entity. `parent` makes it a sub-entity; `factory` makes its objects (plain
    // ManagedObject when empty).
    Entity& entity(const QString& name, const QString& className = {}, const QString& parent = {},
                   bool abstract = false, ObjectFactory factory = {});

    fnd::Result<ManagedObjectModelPtr> build() const;

private:
    QString modelName_;
    int version_;
    std::deque<Entity> entities_;
};

// Turns the values of a Transformable attribute into bytes and back. Both directions must accept
// their own output; reverse() gives an invalid QVariant for bytes it cannot read.
struct ValueTransformer {
    std::function<std::optional<QByteArray>(const QVariant&)> transform;
    std::function<QVariant(const QByteArray&)> reverse;
};

// The transformer used when an attribute names none: the XML property-list form of the value
// (QString, numbers, bool, fnd::Date to the second, QByteArray, lists and string-keyed maps).
inline constexpr auto kDefaultValueTransformerName = u"PropertyList";

// Registers a transformer under a name (replacing any before it); thread-safe.
void registerValueTransformer(const QString& name, ValueTransformer transformer);
// The transformer of that name, if registered.
std::optional<ValueTransformer> valueTransformerNamed(const QString& name);

} // namespace store
