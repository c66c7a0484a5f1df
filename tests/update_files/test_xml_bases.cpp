// The XML reader and writer bases: reading, the node walk, the caught
// exception, and the writer's element, text and attribute rules and its file.
#include "common/cl_create_xml.h"
#include "common/cl_parse_xml.h"
#include "tests/peers/test_time.h"

#include <QDomElement>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records every node the walk hands over as a short name: elements by tag,
// text by its data in quotes, comments as "#c", the declaration as "?xml".
class ProbeParser : public ClParseXml {
public:
    QStringList visited;
    int clears = 0;
    QString stopAt;     // the walk does not descend into this element
    QString throwAt;    // an exception abandons the top-level node here
    QString growAt;     // a child "grown" is appended while this one is read

    using ClParseXml::parseNodeTree;

protected:
    void clear() override
    {
        ++clears;
        visited.clear();
    }

    bool parseNode(const QDomNode &node) override
    {
        QString name;
        if (node.isElement())
            name = node.toElement().tagName();
        else if (node.isText())
            name = QLatin1Char('"') + node.nodeValue() + QLatin1Char('"');
        else if (node.isComment())
            name = QStringLiteral("#c");
        else
            name = node.nodeName();
        visited << name;
        if (name == throwAt)
            throw new ClXmlException(QStringLiteral("abandoned at ") + name);
        if (name == growAt)
            QDomNode(node).appendChild(node.ownerDocument().createElement(QStringLiteral("grown")));
        return name != stopAt;
    }
};

// Entities that each name the one before, the first a plain text: the DOM
// parser takes time in the square of their number.
QByteArray chainedEntities(int count)
{
    QByteArray xml = "<!DOCTYPE update [\n<!ENTITY e0 \"x\">\n";
    for (int i = 1; i < count; ++i)
        xml += "<!ENTITY e" + QByteArray::number(i) + " \"&e" + QByteArray::number(i - 1) + ";\">\n";
    return xml + "]>\n<update><tool><file>&e" + QByteArray::number(count - 1) + ";</file></tool></update>\n";
}

// One element with `count` attributes.
QByteArray attributes(int count)
{
    QByteArray xml = "<r ";
    for (int i = 0; i < count; ++i)
        xml += "a" + QByteArray::number(i) + "=\"\" ";
    return xml + "/>";
}

// The same in UTF-7, as its declaration says, with "<", ">" and "=" spelled
// in its base64 form: no byte "<" or "=" follows the declaration.
QByteArray attributesInUtf7(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r ";
    for (int i = 0; i < count; ++i)
        xml += "a" + QByteArray::number(i, 36) + "+AD0-'' ";
    return xml + "/+AD4-";
}

// Text in UTF-16 without a byte-order mark, in either order.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
        bytes += bigEndian ? QByteArray{&high, 1} + QByteArray{&low, 1} : QByteArray{&low, 1} + QByteArray{&high, 1};
    }
    return bytes;
}

// `count` elements, written with count + 1 tags.
QByteArray elements(int count)
{
    return "<r>" + QByteArray("<e/>").repeated(count - 1) + "</r>";
}

// Nanoseconds to check a document's bounds and parse it.
qint64 readTime(const QByteArray &document)
{
    QElapsedTimer clock;
    clock.start();
    ClParseXml::isBoundedDocument(document);
    ProbeParser parser;
    parser.parse(document);
    return clock.nsecsElapsed();
}

class OpenCreator : public ClCreateXml {
public:
    QDomDocument &document() { return clDocument; }
};

} // namespace

class TestXmlBases : public QObject {
    Q_OBJECT

private slots:
    void readFileRefusals();
    void readFileParses();
    void parse_data();
    void parse();
    void walkStopsAndRereadsChildren();
    void exceptionAbandonsOneTopLevelNode();
    void deepDocument_data();
    void deepDocument();
    void boundedDocument_data();
    void boundedDocument();
    void onlyBoundedRegularFilesRead_data();
    void onlyBoundedRegularFilesRead();
    void createElementAndIndentation();
    void elementText();
    void elementAttribute_data();
    void elementAttribute();
    void save();

private:
    QTemporaryDir m_dir;
};

void TestXmlBases::readFileRefusals()
{
    ProbeParser parser;
    QVERIFY(!parser.readFile(QString()));
    QVERIFY(!parser.readFile(m_dir.filePath(QStringLiteral("missing.xml"))));
    const QString empty = m_dir.filePath(QStringLiteral("empty.xml"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!parser.readFile(empty));
    QCOMPARE(parser.clears, 0); // parse never ran
}

void TestXmlBases::readFileParses()
{
    const QString path = m_dir.filePath(QStringLiteral("small.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<a><b>x</b></a>");
    file.close();
    ProbeParser parser;
    QVERIFY(parser.readFile(path));
    QCOMPARE(parser.clears, 1);
    QCOMPARE(parser.visited, (QStringList{"a", "b", "\"x\""}));
}

void TestXmlBases::parse_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("visited");

    QTest::newRow("empty") << QByteArray() << false << QStringList();
    QTest::newRow("not well-formed") << QByteArray("<a><b></a>") << false << QStringList();
    QTest::newRow("text only") << QByteArray("hello") << false << QStringList();
    // The toolkit refuses a document that holds only a declaration.
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << false << QStringList();
    QTest::newRow("declaration and root")
        << QByteArray("<?xml version=\"1.0\"?>\n<r/>") << true << QStringList{"xml", "r"};
    QTest::newRow("comment, root, comment")
        << QByteArray("<!--a--><r>t<!--b--></r><!--c-->") << true << QStringList{"#c", "r", "\"t\"", "#c", "#c"};
    QTest::newRow("pre-order")
        << QByteArray("<r><a><b/><c/></a><d/></r>") << true << QStringList{"r", "a", "b", "c", "d"};
    QTest::newRow("namespace prefix kept in the tag")
        << QByteArray("<n:r xmlns:n=\"urn:x\"><n:a/></n:r>") << true << QStringList{"n:r", "n:a"};
    // Read in the encoding the document is written in.
    QTest::newRow("ISO-8859-1 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xe9</r>") << true
        << QStringList{"xml", "r", QString::fromUtf8("\"\xc3\xa9\"")};
    QTest::newRow("Shift_JIS declared")
        << QByteArray("<?xml version='1.0' encoding='Shift_JIS'?><r>\x82\xa0</r>") << true
        << QStringList{"xml", "r", QString::fromUtf8("\"\xe3\x81\x82\"")};
    QTest::newRow("UTF-7 declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-r+AD4-x+ADw-/r+AD4-") << true
        << QStringList{"xml", "r", "\"x\""};
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xef\xbb\xbf<r>\xc3\xa9</r>") << true
                                                  << QStringList{"r", QString::fromUtf8("\"\xc3\xa9\"")};
    QTest::newRow("UTF-16, big end first") << utf16(QStringLiteral("<r>t</r>"), true) << true
                                           << QStringList{"r", "\"t\""};
    QTest::newRow("UTF-16, little end first") << utf16(QStringLiteral("<r>t</r>"), false) << true
                                              << QStringList{"r", "\"t\""};
    QTest::newRow("unknown encoding declared")
        << QByteArray("<?xml version=\"1.0\" encoding=\"X-NONE\"?><r/>") << false << QStringList();
}

void TestXmlBases::parse()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, result);
    QFETCH(QStringList, visited);
    ProbeParser parser;
    QCOMPARE(parser.parse(document), result);
    QCOMPARE(parser.visited, visited);
    QCOMPARE(parser.clears, 1);
}

void TestXmlBases::walkStopsAndRereadsChildren()
{
    ProbeParser parser;
    parser.stopAt = QStringLiteral("a");
    parser.growAt = QStringLiteral("c");
    QVERIFY(parser.parse("<r><a><b/></a><c><d/></c></r>"));
    // Nothing below "a"; "grown" was appended to "c" while it was read and
    // is visited after "d".
    QCOMPARE(parser.visited, (QStringList{"r", "a", "c", "d", "grown"}));
}

void TestXmlBases::exceptionAbandonsOneTopLevelNode()
{
    ProbeParser parser;
    parser.throwAt = QStringLiteral("b");
    QVERIFY(parser.parse("<!--first--><r><a><b/><c/></a><d/></r><!--last-->"));
    QCOMPARE(parser.visited, (QStringList{"#c", "r", "a", "b", "#c"}));
    QCOMPARE(parser.errorText(), QStringLiteral("abandoned at b"));
}

void TestXmlBases::deepDocument_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("closed"); // false: the end tags are missing
    QTest::addColumn<bool>("result");
    const int bound = ClParseXml::MAX_ELEMENT_DEPTH;
    QTest::newRow("at the bound") << bound << true << true;
    QTest::newRow("one over the bound") << bound + 1 << true << false;
    // About 280 KB: enough to overflow the stack of a recursive parser.
    QTest::newRow("40000 levels") << 40000 << true << false;
    QTest::newRow("40000 levels, never closed") << 40000 << false << false;
}

void TestXmlBases::deepDocument()
{
    QFETCH(int, depth);
    QFETCH(bool, closed);
    QFETCH(bool, result);
    const QByteArray document =
        QByteArray("<e>").repeated(depth) + (closed ? QByteArray("</e>").repeated(depth) : QByteArray());
    ProbeParser parser;
    QCOMPARE(parser.parse(document), result);
    // The walk takes every level the bound allows, and none of a refused one.
    QCOMPARE(parser.visited.size(), result ? depth : 0);
    QCOMPARE(ClParseXml::isBoundedDocument(document), result);

    // The same from a file.
    const QString path = m_dir.filePath(QStringLiteral("deep.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(document), qint64(document.size()));
    file.close();
    QCOMPARE(parser.readFile(path), result);
}

void TestXmlBases::boundedDocument_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("result");
    const QByteArray typed = "<!DOCTYPE r><r/>";
    QTest::newRow("8000 chained entities") << chainedEntities(8000) << false;
    QTest::newRow("type declared, nothing else") << typed << false;
    QTest::newRow("type declared in UTF-16")
        << QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(QString::fromLatin1(typed).utf16()),
                                                typed.size() * 2)
        << false;
    QTest::newRow("type declaration in a comment") << QByteArray("<r><!-- <!DOCTYPE r> --></r>") << false;
    QTest::newRow("attribute list of 60000 names")
        << "<!DOCTYPE r [<!ATTLIST r " + QByteArray("a CDATA \"x\" ").repeated(60000) + ">]><r/>" << false;
    QTest::newRow("attributes at the bound") << attributes(ClParseXml::MAX_ATTRIBUTES) << true;
    QTest::newRow("attributes over the bound") << attributes(ClParseXml::MAX_ATTRIBUTES + 1) << false;
    QTest::newRow("60000 attributes on one element") << attributes(60000) << false;
    // Counted on the text: the bytes hold one "<" and two "=".
    QTest::newRow("attributes at the bound, in UTF-7") << attributesInUtf7(ClParseXml::MAX_ATTRIBUTES - 2) << true;
    QTest::newRow("attributes over the bound, in UTF-7") << attributesInUtf7(ClParseXml::MAX_ATTRIBUTES - 1) << false;
    QTest::newRow("74000 attributes in UTF-7") << attributesInUtf7(74000) << false;
    QTest::newRow("tags at the bound") << elements(ClParseXml::MAX_ELEMENTS - 1) << true;
    QTest::newRow("one tag over the bound") << elements(ClParseXml::MAX_ELEMENTS) << false;
    QTest::newRow("150000 elements") << elements(150000) << false;
}

void TestXmlBases::boundedDocument()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, result);
    QCOMPARE(ClParseXml::isBoundedDocument(document), result);
    ProbeParser parser;
    QCOMPARE(parser.parse(document), result);
    QCOMPARE(parser.visited.isEmpty(), !result);

    // Refused or read at once: no document takes the parsers much longer than
    // the heaviest ones the bounds let through, read beside it in this run.
    // A document the parsers take time in the square of its size for costs
    // hundreds of times more. A machine too loaded for one try gets three.
    const QByteArray heaviest[] = {attributes(ClParseXml::MAX_ATTRIBUTES), elements(ClParseXml::MAX_ELEMENTS - 1)};
    constexpr double kFactor = 4;
    double ratio = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        qint64 reference = 0;
        for (const QByteArray &bounded : heaviest)
            reference = qMax(reference, readTime(bounded));
        ratio = double(readTime(document)) / double(reference);
        if (ratio <= kFactor)
            break;
    }
    QVERIFY2(ratio <= kFactor,
             qPrintable(QStringLiteral("%1 times as long as the heaviest bounded document").arg(ratio, 0, 'f', 1)));
}

void TestXmlBases::onlyBoundedRegularFilesRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("result");
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("link to a regular file") << "link" << true;
    QTest::newRow("at the size bound") << "bound" << true;
    QTest::newRow("one byte over the size bound") << "over" << false;
    QTest::newRow("pipe") << "fifo" << false;
    QTest::newRow("link to an endless device") << "zero" << false;
    QTest::newRow("folder") << "folder" << false;
}

void TestXmlBases::onlyBoundedRegularFilesRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, result);
    const QString path = m_dir.filePath(QStringLiteral("kind-") + kind);
    const QString target = m_dir.filePath(QStringLiteral("target.xml"));
    auto write = [](const QString &where, const QByteArray &bytes) {
        QFile file(where);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    };
    // A document of the given size: a root padded with a comment.
    auto sized = [](qint64 size) {
        const QByteArray head = "<r/><!--";
        const QByteArray tail = "-->";
        return head + QByteArray(int(size - head.size() - tail.size()), 'c') + tail;
    };
    if (kind == QLatin1String("file")) {
        QVERIFY(write(path, "<r/>"));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(write(target, "<r/>"));
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("bound")) {
        QVERIFY(write(path, sized(ClParseXml::MAX_DOCUMENT_BYTES)));
    } else if (kind == QLatin1String("over")) {
        QVERIFY(write(path, sized(ClParseXml::MAX_DOCUMENT_BYTES + 1)));
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    // A pipe without a writer would hang the open: should that happen, a
    // writer opens it once the test's time allows no more, so the test ends
    // and reports the wait.
    std::atomic<bool> done{false};
    std::atomic<bool> unblocked{false};
    const int patienceMs = test_time::waitMs();
    std::thread unblock([&path, &done, &unblocked, patienceMs]() {
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < patienceMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done) {
            unblocked = true;
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    ProbeParser parser;
    const bool read = parser.readFile(path);
    done = true;
    unblock.join();
    QVERIFY2(!unblocked, "the read waited for a writer");
    QCOMPARE(read, result);
}

void TestXmlBases::createElementAndIndentation()
{
    ClCreateXml creator;
    QVERIFY(creator.toByteArray().isEmpty());
    const QDomNode root = creator.createElement(QStringLiteral("root"), QDomNode());
    const QDomNode child = creator.createElement(QStringLiteral("child"), root);
    QVERIFY(creator.setElementText(creator.createElement(QStringLiteral("leaf"), child), QStringLiteral("v")));
    creator.createElement(QStringLiteral("empty"), root);
    QVERIFY(root.isElement());
    QCOMPARE(creator.toByteArray(), QByteArray("<root>\n"
                                               " <child>\n"
                                               "  <leaf>v</leaf>\n"
                                               " </child>\n"
                                               " <empty/>\n"
                                               "</root>\n"));
}

void TestXmlBases::elementText()
{
    OpenCreator creator;
    const QDomNode root = creator.createElement(QStringLiteral("r"), QDomNode());
    QVERIFY(!creator.setElementText(QDomNode(), QStringLiteral("x")));
    QVERIFY(creator.setElementText(root, QStringLiteral("one")));
    QVERIFY(!creator.setElementText(root, QStringLiteral("one"))); // same text: one text node
    QCOMPARE(root.childNodes().count(), 1);
    QVERIFY(creator.setElementText(root, QStringLiteral("two"))); // different: the texts follow
    QCOMPARE(root.childNodes().count(), 2);
    QVERIFY(!creator.setElementText(root, QStringLiteral("two")));
    QCOMPARE(creator.toByteArray(), QByteArray("<r>onetwo</r>\n"));
    // A text node takes no text of its own.
    QVERIFY(!creator.setElementText(root.firstChild(), QStringLiteral("x")));
    // Markup in a text is escaped, not interpreted.
    const QDomNode other = creator.createElement(QStringLiteral("o"), root);
    QVERIFY(creator.setElementText(other, QStringLiteral("a<b>&")));
    QVERIFY(creator.toByteArray().contains("<o>a&lt;b>&amp;</o>"));
}

void TestXmlBases::elementAttribute_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("attributes");

    const QString untouched("a=1");
    QTest::newRow("new attribute") << "element" << "b" << "2" << true << QStringLiteral("a=1 b=2");
    QTest::newRow("replaced value") << "element" << "a" << "9" << true << QStringLiteral("a=9");
    QTest::newRow("empty value keeps the old one") << "element" << "a" << "" << false << untouched;
    QTest::newRow("empty name") << "element" << "" << "2" << false << untouched;
    QTest::newRow("null node") << "null" << "b" << "2" << false << untouched;
    QTest::newRow("text node") << "text" << "b" << "2" << false << untouched;
}

void TestXmlBases::elementAttribute()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, result);
    QFETCH(QString, attributes);
    ClCreateXml creator;
    const QDomNode root = creator.createElement(QStringLiteral("r"), QDomNode());
    QVERIFY(creator.setElementText(root, QStringLiteral("t")));
    QVERIFY(creator.setElementAttribute(root, QStringLiteral("a"), QStringLiteral("1")));
    const QDomNode node = target == QLatin1String("element") ? root
                          : target == QLatin1String("text") ? root.firstChild()
                                                            : QDomNode();
    QCOMPARE(creator.setElementAttribute(node, name, value), result);
    // Attributes are written in no fixed order: compare them sorted.
    QStringList found;
    const QDomNamedNodeMap map = root.attributes();
    for (int index = 0; index < map.count(); ++index)
        found << map.item(index).nodeName() + QLatin1Char('=') + map.item(index).nodeValue();
    found.sort();
    QCOMPARE(found.join(QLatin1Char(' ')), attributes);
    QCOMPARE(root.firstChild().nodeValue(), QStringLiteral("t"));
}

void TestXmlBases::save()
{
    ClCreateXml creator;
    const QString path = m_dir.filePath(QStringLiteral("saved.xml"));
    QVERIFY(!creator.save(path)); // empty document
    QVERIFY(!QFile::exists(path));

    const QDomNode root = creator.createElement(QStringLiteral("r"), QDomNode());
    QVERIFY(creator.setElementText(creator.createElement(QStringLiteral("a"), root), QStringLiteral("1")));
    QVERIFY(!creator.save(m_dir.filePath(QStringLiteral("no/such/folder/x.xml"))));
    QVERIFY(!creator.save(QString()));

    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(200, 'z')); // longer than the new text: it must not linger
    old.close();
    QVERIFY(creator.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("<r>\n <a>1</a>\n</r>\n"));
}

QTEST_GUILESS_MAIN(TestXmlBases)
#include "test_xml_bases.moc"
