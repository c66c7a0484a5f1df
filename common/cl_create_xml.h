// Base of the XML writers: builds a DOM document element by element and
// saves it with an indentation of one space per level, without declaration.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QFileDevice>
#include <QString>

class ClCreateXml {
public:
    ClCreateXml() = default;
    virtual ~ClCreateXml();

    // Replaces the file at the path with the document's text in one step;
    // false for an empty document or when the file cannot be written.
    virtual bool save(const QString &path);
    virtual QByteArray toByteArray();
    // Appends a new element to the parent, or to the document when the parent
    // is null (the element becomes the root), and returns it.
    virtual QDomNode createElement(const QString &name, const QDomNode &parent);
    // Appends a text node; false for a null or non-element node, or a text
    // the element already holds.
    virtual bool setElementText(const QDomNode &element, const QString &text);
    // Adds or replaces an attribute; false for a null or non-element node, an
    // empty name or an empty value.
    virtual bool setElementAttribute(const QDomNode &element, const QString &name, const QString &value);

protected:
    // save() with the permissions the file gets; none keeps those of an
    // existing file, or the process default for a new one.
    bool saveWithPermissions(const QString &path, QFileDevice::Permissions permissions);

    QDomDocument clDocument;
};
