#include "common/cl_parse_xml.h"

#include "platform/system/system.h"

#include <QRegularExpression>
#include <QTextCodec>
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
    // The parser is given the text that was checked, never the bytes: it
    // reads exactly what the bounds counted, whatever the encoding.
    const QString text = boundedText(bytes);
    if (text.isNull())
        return false;
    // A document holding nothing but a declaration is refused by the
    // toolkit's parser, so it ends here too.
    if (!clDocument.setContent(text, false) || !clDocument.hasChildNodes()) {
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

// How far into the bytes a declaration naming the encoding is looked for.
constexpr int DECLARATION_BYTES = 1024;

// The codec the bytes are written in, found as the parsers find it: a
// byte-order mark, a first "<" written in UTF-16, or the encoding that the
// declaration names (UTF-8 when there is no declaration or it names none).
// Null when the declaration names an encoding the toolkit does not know.
QTextCodec *documentCodec(const QByteArray &bytes)
{
    if (QTextCodec *marked = QTextCodec::codecForUtfText(bytes, nullptr))
        return marked;
    if (bytes.size() >= 2 && bytes.at(0) == '<' && bytes.at(1) == '\0')
        return QTextCodec::codecForName("UTF-16LE");
    if (bytes.size() >= 2 && bytes.at(0) == '\0' && bytes.at(1) == '<')
        return QTextCodec::codecForName("UTF-16BE");
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    if (!bytes.startsWith("<?xml"))
        return utf8;
    const int end = bytes.indexOf("?>");
    if (end < 0 || end > DECLARATION_BYTES)
        return utf8;
    static const QRegularExpression encoding(
        QStringLiteral("\\sencoding\\s*=\\s*([\"'])([A-Za-z][A-Za-z0-9._-]*)\\1"));
    const QRegularExpressionMatch named = encoding.match(QString::fromLatin1(bytes.left(end)));
    if (!named.hasMatch())
        return utf8;
    return QTextCodec::codecForName(named.captured(2).toLatin1());
}

} // namespace

bool ClParseXml::isBoundedDocument(const QByteArray &bytes)
{
    return !boundedText(bytes).isNull();
}

QString ClParseXml::boundedText(const QByteArray &bytes)
{
    // Decoded first: an encoding such as UTF-7 spells "<" and "=" with other
    // bytes, so only the text tells how many elements and attributes the
    // parsers will meet.
    QTextCodec *codec = documentCodec(bytes);
    if (!codec)
        return QString();
    QString text = codec->toUnicode(bytes);
    if (text.startsWith(QChar(QChar::ByteOrderMark)))
        text.remove(0, 1);
    // Before any parser: the stream reader itself checks attributes against
    // each other, and reads a type declaration whole before it reports it. A
    // "<!DOCTYPE" anywhere, even in a comment, counts.
    if (text.count(QLatin1Char('<')) > MAX_ELEMENTS || text.count(QLatin1Char('=')) > MAX_ATTRIBUTES
        || text.contains(QLatin1String("<!DOCTYPE")))
        return QString();
    // The reader takes the text as it is; the declaration's encoding is not
    // applied a second time.
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MAX_ELEMENT_DEPTH)
                return QString();
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            return QString();
        default:
            break;
        }
    }
    // A document cut short was still read to its end; any other error means
    // an ill-formed document, which the DOM parser is not given either.
    if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return QString();
    return text.isNull() ? QString(QLatin1String("")) : text;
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
