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
    // The largest document read: the real ones are a few kilobytes.
    static constexpr qint64 MAX_DOCUMENT_BYTES = 1024 * 1024;
    // The deepest nesting of elements read: the real ones are under ten
    // levels deep; the DOM parser recurses, so a deeper document is refused
    // before it sees it.
    static constexpr int MAX_ELEMENT_DEPTH = 256;
    // The most elements and attributes read: the real documents hold a few
    // dozen. The toolkit's parsers check an element's attributes against
    // each other, which takes time in the square of their number, so their
    // count is bounded before any parser sees them. Both are counted as the
    // characters that each one needs ("<" and "=") in the decoded text, the
    // text the parsers are then given, so the bounds hold in every encoding.
    static constexpr int MAX_ELEMENTS = 8192;
    static constexpr int MAX_ATTRIBUTES = 2048;

    ClParseXml() = default;
    virtual ~ClParseXml();

    // False for an empty path, anything but a regular file (a pipe or a
    // device, also behind a link; a link itself where followsLinks() is
    // false), an unreadable or empty file or one larger than
    // MAX_DOCUMENT_BYTES; otherwise the result of parse() on its bytes.
    bool readFile(const QString &path);
    // False when the bytes are not a well-formed document with content, fail
    // isBoundedDocument(), or the subclass refused what they hold (the
    // results are empty then).
    bool parse(const QByteArray &bytes);

    // The bytes decoded as their byte-order mark, their UTF-16 form or their
    // declaration's encoding says (UTF-8 by default), when that text holds no
    // document type declaration, no more than MAX_ELEMENTS "<" and
    // MAX_ATTRIBUTES "=", is well-formed as far as it goes and nests no
    // element deeper than MAX_ELEMENT_DEPTH; otherwise (or when the encoding
    // is unknown) a null string. Checked in time linear in the size and
    // without recursion, so that the text may then be handed to the DOM
    // parser: its time stays linear too. The documents read here declare no
    // type; one that does could make the DOM parser work for minutes on
    // entities that name each other.
    static QString boundedText(const QByteArray &bytes);
    // True when boundedText() gives a text.
    static bool isBoundedDocument(const QByteArray &bytes);

    // The last parse() was refused by the subclass (not merely ill-formed):
    // the document must not be used at all.
    bool wasRefused() const { return bRefused; }

    // The message of the last ClXmlException caught during a parse.
    const QString &errorText() const { return strError; }

protected:
    // Empties the subclass's results; runs at the start of every parse.
    virtual void clear();
    // True lets the walk go on into the node's children.
    virtual bool parseNode(const QDomNode &node) = 0;
    // Whether readFile() reads a file through a symbolic link; true here.
    virtual bool followsLinks() const;
    // Called by parseNode for a document that must not be used at all: the
    // walk goes on, but parse() returns false with empty results.
    void refuse();

    // Pre-order walk from the node: parseNode for the node, then, when it
    // returned true, the same for each child in order, children added
    // during the walk included. Iterative, so depth costs no stack.
    void parseNodeTree(const QDomNode &node);

    QDomDocument clDocument;
    QString strError;

private:
    bool bRefused = false;
};
