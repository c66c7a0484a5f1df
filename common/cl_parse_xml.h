// Base of the XML readers: reads a file or bytes into a DOM document and
// walks its node tree, asking the subclass what each node means.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomNode>
#include <QString>

// Thrown from a parseNode implementation to abandon the top-level node being
// read. The walk catches it by pointer (and deletes it) or by value.
class ClXmlException {
public:
    explicit ClXmlException(const QString &message) : strMessage(message) {}
    const QString &message() const { return strMessage; }

private:
    QString strMessage;
};

class ClParseXml {
public:
    ClParseXml() = default;
    virtual ~ClParseXml();

    // False for an empty path, an unreadable or empty file; otherwise the
    // result of parse() on the file's bytes.
    bool readFile(const QString &path);
    // False when the bytes are not a well-formed document with content.
    bool parse(const QByteArray &bytes);

    // The message of the last ClXmlException caught during a parse.
    const QString &errorText() const { return strError; }

protected:
    // Empties the subclass's results; runs at the start of every parse.
    virtual void clear();
    // True lets the walk go on into the node's children.
    virtual bool parseNode(const QDomNode &node) = 0;

    // Pre-order walk from the node: parseNode for the node, then, when it
    // returned true, the same for each child in order, children added
    // during the walk included. Iterative, so depth costs no stack.
    void parseNodeTree(const QDomNode &node);

    QDomDocument clDocument;
    QString strError;
};
