#!/usr/bin/env python3
"""Generates the entity base classes and the model builder of an object-store model file.

    store_model_gen.py --model Sample.model --out <dir> --prefix <include prefix> [--list]

The model file format is described in docs/STORE.md. For every entity X the generator writes
"_X.h" (the base class `_X` with typed accessors and the name tables `_XAttributes` and
`_XRelationships`); for the model it writes "<Model>Model.h" and "<Model>Model.cpp" (accessor bodies
and `<Model>ManagedObjectModel()`). With --list it only prints the names of the files it would write.
Errors name the file and line and exit with status 1.
"""

import argparse
import os
import re
import sys

TYPES = {
    "Integer16": ("qint16", True),
    "Integer32": ("qint32", True),
    "Integer64": ("qint64", True),
    "Double": ("double", True),
    "Float": ("float", True),
    "Boolean": ("bool", True),
    "String": ("QString", False),
    "Date": ("std::optional<fnd::Date>", False),
    "Binary": ("QByteArray", False),
    "Transformable": ("QVariant", False),
}
DELETE_RULES = {"nullify": "Nullify", "cascade": "Cascade", "deny": "Deny", "noaction": "NoAction"}
IDENT = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")
HEADER = re.compile(r'^"[A-Za-z0-9_./-]+\.h"$')
# Names the base class already uses, and words of C++.
RESERVED = {
    "entity", "objectID", "managedObjectContext", "isInserted", "isUpdated", "isDeleted", "isFault",
    "hasChanges", "valueForKey", "setValueForKey", "primitiveValueForKey", "setPrimitiveValueForKey",
    "valueForKeyPath", "objectForKey", "setObjectForKey", "objectsForKey", "countForKey",
    "addObjectForKey", "removeObjectForKey", "setObjectsForKey", "changedValues",
    "committedValuesForKeys", "observeValueForKey", "awakeFromInsert", "awakeFromFetch", "willSave",
    "didSave", "prepareForDeletion", "willChangeValueForKey", "didChangeValueForKey", "self", "SELF",
    "entityName", "insertInManagedObjectContext", "entityInManagedObjectContext",
    "keyPathsForValuesAffectingValueForKey", "shared_from_this", "weak_from_this",
    "class", "default", "delete", "new", "operator", "private", "protected", "public", "template",
    "this", "union", "virtual", "namespace", "register", "switch", "case", "return", "int", "bool",
    "char", "double", "float", "long", "short", "signed", "unsigned", "void", "auto", "const",
    "static", "struct", "typedef", "typename", "using", "if", "else", "for", "while", "do", "break",
    "continue", "goto", "try", "catch", "throw", "true", "false", "nullptr", "friend", "inline",
    "enum", "extern", "mutable", "explicit", "export", "sizeof", "volatile", "and", "or", "not",
}


class ModelError(Exception):
    pass


class Attribute:
    def __init__(self, name, type_, line):
        self.name, self.type, self.line = name, type_, line
        self.required = self.transient = self.indexed = self.sortkey = False
        self.default = None  # (kind, value)
        self.transformer = ""
        self.index = -1
        self.is_attribute = True


class Relationship:
    def __init__(self, name, to_many, destination, line):
        self.name, self.to_many, self.destination, self.line = name, to_many, destination, line
        self.inverse = ""
        self.delete = "nullify"
        self.required = False
        self.index = -1
        self.is_attribute = False


class Entity:
    def __init__(self, name, line):
        self.name, self.line = name, line
        self.parent = ""
        self.abstract = False
        self.class_name = ""
        self.header = ""
        self.properties = []
        self.indexes = []

    @property
    def base(self):
        """The generated base class: the entity's class name (or the entity's name) after "_"."""
        return "_" + (self.class_name or self.name)

    @property
    def cls(self):
        """The class that represents the entity's objects."""
        return self.class_name or self.base

    @property
    def id_type(self):
        return (self.class_name or self.name) + "ID"


def tokenize(text, where):
    tokens, i = [], 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "#":
            break
        elif c == '"':
            j, value = i + 1, ""
            while True:
                if j >= len(text):
                    raise ModelError(f"{where}: unterminated text")
                if text[j] == "\\" and j + 1 < len(text):
                    value += text[j + 1]
                    j += 2
                    continue
                if text[j] == '"':
                    break
                value += text[j]
                j += 1
            tokens.append(('"', value))
            i = j + 1
        elif c == ",":
            tokens.append((",", ","))
            i += 1
        else:
            j = i
            while j < len(text) and not text[j].isspace() and text[j] not in ',"#':
                j += 1
            tokens.append(("w", text[i:j]))
            i = j
    return tokens


def parse_literal(token, type_, where):
    kind, value = token
    if type_ == "Boolean":
        if kind == "w" and value in ("YES", "true"):
            return ("bool", "true")
        if kind == "w" and value in ("NO", "false"):
            return ("bool", "false")
    elif type_ in ("Integer16", "Integer32", "Integer64"):
        if kind == "w" and re.fullmatch(r"-?[0-9]+", value):
            limits = {"Integer16": 2**15, "Integer32": 2**31, "Integer64": 2**63}[type_]
            if not -limits <= int(value) < limits:
                raise ModelError(f"{where}: default {value} is out of range for {type_}")
            return ("int", value)
    elif type_ in ("Double", "Float"):
        if kind == "w" and re.fullmatch(r"-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?", value):
            return ("double", value)
    elif type_ == "String":
        if kind == '"':
            return ("string", value)
    raise ModelError(f"{where}: {value!r} is not a default for a {type_} attribute")


def parse(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    model_name, version, entities, current = None, None, [], None
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        tokens = tokenize(raw, where)
        if not tokens:
            continue
        words = [t[1] for t in tokens]
        indented = raw[:1].isspace()
        head = words[0]
        if model_name is None:
            if head != "model" or len(tokens) != 4 or words[2] != "version" or not IDENT.match(words[1]) \
                    or not re.fullmatch(r"[1-9][0-9]*", words[3]):
                raise ModelError(f"{where}: the file must start with: model <Name> version <number>")
            model_name, version = words[1], int(words[3])
            continue
        if not indented:
            if head != "entity" or len(tokens) < 2 or not IDENT.match(words[1]):
                raise ModelError(f"{where}: expected: entity <Name> [parent <Entity>] [abstract] [class <Class> \"<header>\"]")
            current = Entity(words[1], number)
            i = 2
            while i < len(tokens):
                w = words[i]
                if w == "parent" and i + 1 < len(tokens) and IDENT.match(words[i + 1]):
                    current.parent = words[i + 1]
                    i += 2
                elif w == "abstract":
                    current.abstract = True
                    i += 1
                elif w == "class" and i + 2 < len(tokens) and IDENT.match(words[i + 1]) and tokens[i + 2][0] == '"':
                    current.class_name, current.header = words[i + 1], tokens[i + 2][1]
                    if not HEADER.match('"' + current.header + '"'):
                        raise ModelError(f"{where}: {current.header!r} is not a header path")
                    i += 3
                else:
                    raise ModelError(f"{where}: unexpected {w!r}")
            if current.name.startswith("_"):
                raise ModelError(f"{where}: entity names must not start with '_'")
            entities.append(current)
            continue
        if current is None:
            raise ModelError(f"{where}: a property outside an entity")
        if head == "attribute":
            if len(tokens) < 3 or not IDENT.match(words[1]) or words[2] not in TYPES:
                raise ModelError(f"{where}: expected: attribute <name> <{'|'.join(TYPES)}> [options]")
            a = Attribute(words[1], words[2], number)
            i = 3
            while i < len(tokens):
                w = words[i]
                if w == "required":
                    a.required = True
                elif w == "optional":
                    a.required = False
                elif w == "transient":
                    a.transient = True
                elif w == "indexed":
                    a.indexed = True
                elif w == "sortkey":
                    if a.type != "String":
                        raise ModelError(f"{where}: only String attributes keep a sort key")
                    a.sortkey = True
                elif w == "default" and i + 1 < len(tokens):
                    a.default = parse_literal(tokens[i + 1], a.type, where)
                    i += 1
                elif w == "transformer" and i + 1 < len(tokens) and IDENT.match(words[i + 1]):
                    if a.type != "Transformable":
                        raise ModelError(f"{where}: only Transformable attributes take a transformer")
                    a.transformer = words[i + 1]
                    i += 1
                else:
                    raise ModelError(f"{where}: unexpected {w!r}")
                i += 1
            current.properties.append(a)
        elif head in ("to-one", "to-many"):
            if len(tokens) < 3 or not IDENT.match(words[1]) or not IDENT.match(words[2]):
                raise ModelError(f"{where}: expected: {head} <name> <Entity> [inverse <name>] [delete <rule>]")
            r = Relationship(words[1], head == "to-many", words[2], number)
            i = 3
            while i < len(tokens):
                w = words[i]
                if w == "inverse" and i + 1 < len(tokens) and IDENT.match(words[i + 1]):
                    r.inverse = words[i + 1]
                    i += 1
                elif w == "delete" and i + 1 < len(tokens) and words[i + 1] in DELETE_RULES:
                    r.delete = words[i + 1]
                    i += 1
                elif w == "required" and not r.to_many:
                    r.required = True
                elif w == "optional":
                    r.required = False
                else:
                    raise ModelError(f"{where}: unexpected {w!r}")
                i += 1
            current.properties.append(r)
        elif head == "index":
            names = [t[1] for t in tokens[1:] if t[0] == "w"]
            if not names or any(not IDENT.match(n) for n in names) or \
                    len(names) != len([t for t in tokens[1:] if t[0] == ","]) + 1:
                raise ModelError(f"{where}: expected: index <property>[, <property>...]")
            current.indexes.append((names, number))
        else:
            raise ModelError(f"{where}: unknown line {head!r}")
    if model_name is None:
        raise ModelError(f"{path}: empty model")
    check(path, entities)
    return model_name, version, entities


def check(path, entities):
    by_name = {}
    for e in entities:
        if e.name in by_name:
            raise ModelError(f"{path}:{e.line}: entity {e.name} is declared twice")
        by_name[e.name] = e
    classes = {}
    for e in entities:
        if e.parent and e.parent not in by_name:
            raise ModelError(f"{path}:{e.line}: unknown parent {e.parent}")
        if e.cls in classes:
            raise ModelError(f"{path}:{e.line}: class {e.cls} already stands for {classes[e.cls]}")
        classes[e.cls] = e.name
    for e in entities:
        if e.class_name and classes.get(e.base, e.name) != e.name:
            raise ModelError(f"{path}:{e.line}: class {e.base} already stands for {classes[e.base]}")
    # Parents first; property numbers as the store gives them.
    order, seen = [], set()

    def visit(e, depth=0):
        if e.name in seen:
            return
        if depth > len(entities):
            raise ModelError(f"{path}:{e.line}: the parents of {e.name} form a cycle")
        if e.parent:
            visit(by_name[e.parent], depth + 1)
        seen.add(e.name)
        order.append(e)

    for e in entities:
        visit(e)
    for e in order:
        inherited = all_properties(e, by_name)[:-len(e.properties)] if e.properties else all_properties(e, by_name)
        names = {p.name for p in inherited}
        for n, p in enumerate(e.properties):
            if p.name in RESERVED:
                raise ModelError(f"{path}:{p.line}: {p.name!r} is a reserved name")
            if p.name in names:
                raise ModelError(f"{path}:{p.line}: {e.name}.{p.name} is declared twice")
            names.add(p.name)
            p.index = len(inherited) + n
            if not p.is_attribute:
                if p.destination not in by_name:
                    raise ModelError(f"{path}:{p.line}: unknown destination {p.destination}")
                if p.inverse:
                    dest_props = {q.name: q for q in all_properties(by_name[p.destination], by_name)}
                    inv = dest_props.get(p.inverse)
                    if inv is None or inv.is_attribute:
                        raise ModelError(f"{path}:{p.line}: {p.destination} has no relationship {p.inverse}")
                    if inv.inverse != p.name:
                        raise ModelError(f"{path}:{p.line}: {p.destination}.{p.inverse} must name {p.name} as its inverse")
        all_names = {q.name: q for q in all_properties(e, by_name)}
        for names_, line in e.indexes:
            for n in names_:
                q = all_names.get(n)
                if q is None or (q.is_attribute and q.transient) or (not q.is_attribute and q.to_many):
                    raise ModelError(f"{path}:{line}: cannot index {n!r}")


def all_properties(e, by_name):
    chain = []
    while e:
        chain.append(e)
        e = by_name.get(e.parent) if e.parent else None
    out = []
    for x in reversed(chain):
        out.extend(x.properties)
    return out


def cap(name):
    return name[0].upper() + name[1:]


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        elif ord(ch) <= 0xFFFF:
            out.append("\\u%04X" % ord(ch))
        else:
            out.append("\\U%08X" % ord(ch))
    return 'u"' + "".join(out) + '"'


def qs(text):
    return f"QStringLiteral({cpp_string(text)})" if all(32 <= ord(c) < 127 for c in text) \
        else f"QString::fromUtf16({cpp_string(text)})"


def generate(model_name, version, entities, prefix):
    by_name = {e.name: e for e in entities}
    files = {}

    def inc(name):
        return f'"{prefix}/{name}"' if prefix else f'"{name}"'

    def class_header(e):
        return f'"{e.header}"' if e.class_name else inc(f"{e.base}.h")

    for e in entities:
        base = by_name[e.parent].cls if e.parent else "store::ManagedObject"
        h = [f"// Generated from the {model_name} model by store_model_gen.py: do not edit.", "#pragma once", "",
             '#include "platform/store/ManagedObject.h"', '#include "platform/store/ManagedObjectContext.h"']
        if e.parent:
            h.append(f"#include {class_header(by_name[e.parent])}")
        h += ["", "#include <QtCore/QByteArray>", "#include <QtCore/QString>", "#include <QtCore/QStringList>",
              "#include <QtCore/QVariant>", "", "#include <memory>", "#include <optional>", "#include <vector>", ""]
        forward = sorted({by_name[p.destination].cls for p in e.properties if not p.is_attribute} | {e.cls})
        for c in forward:
            if c != base:
                h.append(f"class {c};")
        h.append(f"using {e.id_type} = store::ManagedObjectID;")
        h.append("")
        attrs = [p for p in e.properties if p.is_attribute]
        rels = [p for p in e.properties if not p.is_attribute]
        h.append(f"struct {e.base}Attributes {{")
        for p in attrs:
            h.append(f"    static inline const QString {p.name} = {qs(p.name)};")
        h.append("};")
        h.append(f"struct {e.base}Relationships {{")
        for p in rels:
            h.append(f"    static inline const QString {p.name} = {qs(p.name)};")
        h.append("};")
        h.append("")
        h.append(f"class {e.base} : public {base} {{")
        h.append("public:")
        h.append(f"    explicit {e.base}(const store::ObjectInit& init);")
        h.append("")
        h.append(f"    static std::shared_ptr<{e.cls}> insertInManagedObjectContext(const std::shared_ptr<store::ManagedObjectContext>& context);")
        h.append("    static QString entityName();")
        h.append("    static const store::EntityDescription* entityInManagedObjectContext(const std::shared_ptr<store::ManagedObjectContext>& context);")
        h.append(f"    {e.id_type} objectID() const {{ return store::ManagedObject::objectID(); }}")
        h.append("    static QStringList keyPathsForValuesAffectingValueForKey(const QString& key);")
        for p in attrs:
            t, scalar = TYPES[p.type]
            n, C = p.name, cap(p.name)
            h.append("")
            if scalar:
                h.append(f"    virtual std::optional<{t}> {n}() const;")
                h.append(f"    virtual void set{C}(std::optional<{t}> value);")
                h.append(f"    {t} {n}Value() const;")
                h.append(f"    void set{C}Value({t} value);")
                h.append(f"    {t} primitive{C}Value() const;")
                h.append(f"    void setPrimitive{C}Value({t} value);")
            else:
                arg = t if t.startswith("std::optional") else f"const {t}&"
                h.append(f"    virtual {t} {n}() const;")
                h.append(f"    virtual void set{C}({arg} value);")
                h.append(f"    {t} primitive{C}() const;")
                h.append(f"    void setPrimitive{C}({arg} value);")
        for p in rels:
            d = by_name[p.destination].cls
            n, C = p.name, cap(p.name)
            h.append("")
            if p.to_many:
                h.append(f"    virtual std::vector<std::shared_ptr<{d}>> {n}() const;")
                h.append(f"    virtual void set{C}(const std::vector<std::shared_ptr<{d}>>& value);")
                h.append(f"    virtual void add{C}Object(const std::shared_ptr<{d}>& value);")
                h.append(f"    virtual void remove{C}Object(const std::shared_ptr<{d}>& value);")
                h.append(f"    void add{C}(const std::vector<std::shared_ptr<{d}>>& value);")
                h.append(f"    void remove{C}(const std::vector<std::shared_ptr<{d}>>& value);")
                h.append(f"    store::RelationshipSet<{d}> {n}Set();")
            else:
                h.append(f"    virtual std::shared_ptr<{d}> {n}() const;")
                h.append(f"    virtual void set{C}(const std::shared_ptr<{d}>& value);")
        h.append("")
        h.append("protected:")
        for p in e.properties:
            h.append(f"    static constexpr int kIndex_{p.name} = {p.index};")
        h.append("};")
        h.append("")
        files[f"{e.base}.h"] = "\n".join(h)

    # The model header and the bodies.
    files[f"{model_name}Model.h"] = "\n".join([
        f"// Generated from the {model_name} model by store_model_gen.py: do not edit.",
        "#pragma once", "", '#include "platform/foundation/Error.h"', '#include "platform/store/Model.h"', "",
        f"// The {model_name} model (built once; thread-safe). Fails only when the generated code and the",
        "// store disagree.",
        f"fnd::Result<store::ManagedObjectModelPtr> {model_name}ManagedObjectModel();", ""])

    c = [f"// Generated from the {model_name} model by store_model_gen.py: do not edit.",
         f"#include {inc(model_name + 'Model.h')}", '#include "platform/store/PersistentStoreCoordinator.h"', ""]
    for e in entities:
        c.append(f"#include {inc(e.base + '.h')}")
        if e.class_name:
            c.append(f'#include "{e.header}"')
    c += ["", "#include <mutex>", ""]
    for e in entities:
        base = by_name[e.parent].cls if e.parent else "store::ManagedObject"
        X, cls = e.base, e.cls
        c.append(f"{X}::{X}(const store::ObjectInit& init) : {base}(init) {{}}")
        c.append("")
        c.append(f"std::shared_ptr<{cls}> {X}::insertInManagedObjectContext(const std::shared_ptr<store::ManagedObjectContext>& context) {{")
        c.append("    if (!context)")
        c.append("        return nullptr;")
        c.append(f"    return std::dynamic_pointer_cast<{cls}>(context->insertNewObject(entityName()));")
        c.append("}")
        c.append("")
        c.append(f"QString {X}::entityName() {{ return {qs(e.name)}; }}")
        c.append("")
        c.append(f"const store::EntityDescription* {X}::entityInManagedObjectContext(const std::shared_ptr<store::ManagedObjectContext>& context) {{")
        c.append("    const auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;")
        c.append("    return coordinator && coordinator->managedObjectModel() ? coordinator->managedObjectModel()->entityNamed(entityName()) : nullptr;")
        c.append("}")
        c.append("")
        c.append(f"QStringList {X}::keyPathsForValuesAffectingValueForKey(const QString& key) {{")
        for p in e.properties:
            if p.is_attribute and TYPES[p.type][1]:
                c.append(f"    if (key == {qs(p.name + 'Value')})")
                c.append(f"        return {{{qs(p.name)}}};")
        if e.parent:
            c.append(f"    return _{by_name[e.parent].name}::keyPathsForValuesAffectingValueForKey(key);")
        else:
            c.append("    (void)key;")
            c.append("    return {};")
        c.append("}")
        for p in e.properties:
            n, C, k = p.name, cap(p.name), f"kIndex_{p.name}"
            c.append("")
            if p.is_attribute:
                t, scalar = TYPES[p.type]
                if scalar:
                    c.append(f"std::optional<{t}> {X}::{n}() const {{ return optionalNumber<{t}>({k}); }}")
                    c.append(f"void {X}::set{C}(std::optional<{t}> value) {{ setAttributeSlot({k}, numberSlot(value)); }}")
                    c.append(f"{t} {X}::{n}Value() const {{ return {n}().value_or({t}{{}}); }}")
                    c.append(f"void {X}::set{C}Value({t} value) {{ set{C}(value); }}")
                    c.append(f"{t} {X}::primitive{C}Value() const {{ return primitiveNumber<{t}>({k}); }}")
                    c.append(f"void {X}::setPrimitive{C}Value({t} value) {{ setPrimitiveAttributeSlot({k}, numberSlot(std::optional<{t}>(value))); }}")
                    continue
                arg = t if t.startswith("std::optional") else f"const {t}&"
                # Texts, bytes and dates go into their slots as they are (a null text or bytes is nil);
                # a transformable value is any QVariant, made canonical by the store.
                setter = "AttributeSlot"
                if p.type == "String":
                    get, val = "attributeSlot({k}).toString()", "store::detail::Slot(value)"
                    pget = "attributeSlot({k}).toString()"
                elif p.type == "Binary":
                    get, val = "attributeSlot({k}).toByteArray()", "store::detail::Slot(value)"
                    pget = "attributeSlot({k}).toByteArray()"
                elif p.type == "Date":
                    get, val = "dateValue({k})", "dateSlot(value)"
                    pget = "dateValue({k})"
                else:
                    get, val, pget = "attributeValue({k})", "value", "primitiveAttributeValue({k})"
                    setter = "AttributeValue"
                c.append(f"{t} {X}::{n}() const {{ return {get.format(k=k)}; }}")
                c.append(f"void {X}::set{C}({arg} value) {{ set{setter}({k}, {val}); }}")
                c.append(f"{t} {X}::primitive{C}() const {{ return {pget.format(k=k)}; }}")
                c.append(f"void {X}::setPrimitive{C}({arg} value) {{ setPrimitive{setter}({k}, {val}); }}")
            elif p.to_many:
                d = by_name[p.destination].cls
                c.append(f"std::vector<std::shared_ptr<{d}>> {X}::{n}() const {{ return castObjects<{d}>(toManyValue({k})); }}")
                c.append(f"void {X}::set{C}(const std::vector<std::shared_ptr<{d}>>& value) {{ setToManyValue({k}, upcastObjects(value)); }}")
                c.append(f"void {X}::add{C}Object(const std::shared_ptr<{d}>& value) {{ addToManyValue({k}, value); }}")
                c.append(f"void {X}::remove{C}Object(const std::shared_ptr<{d}>& value) {{ removeToManyValue({k}, value); }}")
                c.append(f"void {X}::add{C}(const std::vector<std::shared_ptr<{d}>>& value) {{")
                c.append("    for (const auto& v : value)")
                c.append(f"        add{C}Object(v);")
                c.append("}")
                c.append(f"void {X}::remove{C}(const std::vector<std::shared_ptr<{d}>>& value) {{")
                c.append("    for (const auto& v : value)")
                c.append(f"        remove{C}Object(v);")
                c.append("}")
                c.append(f"store::RelationshipSet<{d}> {X}::{n}Set() {{")
                c.append(f"    willAccessValueForKey({qs(n)});")
                c.append(f"    store::RelationshipSet<{d}> set(shared_from_this(), {qs(n)});")
                c.append(f"    didAccessValueForKey({qs(n)});")
                c.append("    return set;")
                c.append("}")
            else:
                d = by_name[p.destination].cls
                c.append(f"std::shared_ptr<{d}> {X}::{n}() const {{ return std::static_pointer_cast<{d}>(toOneValue({k})); }}")
                c.append(f"void {X}::set{C}(const std::shared_ptr<{d}>& value) {{ setToOneValue({k}, value); }}")
        c.append("")

    # The model builder.
    c.append(f"fnd::Result<store::ManagedObjectModelPtr> {model_name}ManagedObjectModel() {{")
    c.append("    static std::once_flag once;")
    c.append("    static std::optional<fnd::Result<store::ManagedObjectModelPtr>> model;")
    c.append("    std::call_once(once, [] {")
    c.append(f"        store::ModelBuilder builder({qs(model_name)}, {version});")
    for e in entities:
        c.append(f"        builder.entity({qs(e.name)}, {qs(e.cls)}, {qs(e.parent) if e.parent else 'QString()'}, "
                 f"{'true' if e.abstract else 'false'},")
        c.append(f"                       [](const store::ObjectInit& init) {{ return std::make_shared<{e.cls}>(init); }})")
        for p in e.properties:
            if p.is_attribute:
                opts = [f".optional = {'false' if p.required else 'true'}"]
                if p.transient:
                    opts.append(".transient = true")
                if p.indexed:
                    opts.append(".indexed = true")
                if p.sortkey:
                    opts.append(".sortKey = true")
                if p.default:
                    kind, value = p.default
                    v = {"bool": f"QVariant({value})", "int": f"QVariant(qlonglong({value}LL))",
                         "double": f"QVariant(double({value}))", "string": f"QVariant({qs(value)})"}[kind]
                    opts.append(f".defaultValue = {v}")
                if p.transformer:
                    opts.append(f".transformer = {qs(p.transformer)}")
                opts.append(f".expectedIndex = {p.index}")
                c.append(f"            .attribute({qs(p.name)}, store::AttributeType::{p.type}, {{{', '.join(opts)}}})")
            else:
                opts = []
                if p.inverse:
                    opts.append(f".inverse = {qs(p.inverse)}")
                opts.append(f".deleteRule = store::DeleteRule::{DELETE_RULES[p.delete]}")
                opts.append(f".optional = {'false' if p.required else 'true'}")
                opts.append(f".expectedIndex = {p.index}")
                fn = "toMany" if p.to_many else "toOne"
                c.append(f"            .{fn}({qs(p.name)}, {qs(p.destination)}, {{{', '.join(opts)}}})")
        for names, _ in e.indexes:
            c.append(f"            .index({{{', '.join(qs(n) for n in names)}}})")
        c[-1] += ";"
    c.append("        model.emplace(builder.build());")
    c.append("    });")
    c.append("    return *model;")
    c.append("}")
    c.append("")
    files[f"{model_name}Model.cpp"] = "\n".join(c)
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--model", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--prefix", default="")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    try:
        model_name, version, entities = parse(args.model)
        files = generate(model_name, version, entities, args.prefix)
    except (ModelError, OSError) as error:
        print(f"store_model_gen: {error}", file=sys.stderr)
        return 1
    if args.list:
        print(";".join(os.path.join(args.out, name) for name in sorted(files)))
        return 0
    os.makedirs(args.out, exist_ok=True)
    for name, text in files.items():
        target = os.path.join(args.out, name)
        try:
            with open(target, encoding="utf-8") as f:
                if f.read() == text:
                    continue
        except OSError:
            pass
        with open(target, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
