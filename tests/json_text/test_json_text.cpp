// JSON text from outside: a key named twice in one object is refused before
// the toolkit's parser sees it (the parser loses memory on some of them, which
// the sanitizer build of this test would report); everything else parses as
// the parser alone would parse it.
#include "common/json_text.h"

#include <QJsonObject>
#include <QtTest>

class TestJsonText : public QObject {
    Q_OBJECT
private slots:
    void repeatedKey_data();
    void repeatedKey();
};

void TestJsonText::repeatedKey_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("repeated");
    QTest::newRow("reply") << QByteArray(R"({"id":1,"jsonrpc":"2.0","result":[{"flip":true}]})") << false;
    QTest::newRow("array value then number") << QByteArray(R"({"p":[{}],"p":1})") << true;
    QTest::newRow("then garbage") << QByteArray(R"({"p":[1],"p":1}:1})") << true;
    QTest::newRow("nested object") << QByteArray(R"({"result":[{"a":1,"b":2,"a":3}]})") << true;
    QTest::newRow("escaped the same") << QByteArray(R"({"p":[1],"\u0070":1})") << true;
    QTest::newRow("same key in sibling objects") << QByteArray(R"([{"a":1},{"a":2}])") << false;
    QTest::newRow("same key at two levels") << QByteArray(R"({"a":{"a":1}})") << false;
    QTest::newRow("key text as a value") << QByteArray(R"({"a":"a","b":["a","a"]})") << false;
    QTest::newRow("quote and comma inside strings") << QByteArray(R"({"a\",\"a":1,"a":"x,\"a\":"})") << false;
    QTest::newRow("unterminated string") << QByteArray(R"({"a":1,"a)") << false;
    QTest::newRow("not json") << QByteArray("}}]]{\"") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestJsonText::repeatedKey()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, repeated);
    QCOMPARE(json_text::hasRepeatedKey(text), repeated);

    QJsonParseError error;
    const QJsonDocument doc = json_text::parse(text, &error);
    if (repeated) {
        QVERIFY(doc.isNull());
        QCOMPARE(error.error, QJsonParseError::IllegalValue);
    } else {
        QJsonParseError plainError;
        QCOMPARE(doc, QJsonDocument::fromJson(text, &plainError));
        QCOMPARE(error.error, plainError.error);
    }
}

QTEST_APPLESS_MAIN(TestJsonText)
#include "test_json_text.moc"
