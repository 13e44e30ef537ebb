/*
 * Converts between Qt values and a binary property list laid out as a keyed archive: a flat
 * "$objects" array whose entries refer to each other by index, and a "$top" dictionary that names
 * the roots. archive() passes its roots through one Writer, which appends values recursively and
 * returns their indices; unarchive() checks the outer structure, then a Reader follows the
 * references from one requested root. Index 0 means null on both sides and becomes an invalid
 * QVariant. Both directions stop beyond kMaxDepth, and the first error ends the whole conversion
 * without a partial result.
 */
#include "telemetry/notes/KeyedArchive.h"

#include <QtCore/QHash>
#include <plist/plist.h>

using namespace Qt::StringLiterals;

// Scans in stored order, so the first of two fields with the same name wins. A missing field and a
// field archived as null both give an invalid QVariant.
QVariant KeyedObject::value(const QString& key) const {
    for (const auto& [name, value] : fields)
        if (name == key)
            return value;
    return {};
}

namespace {

// The mutable and immutable names decode to the same Qt value, and Writer emits the immutable
// name. These four sets are consulted before the caller's allowed classes, so callers need not
// list them.
const QSet<QString> kPlatformArrayClasses = {u"NSArray"_s, u"NSMutableArray"_s};
const QSet<QString> kPlatformStringClasses = {u"NSString"_s, u"NSMutableString"_s};
const QSet<QString> kPlatformDataClasses = {u"NSData"_s, u"NSMutableData"_s};
const QSet<QString> kPlatformDictionaryClasses = {u"NSDictionary"_s, u"NSMutableDictionary"_s};

// Failures here share one domain and the code -1; the reason text is what tells them apart.
fnd::Error archiveError(const QString& reason) {
    return fnd::Error::withDescription(QString::fromUtf16(KeyedArchive::kErrorDomain), -1, reason);
}

// Frees a plist tree when it goes out of scope.
struct PlistHolder {
    // Must be a root node: plist_free also releases the children, so a node borrowed from a tree
    // does not belong here.
    plist_t node = nullptr;
    ~PlistHolder() {
        if (node)
            plist_free(node);
    }
};

// Flattens values into one array. Equal values are not merged: an object reached twice is written
// twice, and objects that form a cycle recurse until the depth limit reports an error. There is no
// destructor, so archive() has to free objects() or attach it to a tree.
class Writer {
public:
    Writer()
        : objects_(plist_new_array()) {
        // Has to be the first entry, because reference() returns index 0 for null values without
        // appending anything.
        plist_array_append_item(objects_, plist_new_string("$null"));
    }

    plist_t objects() const { return objects_; }

    // The reference of a value (appending it to "$objects").
    fnd::Result<quint64> reference(const QVariant& value, int depth) {
        // Roots start at depth 0 and each nesting level adds 1; a value at exactly kMaxDepth is
        // still accepted.
        if (depth > KeyedArchive::kMaxDepth)
            return archiveError(u"the object graph is nested too deeply"_s);
        // In Qt 6 a null QString inside a variant does not count as null, so it is written as an
        // empty string.
        if (!value.isValid() || value.isNull())
            return quint64(0);
        const int type = value.userType();
        if (type == QMetaType::QString)
            return append(plist_new_string(value.toString().toUtf8().constData()));
        if (type == QMetaType::QByteArray) {
            const QByteArray bytes = value.toByteArray();
            return append(plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size())));
        }
        // Numbers and booleans stand in the objects as themselves, as the platform's numbers do.
        if (type == QMetaType::Bool)
            return append(plist_new_bool(value.toBool()));
        // libplist writes unsigned integers only: a negative one goes as a real, never wrapped round.
        if ((type == QMetaType::LongLong || type == QMetaType::Int) && value.toLongLong() >= 0)
            return append(plist_new_uint(static_cast<uint64_t>(value.toLongLong())));
        // The type is not restored on reading: -3 is stored as -3.0 and comes back as a double.
        if (type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::Double)
            return append(plist_new_real(value.toDouble()));
        // Children are appended before their container. With {"a": 1} as the first value, "$null"
        // is 0, the key 1, the number 2, the class description 3 and the dictionary 4, so 4 is
        // returned.
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            plist_t keys = plist_new_array();
            plist_t values = plist_new_array();
            for (auto it = map.begin(); it != map.end(); ++it) {
                auto keyRef = reference(it.key(), depth + 1);
                // After a failed key the value is not written; valueRef just carries the key's
                // error along.
                auto valueRef = keyRef ? reference(it.value(), depth + 1) : keyRef;
                if (!keyRef || !valueRef) {
                    // These two arrays have no parent yet and must be freed by hand. Entries
                    // already appended belong to objects_ and go with it.
                    plist_free(keys);
                    plist_free(values);
                    return keyRef ? valueRef.error() : keyRef.error();
                }
                plist_array_append_item(keys, plist_new_uid(*keyRef));
                plist_array_append_item(values, plist_new_uid(*valueRef));
            }
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.keys", keys);
            plist_dict_set_item(dict, "NS.objects", values);
            plist_dict_set_item(dict, "$class",
                                plist_new_uid(classReference(u"NSDictionary"_s, {u"NSDictionary"_s})));
            return append(dict);
        }
        // A QStringList is written like any other list, so it reads back as a QVariantList of
        // strings.
        if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
            plist_t array = plist_new_array();
            for (const QVariant& item : value.toList()) {
                auto ref = reference(item, depth + 1);
                if (!ref) {
                    plist_free(array);
                    return ref.error();
                }
                plist_array_append_item(array, plist_new_uid(*ref));
            }
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.objects", array);
            plist_dict_set_item(dict, "$class", plist_new_uid(classReference(u"NSArray"_s, {u"NSArray"_s})));
            return append(dict);
        }
        if (type == qMetaTypeId<KeyedObjectPtr>()) {
            const KeyedObjectPtr object = value.value<KeyedObjectPtr>();
            if (!object)
                return quint64(0);
            // The object's place comes first, so that references inside it point back correctly.
            const quint64 at = append(plist_new_dict());
            // Borrowed from objects_, which already owns it, so the error return below has nothing
            // to free. The node stays valid while further entries are appended.
            plist_t dict = plist_array_get_item(objects_, static_cast<uint32_t>(at));
            for (const auto& [key, field] : object->fields) {
                const QByteArray name = key.toUtf8();
                const int fieldType = field.userType();
                // Booleans and integers are stored directly in the object's dictionary. Other
                // fields, doubles included, become entries of their own and are stored here as a
                // UID.
                if (fieldType == QMetaType::Bool) {
                    plist_dict_set_item(dict, name.constData(), plist_new_bool(field.toBool()));
                } else if (fieldType == QMetaType::LongLong || fieldType == QMetaType::Int) {
                    plist_dict_set_item(dict, name.constData(),
                                        plist_new_uint(static_cast<uint64_t>(field.toLongLong())));
                } else {
                    auto ref = reference(field, depth + 1);
                    if (!ref)
                        return ref.error();
                    plist_dict_set_item(dict, name.constData(), plist_new_uid(*ref));
                }
            }
            // An object named "Note" without a chain gets "Note", "NSObject". The name itself is
            // not added to a chain that the caller supplied.
            QStringList chain =
                object->classChain.isEmpty() ? QStringList{object->className} : object->classChain;
            if (!chain.contains(u"NSObject"_s))
                chain << u"NSObject"_s;
            plist_dict_set_item(dict, "$class", plist_new_uid(classReference(object->className, chain)));
            // The index saved at the start is needed here, since writing the fields and the class
            // may have appended more entries.
            return at;
        }
        // Unsupported types, such as an unsigned integer or a date, fail the whole archive instead
        // of being dropped.
        return archiveError(
            u"a value of type %1 cannot be archived"_s.arg(QString::fromLatin1(value.typeName())));
    }

private:
    // Hands the node over to objects_ and returns its index: the new size minus one.
    quint64 append(plist_t node) {
        plist_array_append_item(objects_, node);
        return plist_array_get_size(objects_) - 1;
    }
    // Writes one description per class name and reuses its index. The chain given at the first use
    // of a name is the one stored; later chains for that name are not looked at.
    quint64 classReference(const QString& name, const QStringList& chain) {
        if (const auto found = classes_.constFind(name); found != classes_.cend())
            return *found;
        plist_t dict = plist_new_dict();
        plist_t list = plist_new_array();
        for (const QString& entry : chain)
            plist_array_append_item(list, plist_new_string(entry.toUtf8().constData()));
        plist_dict_set_item(dict, "$classes", list);
        plist_dict_set_item(dict, "$classname", plist_new_string(name.toUtf8().constData()));
        const quint64 at = append(dict);
        classes_.insert(name, at);
        return at;
    }

    plist_t objects_;
    QHash<QString, quint64> classes_;
};

// libplist allocates the returned text, so it is copied and then freed. The pointer stays null for
// a node of another type, which gives an empty string; callers check the type first.
QString stringOf(plist_t node) {
    char* text = nullptr;
    plist_get_string_val(node, &text);
    QString result = QString::fromUtf8(text ? text : "");
    free(text);
    return result;
}

QByteArray dataOf(plist_t node) {
    char* bytes = nullptr;
    uint64_t length = 0;
    plist_get_data_val(node, &bytes, &length);
    // The explicit length keeps zero bytes inside the data.
    QByteArray result(bytes ? bytes : "", static_cast<qsizetype>(bytes ? length : 0));
    free(bytes);
    return result;
}

// Rebuilds Qt values by following UIDs. It borrows both the tree and the allowed set, so both must
// outlive it. An entry referenced from two places is decoded twice and yields two separate
// objects.
class Reader {
public:
    Reader(plist_t objects, const QSet<QString>& allowed)
        : objects_(objects)
        , allowed_(allowed) {}

    // Decodes a node found in a field, an item list or "$top": either a UID, which object()
    // resolves, or a number or boolean stored in place. Strings and containers standing directly
    // in such a place are refused.
    fnd::Result<QVariant> value(plist_t node, int depth) {
        if (depth > KeyedArchive::kMaxDepth)
            return archiveError(u"the object graph is nested too deeply"_s);
        switch (plist_get_node_type(node)) {
        case PLIST_UID: {
            uint64_t index = 0;
            plist_get_uid_val(node, &index);
            return object(index, depth);
        }
        case PLIST_BOOLEAN: {
            uint8_t flag = 0;
            plist_get_bool_val(node, &flag);
            return QVariant(flag != 0);
        }
        case PLIST_UINT: {
            uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return QVariant(static_cast<qint64>(number));
        }
        case PLIST_REAL: {
            double number = 0;
            plist_get_real_val(node, &number);
            return QVariant(number);
        }
        default:
            return archiveError(u"a field holds a value of a kind the archive does not use"_s);
        }
    }

private:
    fnd::Result<QVariant> object(uint64_t index, int depth) {
        // Index 0 is null by convention; what the entry holds is not examined.
        if (index == 0)
            return QVariant();
        // Has to come before the cast to 32 bits below, which would turn index 4294967297 into 1.
        if (index >= plist_array_get_size(objects_))
            return archiveError(u"a reference points outside the objects"_s);
        // Holds the entries on the current path from the root, so two siblings may share an entry,
        // but an entry that leads back to itself is refused.
        if (inProgress_.contains(index))
            return archiveError(u"the objects refer to each other in a cycle"_s);
        plist_t node = plist_array_get_item(objects_, static_cast<uint32_t>(index));
        switch (plist_get_node_type(node)) {
        case PLIST_STRING:
            return QVariant(stringOf(node));
        case PLIST_DATA:
            return QVariant(dataOf(node));
        case PLIST_UINT:
        case PLIST_BOOLEAN:
        case PLIST_REAL:
            // Cannot loop, because value() returns these three kinds directly; an entry that is
            // itself a UID falls to the default error.
            return value(node, depth);
        case PLIST_DICT:
            break;
        default:
            return archiveError(u"an object of a kind the archive does not use"_s);
        }
        plist_t classRef = plist_dict_get_item(node, "$class");
        uint64_t classIndex = 0;
        if (!classRef || plist_get_node_type(classRef) != PLIST_UID)
            return archiveError(u"an object names no class"_s);
        plist_get_uid_val(classRef, &classIndex);
        // The class description is an entry of the same array, so it gets the same range check;
        // index 0 is "$null" and cannot describe a class.
        if (classIndex == 0 || classIndex >= plist_array_get_size(objects_))
            return archiveError(u"an object's class reference points outside the objects"_s);
        plist_t classDict = plist_array_get_item(objects_, static_cast<uint32_t>(classIndex));
        plist_t classNameNode = plist_get_node_type(classDict) == PLIST_DICT
                                    ? plist_dict_get_item(classDict, "$classname")
                                    : nullptr;
        if (!classNameNode || plist_get_node_type(classNameNode) != PLIST_STRING)
            return archiveError(u"an object's class has no name"_s);
        const QString className = stringOf(classNameNode);

        // Marked after the checks above, so their early returns leave no mark behind.
        // decodeObject() reports failures by return value, so the removal also runs after an
        // error.
        inProgress_.insert(index);
        auto result = decodeObject(node, className, depth);
        inProgress_.remove(index);
        return result;
    }

    // The class name alone selects the decoding. The "$classes" chain is not consulted, so a
    // subclass of an allowed class must be listed itself.
    fnd::Result<QVariant> decodeObject(plist_t node, const QString& className, int depth) {
        if (kPlatformStringClasses.contains(className)) {
            plist_t text = plist_dict_get_item(node, "NS.string");
            if (!text || plist_get_node_type(text) != PLIST_STRING)
                return archiveError(u"a string object holds no text"_s);
            return QVariant(stringOf(text));
        }
        if (kPlatformDataClasses.contains(className)) {
            plist_t bytes = plist_dict_get_item(node, "NS.data");
            if (!bytes || plist_get_node_type(bytes) != PLIST_DATA)
                return archiveError(u"a data object holds no bytes"_s);
            return QVariant(dataOf(bytes));
        }
        if (kPlatformArrayClasses.contains(className)) {
            plist_t items = plist_dict_get_item(node, "NS.objects");
            if (!items || plist_get_node_type(items) != PLIST_ARRAY)
                return archiveError(u"an array object holds no items"_s);
            QVariantList list;
            const uint32_t count = plist_array_get_size(items);
            for (uint32_t i = 0; i < count; ++i) {
                auto item = value(plist_array_get_item(items, i), depth + 1);
                if (!item)
                    return item.error();
                list << *item;
            }
            return QVariant(list);
        }
        if (kPlatformDictionaryClasses.contains(className)) {
            plist_t keys = plist_dict_get_item(node, "NS.keys");
            plist_t items = plist_dict_get_item(node, "NS.objects");
            // Keys and values are paired by position, so equal sizes are required before one index
            // can serve both arrays.
            if (!keys || !items || plist_get_node_type(keys) != PLIST_ARRAY ||
                plist_get_node_type(items) != PLIST_ARRAY ||
                plist_array_get_size(keys) != plist_array_get_size(items))
                return archiveError(u"a dictionary object holds no matching keys and values"_s);
            QVariantMap map;
            const uint32_t count = plist_array_get_size(items);
            for (uint32_t i = 0; i < count; ++i) {
                auto key = value(plist_array_get_item(keys, i), depth + 1);
                if (!key)
                    return key.error();
                // Also refuses a null key, which decodes to an invalid variant.
                if (key->userType() != QMetaType::QString)
                    return archiveError(u"a dictionary key is not a string"_s);
                auto item = value(plist_array_get_item(items, i), depth + 1);
                if (!item)
                    return item.error();
                // With duplicate keys the later value replaces the earlier one.
                map.insert(key->toString(), *item);
            }
            return QVariant(map);
        }
        // Checked before any field is decoded. One class that is not listed, however deep in the
        // graph, fails the whole read.
        if (!allowed_.contains(className))
            return archiveError(u"the class %1 is not allowed here"_s.arg(className));
        auto object = std::make_shared<KeyedObject>();
        // classChain is not filled from the archive.
        object->className = className;
        plist_dict_iter iterator = nullptr;
        // libplist allocates the iterator and a copy of each key; the caller frees them, hence the
        // free on each way out of the loop.
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t field = nullptr;
            plist_dict_next_item(node, iterator, &key, &field);
            // A null field marks the end of the dictionary.
            if (!field) {
                free(key);
                break;
            }
            const QString name = QString::fromUtf8(key ? key : "");
            free(key);
            // Already resolved to className, so it does not appear among the fields.
            if (name == u"$class"_s)
                continue;
            auto decoded = value(field, depth + 1);
            if (!decoded) {
                free(iterator);
                return decoded.error();
            }
            object->fields.emplace_back(name, *decoded);
        }
        free(iterator);
        return QVariant::fromValue(object);
    }

    plist_t objects_;
    const QSet<QString>& allowed_;
    QSet<uint64_t> inProgress_;
};

} // namespace

namespace KeyedArchive {

// Roots share one object array. For "a" = "x" and "b" = null, "$top" maps "a" to 1 and "b" to 0.
fnd::Result<QByteArray> archive(const std::vector<std::pair<QString, QVariant>>& roots) {
    Writer writer;
    PlistHolder top{plist_new_dict()};
    PlistHolder root{plist_new_dict()};
    plist_t topDict = plist_new_dict();
    for (const auto& [key, value] : roots) {
        auto ref = writer.reference(value, 0);
        if (!ref) {
            // Neither tree is attached to root yet, so its holder would not free them.
            plist_free(topDict);
            plist_free(writer.objects());
            return ref.error();
        }
        plist_dict_set_item(topDict, key.toUtf8().constData(), plist_new_uid(*ref));
    }
    plist_dict_set_item(root.node, "$version", plist_new_uint(100000));
    plist_dict_set_item(root.node, "$archiver", plist_new_string("NSKeyedArchiver"));
    // From here root owns both trees, and its holder frees them on every return below.
    plist_dict_set_item(root.node, "$top", topDict);
    plist_dict_set_item(root.node, "$objects", writer.objects());
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.node, &bytes, &length);
    if (!bytes)
        return archiveError(u"the archive could not be written"_s);
    // Copies the bytes, because libplist's buffer is released on the next line.
    QByteArray result(bytes, static_cast<qsizetype>(length));
    plist_to_bin_free(bytes);
    return result;
}

fnd::Result<QVariant> unarchive(const QByteArray& data, const QString& key,
                                const QSet<QString>& allowedClasses) {
    if (data.isEmpty())
        return archiveError(u"the data is empty"_s);
    // Bounds the input before it is parsed and before its size is cast to 32 bits.
    if (data.size() > kMaxArchiveBytes)
        return archiveError(u"the archive is larger than %1 bytes"_s.arg(kMaxArchiveBytes));
    if (!data.startsWith("bplist00"))
        return archiveError(u"the data is not a binary property list"_s);
    PlistHolder root;
    plist_from_bin(data.constData(), static_cast<uint32_t>(data.size()), &root.node);
    if (!root.node || plist_get_node_type(root.node) != PLIST_DICT)
        return archiveError(u"the data is not a keyed archive"_s);
    // The "$archiver" name is verified, whereas "$version" is not read.
    plist_t archiver = plist_dict_get_item(root.node, "$archiver");
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING ||
        stringOf(archiver) != u"NSKeyedArchiver"_s)
        return archiveError(u"the data is not a keyed archive"_s);
    plist_t objects = plist_dict_get_item(root.node, "$objects");
    plist_t top = plist_dict_get_item(root.node, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top ||
        plist_get_node_type(top) != PLIST_DICT)
        return archiveError(u"the archive has no objects or no top"_s);
    if (plist_array_get_size(objects) > static_cast<uint32_t>(kMaxObjects))
        return archiveError(u"the archive holds more than %1 objects"_s.arg(kMaxObjects));
    plist_t entry = plist_dict_get_item(top, key.toUtf8().constData());
    // A missing root is an error, while a root stored as null succeeds with an invalid QVariant.
    if (!entry)
        return archiveError(u"the archive has no root object under %1"_s.arg(key));
    Reader reader(objects, allowedClasses);
    // The result holds copies of the text and bytes, so the tree can be freed when root goes out
    // of scope.
    return reader.value(entry, 0);
}

} // namespace KeyedArchive
