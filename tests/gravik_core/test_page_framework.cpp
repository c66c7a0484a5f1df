// The command record, the page-state record and the page base class.
#include "common/cl_progress_indicator.h"
#include "common/common_resources.h"
#include "gravik_tool/app_info.h"
#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/el_cmd.h"
#include "tests/peers/box_closer.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <climits>

#include "tests/peers/test_time.h"

namespace {

// A page whose chain is a list of methods; it answers replies the way every
// page of the tool does.
class ChainPage : public ClBaseWidget {
public:
    // Must hold at least one name, since sendFirst() takes chain.first(). With this one-method
    // default a single answer already finishes the cycle.
    QStringList chain{QStringLiteral("getWiFiMode")};
    QString title = QStringLiteral("Wi-Fi stream");
    // A default QJsonValue is null, which makeRequest() turns into an empty "params" array.
    QJsonValue params;
    // Lets requestText() see how often makeRequest() asks for the parameters of one request.
    int paramsCalls = 0;
    // The page has no real controls. This keeps the last value the base class passed to
    // setControlsEnabled(), so tests can read the state.
    bool controlsEnabled = true;

    using ClBaseWidget::noAnswerLeft;
    using ClBaseWidget::parseReply;
    using ClBaseWidget::Reply;
    using ClBaseWidget::ReplyKind;
    using ClBaseWidget::requestScheduled;
    using ClBaseWidget::setRequestCounter;

    // The callback is the way into the chain for the first send and for a restart after silence,
    // so it must begin at the first method rather than at the current one.
    void start(int noAnswerStart)
    {
        startRequestCycle(noAnswerStart, [this] { sendFirst(); });
    }
    // Asks isHidden() rather than isVisible(): the tests never show the page, and a child of a
    // page that is not shown counts as not visible even after show() was called on it.
    bool spinnerShown() const { return !m_indicator->isHidden(); }
    QWidget *spinner() const { return m_indicator; }
    const stAppInfo &record() const { return m_appInfo; }

    QJsonValue requestParams(QString method) override
    {
        Q_UNUSED(method);
        ++paramsCalls;
        return params;
    }

    // Advances the chain by one reply. An error ends the cycle, silence goes to the base class,
    // which counts it and restarts or gives up, and an answer sends the next method or finishes.
    void slotRecvCommand(EL_CMD cmd) override
    {
        const Reply reply = parseReply(cmd);
        switch (reply.kind) {
        case ReplyKind::Error:
            failRequestCycle(errorText(reply.errorCode));
            break;
        case ReplyKind::NoAnswer:
            handleNoAnswer();
            break;
        case ReplyKind::Answer:
            // The present value is the default, so a reply without "wifi_mode" leaves the record
            // alone. In chainFinishes() the first reply sets 2 and the second, holding only
            // "wifi_width", keeps it.
            m_appInfo.wifiMode = reply.result.value(QStringLiteral("wifi_mode")).toInt(m_appInfo.wifiMode);
            // The step moves on before the comparison. With two methods the first answer takes
            // m_step from 0 to 1 and sends chain[1]; the second takes it to 2, the size of the
            // chain, and finishes.
            if (++m_step < chain.size())
                sendRequest(chain.at(m_step));
            else
                finishRequestCycle(title);
            break;
        }
    }

protected:
    void setControlsEnabled(bool enabled) override { controlsEnabled = enabled; }

private:
    void sendFirst()
    {
        // A restart can come from any step. When the third method gets no answer m_step is 2, and
        // without this reset the next answer would end the chain after one request.
        m_step = 0;
        sendRequest(chain.first());
    }
    int m_step = 0;
};

// Builds a record with the keys parseReply() reads. The result stays raw bytes, so tests can pass
// text that is not JSON at all.
EL_CMD replyRecord(const QByteArray &result, const QString &method = QStringLiteral("getWiFiMode"))
{
    EL_CMD cmd = makeTagCommand(CMD_JSONRPC());
    cmd.insert(QStringLiteral("RESULT"), result);
    cmd.insert(QStringLiteral("METHOD"), method);
    return cmd;
}

// Plays the camera for a page: answers each request, after a turn of the
// event loop, with the next scripted reply (empty bytes once the script ends).
struct ScriptedCamera {
    // Not owned. The lambdas below capture this struct by address, so it must stay alive and in
    // place while the page can still send or a reply is queued.
    ChainPage *page;
    QList<QByteArray> replies;
    QStringList sentMethods;
    QList<QJsonObject> sentRequests;
    QList<qint64> sendTimes;
    QList<int> leftAtSend;  // the page's no-answer counter at each send
    QElapsedTimer clock;

    explicit ScriptedCamera(ChainPage *p) : page(p)
    {
        clock.start();
        QObject::connect(page, &ClBaseWidget::sigSendReqCmd, page, [this](EL_CMD cmd) {
            // On a mismatch QCOMPARE returns from this lambda only: the failure is recorded, and
            // the request is neither logged nor answered.
            QCOMPARE(commandTag(cmd), CMD_JSONRPC());
            sendTimes << clock.elapsed();
            // Read before the reply is queued, so it is the count in force when the request left,
            // not the one after its answer.
            leftAtSend << page->noAnswerLeft();
            sentMethods << cmd.value(QStringLiteral("METHOD")).toString();
            sentRequests << QJsonDocument::fromJson(cmd.value(QStringLiteral("JSON")).toByteArray()).object();
            const QByteArray reply = replies.isEmpty() ? QByteArray() : replies.takeFirst();
            const QString method = sentMethods.last();
            // The zero timer lets the page's send call return before the reply arrives. A direct
            // call would enter slotRecvCommand() again from inside sendRequest(). Reply and method
            // are captured by value because the lists may change before the timer fires.
            QTimer::singleShot(0, page, [this, reply, method] { page->slotRecvCommand(replyRecord(reply, method)); });
        });
    }
};

// Takes the inside of the result object: "wifi_mode":2 becomes
// {"id":1,"jsonrpc":"2.0","result":[{"wifi_mode":2}]}. The id stays 1 for every reply, and
// chainFinishes() still passes with it for request 2, so a page does not match replies by id.
QByteArray answer(const char *members)
{
    return QByteArray(R"({"id":1,"jsonrpc":"2.0","result":[{)") + members + "}]}";
}

// Both texts are compared character for character, including the space before the line break.
const char *const kPowerText = "An error occurred in the camera. \nPlease cycle the power of the camera.";
const char *const kParamsText = "An error occurred in the camera. \nPlease confirm the parameters.";

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills the
// rows for the slot of the same name, which then runs once per row.
class TestPageFramework : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void commandTags();
    void appInfoStartsAtResetValues();
    void appInfoCopiesAreIndependent();
    void securityNames();

    void requestText_data();
    void requestText();
    void requestIdsPerPage();
    void requestIdWrapsAfterMaximum();

    void errorText_data();
    void errorText();
    void replyKinds_data();
    void replyKinds();

    void spinnerPlacement();
    void spinnerFollowsIndicatorState();
    void backAndNextEmitRecord();
    void messageBoxes();

    void chainFinishes();
    void errorStopsChain();
    void emptyAnswerRestartsChain();
    void noReplyCycleEndsInMessage();
    void stopPendingRequests_data();
    void stopPendingRequests();
};

void TestPageFramework::initTestCase()
{
    initCommonResources();
    // The signal spies keep signal arguments as QVariant, so the record type has to be known to
    // the meta-object system before a spy watches sigBackWidget or sigNextWidget.
    qRegisterMetaType<stAppInfo>();
}

void TestPageFramework::commandTags()
{
    // The tag is spelled out here so that changing its value fails a test instead of passing
    // unnoticed.
    QCOMPARE(CMD_JSONRPC(), QUuid(QStringLiteral("{fea34dda-2519-48fd-bbc6-b5a34f3033da}")));
    QVERIFY(CMD_JSONRPC() != CMD_DEVICE_CONNECTED());
    QVERIFY(CMD_DEVICE_CONNECTED() != CMD_DEVICE_DISCONNECTED());
    // A record without a tag reads as a null id. If a device tag were null, each untagged record
    // would pass for that event.
    QVERIFY(!CMD_DEVICE_DISCONNECTED().isNull());

    const EL_CMD empty;
    QVERIFY(commandTag(empty).isNull());
    QVERIFY(commandTag(empty) != CMD_JSONRPC());
    QVERIFY(empty.value(QStringLiteral("RESULT")).toByteArray().isEmpty());
    QCOMPARE(commandTag(makeTagCommand(CMD_DEVICE_CONNECTED())), CMD_DEVICE_CONNECTED());
}

void TestPageFramework::appInfoStartsAtResetValues()
{
    // Moves fields of several types away from their start values, so resetAppInfo() has something
    // to undo before the shared checks below.
    stAppInfo changed;
    changed.serialNumber = QStringLiteral("X");
    changed.dhcp = false;
    changed.wifiGop = 30;
    changed.ntpInterval = 60;
    changed.flipHorizontal = true;
    resetAppInfo(changed);

    // One set of checks serves a fresh record and a reset one, which keeps the constructor and
    // resetAppInfo() from drifting apart.
    for (const stAppInfo &info : {stAppInfo(), changed}) {
        QVERIFY(info.serialNumber.isEmpty() && info.SecurityCode.isEmpty() && info.ntpServer.isEmpty());
        QCOMPARE(info.manualSsid, false);
        QCOMPARE(info.dhcp, true);
        QCOMPARE(info.wifiEnabled, false);
        QCOMPARE(info.apWps, true);
        QCOMPARE(info.apDhcp, true);
        QCOMPARE(info.wifiWidth + info.recFps + info.uvcHeight + info.apChannel + info.apKeyMode, 0);
        QCOMPARE(info.recordEnable, true);
        QCOMPARE(info.recBitRate, 2000000);
        QCOMPARE(info.wifiBitRate, 4000000);
        QCOMPARE(info.uvcQuality, 80);
        QCOMPARE(info.wifiQuality, 80);
        QCOMPARE(info.wifiGop, -1);
        QCOMPARE(info.recGop, -1);
        QCOMPARE(info.multiFunctionMin, 0);
        QCOMPARE(info.multiFunctionMax, 3);
        QCOMPARE(info.wifiModeMin, 0);
        QCOMPARE(info.wifiModeMax, 1);
        QCOMPARE(info.ntpInterval, 1);
        QCOMPARE(info.sdAutoDelete, true);
        QCOMPARE(info.flipKind, 0);
        QCOMPARE(info.flip || info.flipVertical || info.flipHorizontal, false);
    }
}

void TestPageFramework::appInfoCopiesAreIndependent()
{
    stAppInfo source;
    source.ssid = QStringLiteral("Office");
    source.wifiMode = 1;

    stAppInfo copy(source);
    // QString shares its data between copies until one is written to. The append must detach the
    // copy and leave the source text as it was.
    copy.ssid.append(QStringLiteral("-2"));
    copy.wifiMode = 3;
    QCOMPARE(source.ssid, QStringLiteral("Office"));
    QCOMPARE(source.wifiMode, 1);

    stAppInfo assigned;
    assigned = source;
    // Writing through the index operator is the other way to change shared text, checked here
    // after assignment instead of copy construction.
    assigned.ssid[0] = QLatin1Char('X');
    QCOMPARE(source.ssid, QStringLiteral("Office"));
    QCOMPARE(assigned.ssid, QStringLiteral("Xffice"));
}

void TestPageFramework::securityNames()
{
    // The comparison goes element by element, so a changed order fails just as a changed name
    // does.
    QCOMPARE(SECURITY_NAMES,
             QStringList({"Open", "WEP", "WPAPSK_TKIP", "WPAPSK2_TKIP", "WPAPSK_AES", "WPAPSK2_AES"}));
}

void TestPageFramework::requestText_data()
{
    QTest::addColumn<QJsonValue>("params");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("paramsCalls");

    // For a null value makeRequest() asks requestParams() once and writes an empty array; for the
    // object in the next row it asks twice. An override with side effects or costly work has to
    // allow for the second call.
    QTest::newRow("no params") << QJsonValue()
                               << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"getWiFiMode","params":[]})") << 1;
    // QJsonObject keeps its keys sorted, so "enable" comes out before "type" although it is listed
    // second here.
    QTest::newRow("object") << QJsonValue(QJsonObject{{"type", 1}, {"enable", true}})
                            << QByteArray(R"({"id":1,"jsonrpc":"2.0","method":"getWiFiMode",)"
                                          R"("params":[{"enable":true,"type":1}]})")
                            << 2;
}

void TestPageFramework::requestText()
{
    QFETCH(QJsonValue, params);
    QFETCH(QByteArray, expected);
    QFETCH(int, paramsCalls);

    ChainPage page;
    page.params = params;
    // Compares the whole text. The id is 1 because each row builds a new page.
    QCOMPARE(page.makeRequest(QStringLiteral("getWiFiMode")), expected);
    QCOMPARE(page.paramsCalls, paramsCalls);
}

void TestPageFramework::requestIdsPerPage()
{
    ChainPage first;
    ChainPage second;
    // Returns the QJsonValue itself, so a missing id stays undefined and cannot compare equal to a
    // number.
    const auto idOf = [](const QByteArray &text) { return QJsonDocument::fromJson(text).object().value("id"); };
    QCOMPARE(idOf(first.makeRequest(QStringLiteral("a"))), QJsonValue(1));
    QCOMPARE(idOf(second.makeRequest(QStringLiteral("a"))), QJsonValue(1));
    // The second page has made a request in between. A counter shared by the pages would give 3
    // here instead of 2.
    QCOMPARE(idOf(first.makeRequest(QStringLiteral("b"))), QJsonValue(2));
    QCOMPARE(first.requestCounter(), 2);
    QCOMPARE(second.requestCounter(), 1);
}

void TestPageFramework::requestIdWrapsAfterMaximum()
{
    ChainPage page;
    // The counter holds the last id used. From 2147483646 the next request takes 2147483647, the
    // largest int; the one after cannot add 1 without overflow and starts again at 1, not at 0.
    page.setRequestCounter(INT_MAX - 1);
    QVERIFY(page.makeRequest(QStringLiteral("m")).startsWith(R"({"id":2147483647,)"));
    QVERIFY(page.makeRequest(QStringLiteral("m")).startsWith(R"({"id":1,)"));
    QCOMPARE(page.requestCounter(), 1);
}

void TestPageFramework::errorText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("-32602") << -32602 << kParamsText;
    QTest::newRow("-32700") << -32700 << kPowerText;
    QTest::newRow("-32600") << -32600 << kPowerText;
    QTest::newRow("-32603") << -32603 << kPowerText;
    QTest::newRow("-32061") << -32061 << kPowerText;
    // Lies between codes that have a text of their own, which shows that the codes are matched one
    // by one and not as a range.
    QTest::newRow("-32601") << -32601 << "Unknown error.";
    // parseReply() reports 0 for an error without a numeric code, such as a timeout, so this is
    // the text the user gets in that case.
    QTest::newRow("0") << 0 << "Unknown error.";
    QTest::newRow("other") << 42 << "Unknown error.";
}

void TestPageFramework::errorText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    ChainPage page;
    QCOMPARE(page.errorText(code), text);
}

void TestPageFramework::replyKinds_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("value");

    using K = ChainPage::ReplyKind;
    QTest::newRow("empty bytes") << QByteArray() << int(K::NoAnswer) << 0 << QString();
    // The USB link delivers 254 zero bytes when a read fails. They are not JSON, so the page
    // treats them as silence and tries again.
    QTest::newRow("failed read") << QByteArray(254, '\0') << int(K::NoAnswer) << 0 << QString();
    QTest::newRow("empty object") << QByteArray("{}") << int(K::NoAnswer) << 0 << QString();
    // Valid JSON, but the reply must be an object; anything else counts as no answer.
    QTest::newRow("array") << QByteArray("[1,2]") << int(K::NoAnswer) << 0 << QString();
    QTest::newRow("error with code")
        << QByteArray(R"({"error":{"code":-32061,"message":"x"},"id":1,"jsonrpc":"2.0"})") << int(K::Error) << -32061
        << QString();
    // The link's own timeout reply has a message and no code. It counts as an error, so it stops
    // the chain at once and is not retried.
    QTest::newRow("timeout") << QByteArray(R"({"error":{"message":"TIMEOUT"}})") << int(K::Error) << 0 << QString();
    // A code with a fraction is cut toward zero, not read as 0.
    QTest::newRow("code -32602.9") << QByteArray(R"({"error":{"code":-32602.9}})") << int(K::Error) << -32602
                                   << QString();
    QTest::newRow("code -32061.5") << QByteArray(R"({"error":{"code":-32061.5}})") << int(K::Error) << -32061
                                   << QString();
    QTest::newRow("code 7.99") << QByteArray(R"({"error":{"code":7.99}})") << int(K::Error) << 7 << QString();
    // -1000000000000 does not fit an int, and C++ leaves such a conversion from double undefined.
    // The code must be limited to the nearest int instead.
    QTest::newRow("code beyond int") << QByteArray(R"({"error":{"code":-1e12}})") << int(K::Error) << INT_MIN
                                     << QString();
    // Text is not converted to a number, even when it spells a known code.
    QTest::newRow("code as text") << QByteArray(R"({"error":{"code":"-32602"}})") << int(K::Error) << 0
                                  << QString();
    // The raw string needs the delimiter x because the version text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    QTest::newRow("answer") << answer(R"x("fw_version":"4.1.0(20240611)")x") << int(K::Answer) << 0
                            << QStringLiteral("4.1.0(20240611)");
    // With neither "error" nor "result" the object is still an answer. Its result is empty, so a
    // page reading it falls back on its defaults.
    QTest::newRow("answer without result") << QByteArray(R"({"id":1,"jsonrpc":"2.0"})") << int(K::Answer) << 0
                                           << QString();
}

void TestPageFramework::replyKinds()
{
    QFETCH(QByteArray, result);
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, value);

    const ChainPage::Reply reply = ChainPage::parseReply(replyRecord(result, QStringLiteral("getFWVersion")));
    QCOMPARE(int(reply.kind), kind);
    QCOMPARE(reply.errorCode, code);
    // Rows without an answer expect an empty string, which is what a missing member gives.
    QCOMPARE(reply.result.value(QStringLiteral("fw_version")).toString(), value);
    // The method comes from the record and not from the bytes, so it is known even when the reply
    // cannot be read.
    QCOMPARE(reply.method, QStringLiteral("getFWVersion"));
}

void TestPageFramework::spinnerPlacement()
{
    // The tests run at 96 dpi: scale 1.
    ChainPage page;
    QWidget *spinner = page.spinner();
    QCOMPARE(spinner->parentWidget(), &page);
    QCOMPARE(spinner->minimumSize(), QSize(200, 200));
    QCOMPARE(spinner->pos(), QPoint(125, 110));
    QVERIFY(spinner->isHidden());
}

void TestPageFramework::spinnerFollowsIndicatorState()
{
    ChainPage page;
    // children() follows the stacking order, so this label would be last if showing the spinner
    // did not raise it.
    QLabel later(&page);  // a sibling made after the spinner
    page.setIndicatorHidden(false);
    QVERIFY(page.spinnerShown());
    QCOMPARE(page.children().last(), page.spinner());  // raised above its siblings
    page.setIndicatorHidden(true);
    QVERIFY(!page.spinnerShown());
}

void TestPageFramework::backAndNextEmitRecord()
{
    ChainPage page;
    stAppInfo info;
    info.ssid = QStringLiteral("Lab");
    QVERIFY(page.setAppInfo(info));
    QSignalSpy back(&page, &ClBaseWidget::sigBackWidget);
    QSignalSpy next(&page, &ClBaseWidget::sigNextWidget);
    // Both directions must carry the page's record, or what was set on this page would be lost on
    // the way to its neighbour.
    page.slotBtnBack();
    page.slotBtnNext();
    QCOMPARE(back.size(), 1);
    QCOMPARE(next.size(), 1);
    QCOMPARE(back.first().first().value<stAppInfo>().ssid, QStringLiteral("Lab"));
    QCOMPARE(next.first().first().value<stAppInfo>().ssid, QStringLiteral("Lab"));
}

void TestPageFramework::messageBoxes()
{
    ChainPage page;
    page.setWindowTitle(QStringLiteral("SD card"));

    {
        // Has to exist before the question is asked, because askYesNo() returns only once the box
        // is answered. The block ends its life before the next closer is made, so two of them
        // never compete for one box.
        BoxCloser yes(QMessageBox::Yes);
        QCOMPARE(page.askYesNo(QStringLiteral("Really?")), int(QMessageBox::Yes));
        QCOMPARE(yes.seen.size(), 1);
        QCOMPARE(yes.seen[0].title, QStringLiteral("SD card"));
        QCOMPARE(yes.seen[0].text, QStringLiteral("Really?"));
        QCOMPARE(yes.seen[0].icon, QMessageBox::Question);
        QCOMPARE(yes.seen[0].buttonTexts, QStringList({"No", "Yes"}));
        QVERIFY(yes.seen[0].fixedSizeHint);
    }
    {
        BoxCloser no(QMessageBox::No);
        QCOMPARE(page.askYesNo(QStringLiteral("Really?")), int(QMessageBox::No));
    }

    BoxCloser ok;
    page.showMessage(QStringLiteral("Done."), QMessageBox::Warning);
    QCOMPARE(ok.seen.size(), 1);
    QCOMPARE(ok.seen[0].title, QStringLiteral("SD card"));
    QCOMPARE(ok.seen[0].icon, QMessageBox::Warning);
    QCOMPARE(ok.seen[0].buttonTexts.size(), 1);
    QVERIFY(ok.seen[0].hasWindowIcon);
    QVERIFY(ok.seen[0].fixedSizeHint);
}

void TestPageFramework::chainFinishes()
{
    ChainPage page;
    page.chain = QStringList{"getWiFiMode", "getStreamFormat"};
    ScriptedCamera camera(&page);
    camera.replies = {answer(R"("wifi_mode":2)"), answer(R"("wifi_width":1280)")};
    QSignalSpy next(&page, &ClBaseWidget::sigNextWidget);
    BoxCloser closer;
    // While the box is open: spinner hidden, controls enabled, nothing emitted yet.
    closer.probe = [&] { return !page.spinnerShown() && page.controlsEnabled && next.isEmpty(); };

    page.start(10);
    // Checked before the event loop runs, so no reply can have arrived: start() itself must show
    // the spinner and disable the controls.
    QVERIFY(page.spinnerShown());
    QVERIFY(!page.controlsEnabled);
    // The signal comes after the box is closed, so waiting for it covers the whole cycle,
    // including the message.
    QTRY_COMPARE_WITH_TIMEOUT(next.size(), 1, test_time::waitMs(5000));

    QCOMPARE(camera.sentMethods, page.chain);
    // The id counter runs on along the chain; it does not start again for each method.
    QCOMPARE(camera.sentRequests[1].value("id").toInt(), 2);
    QCOMPARE(closer.seen.size(), 1);
    QCOMPARE(closer.seen[0].text, QStringLiteral("It gave a Wi-Fi stream."));
    QCOMPARE(closer.seen[0].icon, QMessageBox::NoIcon);
    QVERIFY(closer.seen[0].pageStateAtShow);
    // The first reply's value has to survive the second reply and reach the next page.
    QCOMPARE(next.first().first().value<stAppInfo>().wifiMode, 2);
}

void TestPageFramework::errorStopsChain()
{
    ChainPage page;
    page.chain = QStringList{"getWiFiMode", "setWiFiMode"};
    ScriptedCamera camera(&page);
    camera.replies = {answer(R"("wifi_mode":0)"),
                      QByteArray(R"({"error":{"code":-32602,"message":"Invalid params"},"id":2,"jsonrpc":"2.0"})")};
    BoxCloser closer;
    // The box comes first; spinner and controls are restored after it.
    closer.probe = [&] { return page.spinnerShown() && !page.controlsEnabled; };

    page.start(10);
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(5000));
    // The box is recorded while it is still open, and the page is restored only after it closes,
    // so this needs a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(page.controlsEnabled, test_time::waitMs(5000));
    QCOMPARE(closer.seen[0].text, QString::fromUtf8(kParamsText));
    QVERIFY(closer.seen[0].pageStateAtShow);
    QVERIFY(!page.spinnerShown());
    QVERIFY(!page.requestScheduled());
    // Both methods went out once: an error is not retried.
    QCOMPARE(camera.sentMethods.size(), 2);
}

void TestPageFramework::emptyAnswerRestartsChain()
{
    ChainPage page;
    page.chain = QStringList{"getA", "getB", "getC"};
    ScriptedCamera camera(&page);
    // Only getC gets silence from the script. The script is then used up, so the restarted getA
    // gets empty bytes as well.
    camera.replies = {answer(R"("a":1)"), answer(R"("b":1)"), QByteArray()};
    BoxCloser closer;
    page.start(10);
    // More restarts may follow the fourth send, hence the lower bound here and the cut to four
    // entries below.
    QTRY_VERIFY_WITH_TIMEOUT(camera.sentMethods.size() >= 4, test_time::waitMs(5000));
    page.stopPendingRequests();
    QCOMPARE(camera.sentMethods.mid(0, 4), QStringList({"getA", "getB", "getC", "getA"}));
    // Answers leave the counter alone; only the silence after getC takes it from 10 to 9.
    QCOMPARE(camera.leftAtSend.mid(0, 4), QList<int>({10, 10, 10, 9}));
    QVERIFY(camera.sendTimes[3] - camera.sendTimes[2] >= 1000);
}

void TestPageFramework::noReplyCycleEndsInMessage()
{
    ChainPage page;
    ScriptedCamera camera(&page);  // answers nothing but empty replies
    BoxCloser closer;
    closer.probe = [&] { return page.spinnerShown() && !page.controlsEnabled; };

    page.start(10);
    const qint64 started = camera.clock.elapsed();
    // Ten sends lie at least 1000 ms apart, so the cycle takes 9 seconds and more before the
    // message; the limit leaves room above that.
    QTRY_COMPARE_WITH_TIMEOUT(closer.seen.size(), 1, test_time::waitMs(14000));
    QTRY_VERIFY_WITH_TIMEOUT(page.controlsEnabled, test_time::waitMs(2000));

    // The start value counts all sends, the first included: 10 means ten requests, not one and ten
    // repeats.
    QCOMPARE(camera.sentMethods.size(), 10);
    QVERIFY(camera.sendTimes[0] - started >= 100);
    QVERIFY(camera.sendTimes[0] - started < 1000);
    for (int i = 1; i < camera.sendTimes.size(); ++i) {
        const qint64 gap = camera.sendTimes[i] - camera.sendTimes[i - 1];
        // The upper bound shows that the pause stays the same and does not grow from one attempt
        // to the next.
        QVERIFY2(gap >= 1000 && gap < 2000, qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gap)));
    }
    QCOMPARE(closer.seen[0].text, QStringLiteral("No reply error"));
    QCOMPARE(closer.seen[0].icon, QMessageBox::NoIcon);
    QVERIFY(closer.seen[0].pageStateAtShow);
    QVERIFY(!page.spinnerShown());
    QVERIFY(!page.requestScheduled());
}

void TestPageFramework::stopPendingRequests_data()
{
    QTest::addColumn<bool>("inFlight");
    // The first send is delayed, so a page can be left before anything has gone out. The stop must
    // then cancel that send.
    QTest::newRow("first send waiting") << false;
    QTest::newRow("request in flight") << true;
}

// A page left mid-request sends nothing more and is idle when shown again:
// spinner hidden and no longer turning, controls enabled.
void TestPageFramework::stopPendingRequests()
{
    QFETCH(bool, inFlight);
    ChainPage page;
    QSignalSpy sent(&page, &ClBaseWidget::sigSendReqCmd);   // nobody answers
    page.start(10);
    QVERIFY(page.requestScheduled());
    if (inFlight)
        QTRY_COMPARE_WITH_TIMEOUT(sent.size(), 1, test_time::waitMs(2000));
    // The cast gives access to the animation. A hidden spinner whose animation still runs would
    // look right but go on using timers.
    auto *spinner = qobject_cast<ClProgressIndicator *>(page.spinner());
    QVERIFY(page.spinnerShown());
    QCOMPARE(spinner->animation()->state(), QAbstractAnimation::Running);
    QVERIFY(!page.controlsEnabled);

    page.stopPendingRequests();
    QVERIFY(!page.requestScheduled());
    QVERIFY(!page.spinnerShown());
    QCOMPARE(spinner->animation()->state(), QAbstractAnimation::Stopped);
    QVERIFY(page.controlsEnabled);
    const int before = sent.size();
    // Gives a timer left over by mistake time to fire. The count stays 0 in the first row and 1 in
    // the second.
    QTest::qWait(300);
    QCOMPARE(sent.size(), before);
}

// The pages are widgets, so this main function has to create a QApplication.
QTEST_MAIN(TestPageFramework)
#include "test_page_framework.moc"
