#include "common/cl_parse_xml.h"

#include "platform/system/system.h"

#include <QXmlStreamReader>
#include <QVector>

#include <memory>

ClParseXml::~ClParseXml() = default;

void ClParseXml::clear()
{
}

bool ClParseXml::readFile(const QString &path)
{
    // A pipe would hang an open that waits, a device would never end: the
    // platform reads regular files only, and never waits to open one.
    QByteArray bytes;
    if (!platform::readRegularFile(path, MAX_DOCUMENT_BYTES, followsLinks(), &bytes))
        return false;
    if (bytes.isEmpty() || bytes.size() > MAX_DOCUMENT_BYTES)
        return false;
    return parse(bytes);
}

bool ClParseXml::followsLinks() const
{
    return true;
}

void ClParseXml::refuse()
{
    bRefused = true;
}

bool ClParseXml::parse(const QByteArray &bytes)
{
    clear();
    bRefused = false;
    if (!isBoundedDocument(bytes))
        return false;
    // A document holding nothing but a declaration is refused by the
    // toolkit's parser, so it ends here too.
    if (!clDocument.setContent(bytes, false) || !clDocument.hasChildNodes()) {
        clDocument.clear();
        return false;
    }
    const QDomNodeList topLevel = clDocument.childNodes();
    for (int index = 0; index < topLevel.count(); ++index) {
        try {
            parseNodeTree(topLevel.at(index));
        } catch (ClXmlException *exception) {
            const std::unique_ptr<ClXmlException> owned(exception);
            strError = owned ? owned->message() : QString();
        } catch (const ClXmlException &exception) {
            strError = exception.message();
        }
    }
    clDocument.clear();
    if (bRefused) {
        clear();
        return false;
    }
    return true;
}

namespace {

// True when the bytes name a document type. Looked for with the zero bytes
// left out, so that UTF-16 and UTF-32 text is found as well as ASCII and
// UTF-8; a "<!DOCTYPE" anywhere, even in a comment, counts.
bool declaresType(const QByteArray &bytes)
{
    static const QByteArray keyword("<!DOCTYPE");
    int matched = 0;
    for (const char byte : bytes) {
        if (byte == '\0')
            continue;
        matched = byte == keyword.at(matched) ? matched + 1 : (byte == keyword.at(0) ? 1 : 0);
        if (matched == keyword.size())
            return true;
    }
    return false;
}

} // namespace

bool ClParseXml::isBoundedDocument(const QByteArray &bytes)
{
    // Before any parser: the stream reader itself checks attributes against
    // each other, and reads a type declaration whole before it reports it.
    if (bytes.count('<') > MAX_ELEMENTS || bytes.count('=') > MAX_ATTRIBUTES || declaresType(bytes))
        return false;
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MAX_ELEMENT_DEPTH)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            return false;
        default:
            break;
        }
    }
    // A document cut short was still read to its end; any other error means
    // an ill-formed document, which the DOM parser is not given either.
    return !reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError;
}

void ClParseXml::parseNodeTree(const QDomNode &node)
{
    // Each frame keeps the last child visited; the next one is asked for only
    // when it is due, so children added meanwhile are visited too.
    struct Frame {
        QDomNode node;
        QDomNode lastChild;
    };
    if (!parseNode(node))
        return;
    QVector<Frame> stack{{node, QDomNode()}};
    while (!stack.isEmpty()) {
        Frame &top = stack.last();
        const QDomNode child = top.lastChild.isNull() ? top.node.firstChild() : top.lastChild.nextSibling();
        if (child.isNull()) {
            stack.removeLast();
            continue;
        }
        top.lastChild = child;
        if (parseNode(child))
            stack.append({child, QDomNode()});
    }
}
