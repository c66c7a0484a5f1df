/*
 * Collects elements, texts and attributes in one DOM document and turns it into text when it is
 * saved. Nodes passed in and out are handles to that tree, so a change made through a copy of one
 * changes the document itself.
 */
#include "common/cl_create_xml.h"

#include "common/whole_file.h"

#include <QDomElement>

ClCreateXml::~ClCreateXml() = default;

bool ClCreateXml::save(const QString &path)
{
    return saveWithPermissions(path, {});
}

bool ClCreateXml::saveWithPermissions(const QString &path, QFileDevice::Permissions permissions)
{
    const QByteArray text = toByteArray();
    // An empty document stops here, before the file is touched.
    if (text.isEmpty())
        return false;
    // The new text replaces the old file only when it was written whole, so a
    // failed save leaves the old file intact.
    return saveWholeFile(path, text, permissions);
}

QByteArray ClCreateXml::toByteArray()
{
    return clDocument.toByteArray(1);
}

QDomNode ClCreateXml::createElement(const QString &name, const QDomNode &parent)
{
    QDomElement element = clDocument.createElement(name);
    if (parent.isNull())
        clDocument.appendChild(element);
    else
        QDomNode(parent).appendChild(element);
    return element;
}

bool ClCreateXml::setElementText(const QDomNode &element, const QString &text)
{
    if (!element.isElement())
        return false;
    // Only an equal text node counts as held: a different text is added beside the old one, so "a"
    // followed by "b" makes the element read "ab".
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText() && child.nodeValue() == text)
            return false;
    }
    return !QDomNode(element).appendChild(clDocument.createTextNode(text)).isNull();
}

bool ClCreateXml::setElementAttribute(const QDomNode &element, const QString &name, const QString &value)
{
    if (element.isNull() || name.isEmpty() || value.isEmpty() || !element.isElement())
        return false;
    element.toElement().setAttribute(name, value);
    return true;
}
