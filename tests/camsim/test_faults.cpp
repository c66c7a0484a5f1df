// Injected faults of the simulated camera, as its doors see them.
#include "camsim/firmware.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// The params are always empty, so a method that needs some gets its ordinary error even when no
// fault applies.
QByteArray request(const QString &method, int id = 7)
{
    return QStringLiteral(R"({"id":%1,"jsonrpc":"2.0","method":"%2","params":[]})").arg(id).arg(method).toUtf8();
}

// One answer in a short form: "reply", "empty", "error CODE MESSAGE",
// "rejected", "failed" or "never".
QString describe(const Answer &answer)
{
    switch (answer.kind) {
    case Answer::Rejected:
        return QStringLiteral("rejected");
    case Answer::Failed:
        return QStringLiteral("failed");
    case Answer::Never:
        return QStringLiteral("never");
    case Answer::Reply:
        break;
    }
    // Tested before parsing, since empty text would otherwise parse to an empty object and be
    // described as an error with code 0.
    if (answer.text.isEmpty())
        return QStringLiteral("empty");
    const QJsonObject reply = QJsonDocument::fromJson(answer.text).object();
    if (reply.contains(QLatin1String("result")))
        return QStringLiteral("reply");
    const QJsonObject error = reply.value(QLatin1String("error")).toObject();
    return QStringLiteral("error %1 %2")
        .arg(error.value(QLatin1String("code")).toInt())
        .arg(error.value(QLatin1String("message")).toString());
}

} // namespace

// Rows pair a list of fault rules with the requests made and the short form of the answer to each.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void faultSequences_data();
    void faultSequences();
    void badSpecsAreRefused_data();
    void badSpecsAreRefused();
    void errorReplyEchoesTheId();
};

void TestFaults::faultSequences_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("methods");   // requests in order
    QTest::addColumn<QStringList>("answers");   // what each one gets

    QTest::newRow("no fault") << QStringList() << QStringList{"getFlip"} << QStringList{"reply"};
    // Without a count the rule lasts, and the other method in between is answered as usual.
    QTest::newRow("empty forever")
        << QStringList{"getFlip:empty"} << QStringList{"getFlip", "getFlip", "getFWVersion", "getFlip"}
        << QStringList{"empty", "empty", "reply", "empty"};
    // Only requests for the named method use up the count: requests 1, 3 and 4 come back empty,
    // and request 5 is answered.
    QTest::newRow("empty for the first three")
        << QStringList{"getFlip:empty*3"} << QStringList{"getFlip", "getFWVersion", "getFlip", "getFlip", "getFlip"}
        << QStringList{"empty", "reply", "empty", "empty", "reply"};
    QTest::newRow("older firmware lacks a method")
        << QStringList{"getSystemParamLimit:error=-32601,Method not found"}
        << QStringList{"getSystemParamLimit", "getSystemParamLimit"}
        << QStringList{"error -32601 Method not found", "error -32601 Method not found"};
    QTest::newRow("error code, default message")
        << QStringList{"getWiFiEnable:error=-32000"} << QStringList{"getWiFiEnable"}
        << QStringList{"error -32000 Camera error"};
    // The first colon ends the method name; the later one belongs to the message, while the
    // closing "*1" is taken as the count and not as text.
    QTest::newRow("message holding a colon, counted")
        << QStringList{"getWiFiMode:error=-1,TIMEOUT: camera busy*1"} << QStringList{"getWiFiMode", "getWiFiMode"}
        << QStringList{"error -1 TIMEOUT: camera busy", "reply"};
    // Rules for one method apply in the order they were added. "ok" lets a request through
    // normally and so delays the rule behind it.
    QTest::newRow("fine first, then empty, then fine")
        << QStringList{"getFlip:ok*1", "getFlip:empty*2"} << QStringList{"getFlip", "getFlip", "getFlip", "getFlip"}
        << QStringList{"reply", "empty", "empty", "reply"};
    // The first rule has no count and is never used up, so the second is not reached.
    QTest::newRow("a lasting rule hides later ones")
        << QStringList{"getFlip:reject", "getFlip:fail"} << QStringList{"getFlip", "getFlip"}
        << QStringList{"rejected", "rejected"};
    // With the three rules spent, the fourth request reaches the camera itself, which refuses the
    // empty params.
    QTest::newRow("counted kinds in turn")
        << QStringList{"setWiFiMode:pending*1", "setWiFiMode:fail*1", "setWiFiMode:reject*1"}
        << QStringList{"setWiFiMode", "setWiFiMode", "setWiFiMode", "setWiFiMode"}
        << QStringList{"never", "failed", "rejected", "error -32602 Invalid params: param1"};
    // The count is shared between methods: getFlip and getFWVersion use up one each, and
    // getModelName is answered.
    QTest::newRow("any method")
        << QStringList{"*:empty*2"} << QStringList{"getFlip", "getFWVersion", "getModelName"}
        << QStringList{"empty", "empty", "reply"};
    // A rule naming the method wins over "*" even when added after it.
    QTest::newRow("a method's own rule first")
        << QStringList{"*:empty", "getFlip:ok"} << QStringList{"getFlip", "getFWVersion"}
        << QStringList{"reply", "empty"};
    // The first request spends only the method's own rule. The second falls to the "*" rule, whose
    // count is still whole, and the third finds none left.
    QTest::newRow("own rule used up, then any")
        << QStringList{"getFlip:error=5*1", "*:empty*1"} << QStringList{"getFlip", "getFlip", "getFlip"}
        << QStringList{"error 5 Camera error", "empty", "reply"};
}

void TestFaults::faultSequences()
{
    QFETCH(QStringList, faults);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, answers);

    // A new camera for each row, as counts used up in one row would change the next.
    Firmware firmware;
    QString error;
    for (const QString &spec : faults)
        QVERIFY2(firmware.faults().add(spec, &error), qPrintable(error));
    QStringList got;
    for (const QString &method : methods)
        got << describe(firmware.answer(QStringLiteral("usb"), request(method)));
    // Comparing whole lists makes the failure name the first request that differs.
    QCOMPARE(got, answers);
}

// The second column is a part of the expected message, not its full text.
void TestFaults::badSpecsAreRefused_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("error");
    QTest::newRow("no kind") << "getWiFiMode" << "expected METHOD:KIND";
    QTest::newRow("empty kind") << "getWiFiMode:" << "expected METHOD:KIND";
    QTest::newRow("no method") << ":empty" << "expected METHOD:KIND";
    QTest::newRow("unknown kind") << "getWiFiMode:explode" << "unknown kind";
    QTest::newRow("code not a number") << "getWiFiMode:error=x" << "not a number";
    QTest::newRow("code missing") << "getWiFiMode:error=,oops" << "not a number";
    QTest::newRow("count zero") << "getWiFiMode:empty*0" << "count";
    // The count is a valid number but too large for a 32-bit int, so it is reported as a bad
    // count.
    QTest::newRow("count too large") << "getWiFiMode:empty*99999999999" << "count";
    // An "x" after the star is no count, and the complaint is about the kind instead.
    QTest::newRow("count not a number") << "getWiFiMode:empty*x" << "unknown kind";
    QTest::newRow("count alone") << "getWiFiMode:*3" << "unknown kind";
}

void TestFaults::badSpecsAreRefused()
{
    QFETCH(QString, spec);
    QFETCH(QString, error);
    FaultTable table;
    QString why;
    QVERIFY(!table.add(spec, &why));
    QVERIFY2(why.contains(error), qPrintable(why));
    // A refused spec must leave no half-read rule behind.
    QVERIFY(table.isEmpty());
}

void TestFaults::errorReplyEchoesTheId()
{
    Firmware firmware;
    QString error;
    QVERIFY(firmware.faults().add(QStringLiteral("getFlip:error=-32601,Method not found"), &error));
    // The id is the largest 32-bit signed value and must come back digit for digit. The comparison
    // is byte by byte, so it also fixes the compact form and the alphabetical order of the keys.
    QCOMPARE(firmware.answer(QStringLiteral("usb"), request(QStringLiteral("getFlip"), 2147483647)).text,
             QByteArray(R"({"error":{"code":-32601,"message":"Method not found"},"id":2147483647,"jsonrpc":"2.0"})"));
}

// Defines main() with an application object that needs no display. The moc output is included
// below because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestFaults)
#include "test_faults.moc"
