#include "common/cl_parse_xml.h"

#include <QFile>
#include <QVector>

#include <memory>

ClParseXml::~ClParseXml() = default;

void ClParseXml::clear()
{
}

bool ClParseXml::readFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty())
        return false;
    return parse(bytes);
}

bool ClParseXml::parse(const QByteArray &bytes)
{
    clear();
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
    return true;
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
