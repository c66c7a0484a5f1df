// The updater's HTTP client against real local peers: a plain HTTP server, an
// HTTPS one with a certificate made by openssl for this run, and a forwarding
// proxy that records what it carries.
#include "common/cl_communication.h"
#include "local_peers.h"
#include "tests/peers/test_time.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

// A wait for something that must happen: as long as the test's time-out allows.
const int WAIT_MS = test_time::waitMs();
// Short enough for a quick test, long against the slow route's pace.
constexpr int SHORT_INACTIVITY_MS = 1000;
// A tenth of the inactivity time, so about ten pieces in a row would have to be late before a
// client that restarts its clock on each piece could time out.
constexpr int SLOW_PIECE_INTERVAL_MS = 100;
constexpr int SLOW_PIECES = 25; // 2.5 s in all, far over the inactivity time

// The bound the size tests give the client, and how far a stream "until cut
// off" goes at most when nobody cuts it.
constexpr int BOUND_BYTES = 1024 * 1024;
// At 64 KiB every 2 ms, a stream passes BOUND_BYTES with its 17th piece and reaches this limit
// only with its 1024th, so a client that never cuts off still lets the run end.
constexpr qint64 STREAM_LIMIT_BYTES = 64 * 1024 * 1024;

// The same size gives the same bytes, so a handler and a test can build the body separately and
// compare. The factor 7 steps through all 26 letters, and i / 251 shifts the sequence by one
// letter every 251 bytes. Index 1 gives 'h', and index 251 gives 'q' where the plain sequence
// would give 'p'. The pattern thus repeats only after 6526 bytes, and a piece lost, doubled or
// swapped in transit shows up in the comparison.
QByteArray patternBody(int size)
{
    // The buffer is not filled beforehand because the loop writes every byte of it; a size of 0
    // gives an empty body.
    QByteArray body(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

// Signals of one client, collected.
struct Watch {
    // Must be built before startRequest(), since a spy records only what is emitted after it is
    // connected. Declared after the client in each test, it is also destroyed first.
    explicit Watch(ClCommunication &client)
        : finished(&client, &ClCommunication::sigFinished)
        , errors(&client, &ClCommunication::sigError)
        , progress(&client, &ClCommunication::sigProgress)
    {
    }
    // The text is the first argument of sigError. The index has to exist, so tests wait for the
    // error or compare the count before they ask for its text.
    QString error(int i) const { return errors.at(i).at(0).toString(); }

    QSignalSpy finished;
    QSignalSpy errors;
    // Argument 0 is the number of bytes received and argument 1 the total, which is how
    // bodyReceivedWhole() reads them.
    QSignalSpy progress;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() first, and calls a
// slot once per row when one with the same name plus _data exists. The servers live in the test's
// own thread, so they accept connections only while a test runs the event loop through wait(),
// qWait() or the QTRY macros. m_http and m_https serve the whole run and their request lists keep
// growing, which is why tests compare them with a count taken beforehand.
class TestClCommunication : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bodyReceivedWhole();
    void httpErrorStatus_data();
    void httpErrorStatus();
    void unreachableServer();
    void redirectNotFollowed();
    void stalledTransferTimesOut();
    void slowSteadyTransferNotTimedOut();
    void inactivityOnlyShortened_data();
    void inactivityOnlyShortened();
    void stopEndsTransferSilently();
    void stopWithoutTransfer();
    void newRequestIgnoresOldReply();
    void selfSignedCertificateRefused_data();
    void selfSignedCertificateRefused();
    void trustedCertificateAccepted_data();
    void trustedCertificateAccepted();
    void requestThroughProxy();
    void proxyCredentialsFromProxyObject();
    void emptyProxyAddressKeepsProxy();
    void bodyBound_data();
    void bodyBound();
    void bodyWrittenToSink();
    void bodyEncoding_data();
    void bodyEncoding();
    void headAndFramingBound_data();
    void headAndFramingBound();

private:
    // The target needs its leading slash, because baseUrl() ends with the port. The port is known
    // only once m_http has started, so this cannot be used before initTestCase().
    QUrl httpUrl(const char *target) const { return QUrl(m_http.baseUrl() + QLatin1String(target)); }
    QByteArray stallRest(); // sends the rest of the stalled body

    LocalHttpServer m_http;
    LocalHttpServer m_https;
    // Removes its folder when the test object is destroyed, so the files openssl writes there do
    // not outlive the run.
    QTemporaryDir m_certDir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QByteArray m_body = patternBody(200 * 1024);
    // The /stall route sends the first 2000 of these bytes, and stallRest() sends the other 2000.
    QByteArray m_stallBody = patternBody(4000);
    // The connection of the latest /stall request; a newer one replaces it. It turns null by
    // itself when the socket object is deleted, so stallRest() can be called after the client has
    // dropped the connection.
    QPointer<QTcpSocket> m_stalled;
    // Restarted by each /stall request once its half body is written; stalledTransferTimesOut()
    // reads the length of the silence from it.
    QElapsedTimer m_sinceStallWrite;
};

// Runs once before the tests. A check that fails here makes Qt Test skip all of them, since none
// can work without the servers and routes set up here.
void TestClCommunication::initTestCase()
{
    QVERIFY(m_http.start());

    m_http.route("/body", [this](QTcpSocket *s, const PeerRequest &) {
        writeResponse(s, 200, "OK", m_body, {{"Content-Type", "application/octet-stream"}});
    });
    // The redirect carries a body of its own, so a client that stays with this answer ends with
    // different data from one that goes on to /body and gets m_body.
    m_http.route("/redirect", [](QTcpSocket *s, const PeerRequest &) {
        writeResponse(s, 302, "Found", "moved to body", {{"Location", "/body"}});
    });
    for (const auto &status : {qMakePair(403, QByteArray("Forbidden")), qMakePair(404, QByteArray("Not Found")),
                               qMakePair(500, QByteArray("Internal Server Error")),
                               qMakePair(503, QByteArray("Service Unavailable"))}) {
        // The pair is captured by value because the handler runs long after the loop variable is
        // gone. 404 becomes the target /status/404, answered with reason "Not Found" and body
        // "error page Not Found".
        m_http.route("/status/" + QByteArray::number(status.first), [status](QTcpSocket *s, const PeerRequest &) {
            writeResponse(s, status.first, status.second, "error page " + status.second);
        });
    }
    // Half the body, then silence until the test sends the rest.
    m_http.route("/stall", [this](QTcpSocket *s, const PeerRequest &) {
        // The head promises all 4000 bytes, so after the first 2000 the client has to treat the
        // transfer as unfinished and not as a short body.
        writeHead(s, 200, "OK", m_stallBody.size(), {{"Connection", "close"}});
        s->write(m_stallBody.left(m_stallBody.size() / 2));
        // Hands the bytes to the system before the clock starts. Left in the socket's buffer, they
        // would go out only when the event loop runs again, and the measured silence would include
        // that delay.
        s->flush();
        m_sinceStallWrite.start();
        m_stalled = s;
    });
    // One small piece every interval, well inside the inactivity time.
    m_http.route("/slow", [](QTcpSocket *s, const PeerRequest &) {
        const QByteArray body = patternBody(SLOW_PIECES * 10);
        writeHead(s, 200, "OK", body.size(), {{"Connection", "close"}});
        // The timer is a child of the socket, so it stops with it if the client leaves early. The
        // counter is held through a shared pointer because the lambda is not mutable and could not
        // change a plain captured int.
        auto *pace = new QTimer(s);
        auto sent = std::make_shared<int>(0);
        QObject::connect(pace, &QTimer::timeout, s, [s, pace, body, sent]() {
            s->write(body.mid(*sent * 10, 10));
            // The pieces start at offsets 0, 10 and so on up to 240, so the 25th completes the 250
            // bytes the head announced. disconnectFromHost() still sends what is waiting to be
            // written before it closes.
            if (++*sent == SLOW_PIECES) {
                pace->stop();
                s->disconnectFromHost();
            }
        });
        pace->start(SLOW_PIECE_INTERVAL_MS);
    });

    QVERIFY2(QSslSocket::supportsSsl(), "the toolkit has no TLS backend");
    QVERIFY(m_certDir.isValid());
    QString failure;
    QVERIFY2(makeSelfSignedCertificate(m_certDir.path(), &m_certificate, &m_key, &failure), qPrintable(failure));
    m_https.setTls(m_certificate, m_key);
    QVERIFY(m_https.start());
    // Bodies for the bound: exactly the bound, a claim far over it followed by
    // silence, and streams that go on until the client cuts them off.
    m_http.route("/bound/exact", [](QTcpSocket *s, const PeerRequest &) {
        writeResponse(s, 200, "OK", patternBody(BOUND_BYTES));
    });
    m_http.route("/bound/one-over", [](QTcpSocket *s, const PeerRequest &) {
        writeResponse(s, 200, "OK", patternBody(BOUND_BYTES + 1));
    });
    m_http.route("/bound/claim", [](QTcpSocket *s, const PeerRequest &) {
        // Claims 1100 MiB but sends 8 bytes. The client has to refuse because of the claimed
        // length: the received bytes never reach the bound, and waiting for more would end in a
        // time-out, whose text is empty.
        writeHead(s, 200, "OK", qint64(1100) * 1024 * 1024, {{"Connection", "close"}});
        s->write("<update>"); // and then nothing more
    });
    m_http.route("/bound/stream", [](QTcpSocket *s, const PeerRequest &) {
        // A negative length leaves Content-Length out, so nothing in the head reveals the size and
        // the client can notice the excess only by counting what arrives.
        streamBody(s, -1, 64 * 1024, 2, STREAM_LIMIT_BYTES);
    });
    m_http.route("/bound/lying", [](QTcpSocket *s, const PeerRequest &) {
        // Content-Length decides where an HTTP body ends, so the bytes sent after the first 100
        // are not part of it and the bound is not touched.
        streamBody(s, 100, 64 * 1024, 2, STREAM_LIMIT_BYTES); // claims little, sends on
    });
    m_https.route("/secure", [](QTcpSocket *s, const PeerRequest &) { writeResponse(s, 200, "OK", "secret body"); });
}

// Completes the latest /stall answer and closes its connection. It returns the whole body the
// client should then hold, or an empty array when there is no such socket any more; tests that
// have already stopped their client ignore the result.
QByteArray TestClCommunication::stallRest()
{
    if (!m_stalled)
        return QByteArray();
    m_stalled->write(m_stallBody.mid(m_stallBody.size() / 2));
    m_stalled->disconnectFromHost();
    return m_stallBody;
}

void TestClCommunication::bodyReceivedWhole()
{
    ClCommunication client;
    Watch watch(client);
    client.startRequest(httpUrl("/body"));
    // Checked before the event loop has run, so the client has to count as transferring from
    // startRequest() on and not from the first bytes.
    QVERIFY(client.isTransferring());
    QVERIFY(watch.finished.wait(WAIT_MS));

    QCOMPARE(watch.finished.count(), 1);
    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(client.getData(), m_body);
    QVERIFY(!client.isTransferring());
    QVERIFY(!watch.progress.isEmpty());
    const QList<QVariant> last = watch.progress.last();
    // The last report must give the full size both as received and as total, 204800 of 204800
    // here.
    QCOMPARE(last.at(0).toLongLong(), qlonglong(m_body.size()));
    QCOMPARE(last.at(1).toLongLong(), qlonglong(m_body.size()));

    // The buffer is the owner's to empty; the next body is not appended to it.
    client.clearData();
    QVERIFY(client.getData().isEmpty());
    // This body differs from the first one, so bytes left over from /body would spoil the
    // comparison.
    client.startRequest(httpUrl("/redirect"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    QCOMPARE(client.getData(), QByteArray("moved to body"));
}

void TestClCommunication::httpErrorStatus_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("reason");
    QTest::newRow("403") << QByteArray("/status/403") << QString("Forbidden");
    QTest::newRow("404") << QByteArray("/status/404") << QString("Not Found");
    QTest::newRow("500") << QByteArray("/status/500") << QString("Internal Server Error");
    QTest::newRow("503") << QByteArray("/status/503") << QString("Service Unavailable");
    // No route exists for this target, so the 404 comes from the server's own answer to unknown
    // targets and not from a /status handler.
    QTest::newRow("unrouted") << QByteArray("/no/such/file") << QString("Not Found");
}

void TestClCommunication::httpErrorStatus()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, reason);

    ClCommunication client;
    Watch watch(client);
    const QUrl url(m_http.baseUrl() + QString::fromLatin1(target));
    client.startRequest(url);
    QVERIFY(watch.errors.wait(WAIT_MS));
    QTest::qWait(50); // nothing else follows

    QCOMPARE(watch.errors.count(), 1);
    QCOMPARE(watch.finished.count(), 0);
    // The toolkit's own description, naming the URL and the server's reason.
    QVERIFY2(watch.error(0).contains(QStringLiteral("server replied: ") + reason), qPrintable(watch.error(0)));
    QVERIFY2(watch.error(0).contains(url.toString()), qPrintable(watch.error(0)));
    QVERIFY(!client.isTransferring());
}

void TestClCommunication::unreachableServer()
{
    quint16 closedPort;
    {
        // The system picks a free port, and leaving the block destroys the probe and closes that
        // port again. Nobody listens there afterwards, so the connection is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    ClCommunication client;
    Watch watch(client);
    client.startRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/body").arg(closedPort)));
    QVERIFY(watch.errors.wait(WAIT_MS));
    QCOMPARE(watch.errors.count(), 1);
    QVERIFY(!watch.error(0).isEmpty());
    QCOMPARE(watch.finished.count(), 0);
}

void TestClCommunication::redirectNotFollowed()
{
    ClCommunication client;
    Watch watch(client);
    const int before = m_http.requests().size();
    client.startRequest(httpUrl("/redirect"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    // Leaves time for a second request to reach the server, in case the client did follow the
    // redirect after reporting the end.
    QTest::qWait(50);

    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(client.getData(), QByteArray("moved to body"));
    // The server saw the redirect's request and no other.
    QCOMPARE(m_http.requests().size(), before + 1);
    QCOMPARE(m_http.requests().last().target, QByteArray("/redirect"));
}

void TestClCommunication::stalledTransferTimesOut()
{
    ClCommunication client(nullptr, SHORT_INACTIVITY_MS);
    Watch watch(client);
    client.startRequest(httpUrl("/stall"));

    // The inactivity time itself has to pass before the error can come, so it is added to the
    // normal wait.
    QVERIFY(watch.errors.wait(SHORT_INACTIVITY_MS + WAIT_MS));
    const qint64 silence = m_sinceStallWrite.elapsed();
    QCOMPARE(watch.errors.count(), 1);
    QCOMPARE(watch.error(0), QString()); // a time-out has an empty text
    // The clock started when the half body was written, before the client could read it, so a
    // correct time-out cannot come earlier than this.
    QVERIFY2(silence >= SHORT_INACTIVITY_MS, qPrintable(QString::number(silence)));
    QCOMPARE(client.getData(), m_stallBody.left(m_stallBody.size() / 2));
    // The transfer goes on until its owner stops it; when data resumes it ends
    // normally.
    QVERIFY(client.isTransferring());
    QCOMPARE(watch.finished.count(), 0);

    const QByteArray whole = stallRest();
    QVERIFY(watch.finished.wait(WAIT_MS));
    QCOMPARE(client.getData(), whole);
    // Still the one time-out from before: resuming and finishing must not add another error.
    QCOMPARE(watch.errors.count(), 1);
}

// The transfer takes 2500 ms against an inactivity time of 1000 ms, so it succeeds only if the
// time is measured from the latest data and not from the start of the request.
void TestClCommunication::slowSteadyTransferNotTimedOut()
{
    ClCommunication client(nullptr, SHORT_INACTIVITY_MS);
    Watch watch(client);
    client.startRequest(httpUrl("/slow"));
    QVERIFY(watch.finished.wait(SLOW_PIECES * SLOW_PIECE_INTERVAL_MS + WAIT_MS));

    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(client.getData(), patternBody(SLOW_PIECES * 10));
    // Half the pieces, 12 of 25, is enough because several may arrive in one read on a loaded
    // machine. A body delivered all at once would still fail.
    QVERIFY(watch.progress.count() >= SLOW_PIECES / 2); // it did arrive piece by piece
}

// Only a positive value below 60000 is taken as asked; zero, negative and larger values all give
// 60000. The limit is written out as a number, so changing the constant makes the first row fail.
void TestClCommunication::inactivityOnlyShortened_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("used");
    QTest::newRow("default") << ClCommunication::INACTIVITY_TIMEOUT_MS << 60000;
    QTest::newRow("shorter") << 250 << 250;
    QTest::newRow("longer") << 120000 << 60000;
    QTest::newRow("zero") << 0 << 60000;
    QTest::newRow("negative") << -5 << 60000;
}

void TestClCommunication::inactivityOnlyShortened()
{
    QFETCH(int, asked);
    QFETCH(int, used);
    QCOMPARE(ClCommunication(nullptr, asked).inactivityTimeout(), used);
}

void TestClCommunication::stopEndsTransferSilently()
{
    ClCommunication client(nullptr, SHORT_INACTIVITY_MS);
    Watch watch(client);
    client.startRequest(httpUrl("/stall"));
    // Waits until the first half has arrived, so that the stop hits a transfer in progress and not
    // a connection still being made.
    QTRY_VERIFY_WITH_TIMEOUT(!client.getData().isEmpty(), WAIT_MS);

    client.slotStop();
    QVERIFY(!client.isTransferring());
    // Neither the aborted reply nor the stopped timer reports anything.
    QTest::qWait(SHORT_INACTIVITY_MS + 200);
    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(watch.finished.count(), 0);
    stallRest();
}

void TestClCommunication::stopWithoutTransfer()
{
    // With 100 ms of inactivity time and a wait of 300 ms, a timer wrongly started by stopping an
    // idle client would show up as an error.
    ClCommunication client(nullptr, 100);
    Watch watch(client);
    client.slotStop();
    QTest::qWait(300);
    QVERIFY(!client.isTransferring());
    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(watch.finished.count(), 0);
}

// Three requests on one client: one stopped halfway, one answered 404 and one that succeeds. The
// final counts, one error and one finish, leave no room for a signal from the stopped one.
void TestClCommunication::newRequestIgnoresOldReply()
{
    ClCommunication client(nullptr, SHORT_INACTIVITY_MS);
    Watch watch(client);
    client.startRequest(httpUrl("/stall"));
    QTRY_VERIFY_WITH_TIMEOUT(!client.getData().isEmpty(), WAIT_MS);

    // Stopped and replaced at once: the old reply's end, whenever it comes,
    // belongs to no transfer of this client.
    client.slotStop();
    client.clearData();
    client.startRequest(httpUrl("/status/404"));
    QVERIFY(watch.errors.wait(WAIT_MS));
    // Ends the old connection on the server's side while the client is between transfers, the
    // moment at which a late signal could be taken for one of a newer request.
    stallRest();
    client.clearData(); // the owner's part between transfers
    client.startRequest(httpUrl("/body"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    QTest::qWait(100);

    QCOMPARE(watch.errors.count(), 1);
    QVERIFY(watch.error(0).contains(QLatin1String("Not Found")));
    QCOMPARE(watch.finished.count(), 1);
    QCOMPARE(client.getData(), m_body);
}

// URL schemes are not case-sensitive, so both spellings must lead to the same certificate check.
// trustedCertificateAccepted_data() uses these rows too.
void TestClCommunication::selfSignedCertificateRefused_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("lower case") << QString("https");
    QTest::newRow("capitals") << QString("HTTPS");
}

void TestClCommunication::selfSignedCertificateRefused()
{
    QFETCH(QString, scheme);
    ClCommunication client;
    Watch watch(client);
    const int before = m_https.requests().size();
    client.startRequest(QUrl(QStringLiteral("%1://127.0.0.1:%2/secure").arg(scheme).arg(m_https.serverPort())));

    // First the certificate's errors, then the toolkit's end of the reply.
    QTRY_COMPARE_WITH_TIMEOUT(watch.errors.count(), 2, WAIT_MS);
    const QString sslText = watch.error(0);
    QVERIFY2(sslText.startsWith(QLatin1String("SSL Errors: ")), qPrintable(sslText));
    QVERIFY(sslText.endsWith(QLatin1Char('\n')));
    // The expected words are taken from Qt itself, so the test does not depend on how the toolkit
    // phrases the error.
    QVERIFY2(sslText.contains(QSslError(QSslError::SelfSignedCertificate).errorString()), qPrintable(sslText));
    QVERIFY(!watch.error(1).isEmpty());
    QTest::qWait(50);
    QCOMPARE(watch.errors.count(), 2);
    QCOMPARE(watch.finished.count(), 0);
    QVERIFY(client.getData().isEmpty());
    // The request itself never reached the server.
    QCOMPARE(m_https.requests().size(), before);
}

void TestClCommunication::trustedCertificateAccepted_data()
{
    selfSignedCertificateRefused_data();
}

void TestClCommunication::trustedCertificateAccepted()
{
    QFETCH(QString, scheme);
    // The request carries the toolkit's default TLS configuration: trusting the
    // certificate there is what lets the same server through.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.setCaCertificates(saved.caCertificates() << m_certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);

    // The full inactivity time: on a loaded machine the handshake alone has
    // taken longer than the short one.
    ClCommunication client;
    Watch watch(client);
    client.startRequest(QUrl(QStringLiteral("%1://127.0.0.1:%2/secure").arg(scheme).arg(m_https.serverPort())));
    // The result is only stored here. A failing QVERIFY returns from the function at once and
    // would skip the line that restores the configuration.
    const bool finished = watch.finished.wait(WAIT_MS);
    QSslConfiguration::setDefaultConfiguration(saved);

    QVERIFY(finished);
    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(client.getData(), QByteArray("secret body"));
}

void TestClCommunication::requestThroughProxy()
{
    LocalHttpProxy proxy;
    QVERIFY(proxy.start());
    ClCommunication client;
    Watch watch(client);
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));

    // m_http has served earlier tests, so its count is compared with this one, while the proxy is
    // new and can be checked for exactly one request.
    const int before = m_http.requests().size();
    client.startRequest(httpUrl("/body"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(client.getData(), m_body);

    // The proxy got the absolute URL and passed it on to the server.
    QCOMPARE(proxy.requests().size(), 1);
    QCOMPARE(proxy.requests().at(0).method, QByteArray("GET"));
    // A client sends a plain HTTP request to a proxy with the full URL on the request line; the
    // server behind it sees only the path, as checked below.
    QCOMPARE(proxy.requests().at(0).target, httpUrl("/body").toString().toLatin1());
    QCOMPARE(m_http.requests().size(), before + 1);
    QCOMPARE(m_http.requests().last().target, QByteArray("/body"));
}

void TestClCommunication::proxyCredentialsFromProxyObject()
{
    LocalHttpProxy proxy;
    QVERIFY(proxy.start());
    proxy.requireCredentials("updater", "s3cret");
    ClCommunication client;
    Watch watch(client);
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port(),
                                  QStringLiteral("updater"), QStringLiteral("s3cret")));

    client.startRequest(httpUrl("/body"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    QCOMPARE(watch.errors.count(), 0);
    QCOMPARE(client.getData(), m_body);
    // Asked once, answered with the credentials the proxy object carries.
    QCOMPARE(proxy.requests().last().headers.value("proxy-authorization"),
             "Basic " + QByteArray("updater:s3cret").toBase64());
}

// The two later setProxy() calls pass an empty host name, one with type NoProxy and one with only
// a port, and neither may replace the first proxy. The body alone would not prove that, since
// m_http can also be reached directly; the proxy's own request count does.
void TestClCommunication::emptyProxyAddressKeepsProxy()
{
    LocalHttpProxy proxy;
    QVERIFY(proxy.start());
    ClCommunication client;
    Watch watch(client);
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    client.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString(), 3128));

    client.startRequest(httpUrl("/body"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    QCOMPARE(client.getData(), m_body);
    QCOMPARE(proxy.requests().size(), 1);
}

// The bound is inclusive: 1048576 bytes are accepted and 1048577 are refused.
void TestClCommunication::bodyBound_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("exactly the bound") << QByteArray("/bound/exact") << true;
    QTest::newRow("one byte over") << QByteArray("/bound/one-over") << false;
    QTest::newRow("huge length claimed, then silence") << QByteArray("/bound/claim") << false;
    QTest::newRow("no length, until cut off") << QByteArray("/bound/stream") << false;
    QTest::newRow("small length claimed, more sent") << QByteArray("/bound/lying") << true;
}

void TestClCommunication::bodyBound()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, accepted);

    // The full inactivity time: a refusal never waits for a stall.
    ClCommunication client;
    client.setMaximumSize(BOUND_BYTES);
    QCOMPARE(client.maximumSize(), qint64(BOUND_BYTES));
    Watch watch(client);
    client.startRequest(QUrl(m_http.baseUrl() + QString::fromLatin1(target)));
    // Either signal ends the wait, so a wrong outcome fails at the checks below with its counts
    // and not after a full wait for the expected signal.
    QVERIFY(QTest::qWaitFor([&watch]() { return !watch.finished.isEmpty() || !watch.errors.isEmpty(); }, WAIT_MS));
    QTest::qWait(50); // nothing else follows
    QVERIFY(!client.isTransferring());
    if (accepted) {
        QCOMPARE(watch.errors.count(), 0);
        QCOMPARE(watch.finished.count(), 1);
        // The accepted rows have bodies of different sizes, so only the limits are checked here.
        QVERIFY(client.getData().size() <= BOUND_BYTES);
        QVERIFY(!client.getData().isEmpty());
        return;
    }
    QCOMPARE(watch.finished.count(), 0);
    QCOMPARE(watch.errors.count(), 1);
    // The text also tells a refusal from a time-out, whose text is empty.
    QCOMPARE(watch.error(0), tooLargeText(BOUND_BYTES));
    // Never more than the bound is kept.
    QVERIFY(client.getData().size() <= BOUND_BYTES);
}

void TestClCommunication::bodyWrittenToSink()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared before the client, so the file outlives the object that writes to it.
    QFile sink(folder.filePath(QStringLiteral("body.part")));
    QVERIFY(sink.open(QIODevice::WriteOnly));

    ClCommunication client;
    Watch watch(client);
    client.setSink(&sink);
    client.startRequest(httpUrl("/body"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    // Closing writes out what QFile still buffers. The file is then opened again for reading, as
    // it was open for writing only.
    sink.close();
    QCOMPARE(watch.errors.count(), 0);
    QVERIFY(client.getData().isEmpty());
    QVERIFY(sink.open(QIODevice::ReadOnly));
    QCOMPARE(sink.readAll(), m_body);
    QVERIFY(!watch.progress.isEmpty()); // progress is told as before

    // Without a sink the next body is kept in memory again.
    client.setSink(nullptr);
    client.startRequest(httpUrl("/body"));
    QVERIFY(watch.finished.wait(WAIT_MS));
    QCOMPARE(client.getData(), m_body);
}

void TestClCommunication::bodyEncoding_data()
{
    QTest::addColumn<QByteArray>("encoding"); // empty: no Content-Encoding
    QTest::addColumn<bool>("accepted");
    QTest::newRow("none") << QByteArray() << true;
    QTest::newRow("identity") << QByteArray("identity") << true;
    // The value has to be compared without regard to case or surrounding spaces.
    QTest::newRow("Identity, spaced") << QByteArray(" Identity ") << true;
    QTest::newRow("gzip") << QByteArray("gzip") << false;
    QTest::newRow("deflate") << QByteArray("deflate") << false;
    QTest::newRow("br") << QByteArray("br") << false;
}

void TestClCommunication::bodyEncoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, accepted);
    // The refused rows all get the same gzip data, whatever coding they name: roughly 400 KiB that
    // would inflate to 64 MiB. A client that unpacked it would hold data, which the last check of
    // the test rules out.
    const QByteArray body = encoding.isEmpty() || accepted ? m_body : gzipOfZeros(64 * 1024 * 1024);
    LocalHttpServer server;
    QVERIFY(server.start());
    // Capturing by reference works because body and encoding are declared before the server and so
    // outlive it, and the handler runs only while this function waits.
    server.route("/encoded", [&](QTcpSocket *s, const PeerRequest &) {
        writeResponse(s, 200, "OK", body,
                      encoding.isEmpty() ? PeerHeaders{} : PeerHeaders{{"Content-Encoding", encoding}});
    });
    ClCommunication client;
    Watch watch(client);
    client.startRequest(QUrl(server.baseUrl() + QStringLiteral("/encoded")));
    QVERIFY(QTest::qWaitFor([&watch]() { return !watch.finished.isEmpty() || !watch.errors.isEmpty(); }, WAIT_MS));
    QTest::qWait(50); // nothing else follows
    // The client asks for the bytes as they are, and takes nothing else.
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(server.requests().first().headers.value("accept-encoding"), QByteArray("identity"));
    QVERIFY(!client.isTransferring());
    if (accepted) {
        QCOMPARE(watch.errors.count(), 0);
        QCOMPARE(client.getData(), m_body);
        return;
    }
    QCOMPARE(watch.finished.count(), 0);
    QCOMPARE(watch.errors.count(), 1);
    QCOMPARE(watch.error(0), encodedText(QString::fromLatin1(encoding)));
    QVERIFY(client.getData().isEmpty());
}

namespace {

// A chunked body: the pieces, each with its size line, and the last chunk.
QByteArray chunked(const QByteArray &body, int pieceBytes)
{
    QByteArray out;
    // pieceBytes must be positive, or the loop would not advance. An empty body skips the loop and
    // gives only the last chunk.
    for (int at = 0; at < body.size(); at += pieceBytes) {
        const QByteArray piece = body.mid(at, pieceBytes);
        // Chunk sizes are written in hexadecimal: a piece of 1024 bytes is preceded by "400". The
        // size is taken from the piece itself because the last one may be shorter than pieceBytes.
        out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

} // namespace

void TestClCommunication::headAndFramingBound_data()
{
    // What the server sends first, and then again and again until the client
    // goes away (nothing when the filler is empty).
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<QByteArray>("filler");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("secure"); // over TLS, with a certificate trusted for the row
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // These two rows are run over both transports, so that the bound is shown to hold for
    // encrypted connections as well.
    for (const bool secure : {false, true}) {
        const char *over = secure ? ", over TLS" : "";
        QTest::addRow("header line that never ends%s", over)
            << QByteArray("HTTP/1.1 200 OK\r\nX-Long: ") << QByteArray(16 * 1024, 'a') << false << secure;
        QTest::addRow("chunk size -1, then bytes without end%s", over)
            << chunkedHead + "-1" << QByteArray(16 * 1024, 'a') << false << secure;
    }
    // Each line is complete and only 12 bytes long, so a limit on the length of one line would not
    // catch this; the head has to be bounded as a whole.
    QTest::newRow("header lines that never end") << QByteArray("HTTP/1.1 200 OK\r\n")
                                                 << QByteArray("X-Again: b\r\n").repeated(1024) << false << false;
    QTest::newRow("status line that never ends") << QByteArray("HTTP/1.1 200 ") << QByteArray(16 * 1024, 'a')
                                                 << false << false;
    // Zeros are valid hexadecimal digits, so the size line stays well formed however long it grows
    // and only its length can give it away. The valid chunk before it shows that the bound still
    // applies once body data has arrived.
    QTest::newRow("chunk-size line that never ends, after a chunk")
        << chunkedHead + "5\r\nhello\r\n" << QByteArray(16 * 1024, '0') << false << false;
    // Heads and framing a real server may send.
    QByteArray longHead = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    // Each line adds 213 bytes to a start of 36, so the loop stops after 289 lines at 61593 bytes.
    // The Content-Length line and the blank line bring the head to 61614, which MAX_HEAD_BYTES has
    // to allow.
    while (longHead.size() < 60 * 1024)
        longHead += "X-Padding: " + QByteArray(200, 'p') + "\r\n";
    QTest::newRow("head of 60 KiB") << longHead + "Content-Length: 4\r\n\r\nbody" << QByteArray() << true << false;
    // The 4096 chunks add 7 bytes of framing each, about 28 KiB in all, to a body of 4 MiB. The
    // row fails if body bytes are counted towards the bound on head and framing.
    QTest::newRow("chunked body of 4 MiB in 1 KiB chunks")
        << chunkedHead + chunked(patternBody(4 * 1024 * 1024), 1024) << QByteArray() << true << false;
    // No test row here sets a maximum size, so the client's default has to let 8 MiB through.
    const QByteArray large = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(8 * 1024 * 1024) + "\r\n\r\n" + patternBody(8 * 1024 * 1024);
    QTest::newRow("body of 8 MiB") << large << QByteArray() << true << false;
    QTest::newRow("body of 8 MiB, over TLS") << large << QByteArray() << true << true;
}

void TestClCommunication::headAndFramingBound()
{
    QFETCH(QByteArray, prefix);
    QFETCH(QByteArray, filler);
    QFETCH(bool, accepted);
    QFETCH(bool, secure);
    LocalHttpServer server;
    QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    if (secure) {
        server.setTls(m_certificate, m_key);
        QSslConfiguration trusting = saved;
        trusting.setCaCertificates(saved.caCertificates() << m_certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    // Restores the default configuration however the function is left, including a QVERIFY that
    // fails and returns early. It refers to saved, which is declared before it and so still exists
    // when the guard runs.
    const auto restore = qScopeGuard([&saved]() { QSslConfiguration::setDefaultConfiguration(saved); });
    QVERIFY(server.start());
    server.route("/framed", [&](QTcpSocket *s, const PeerRequest &) {
        if (filler.isEmpty()) {
            s->write(prefix);
            s->disconnectFromHost();
        } else {
            // Sends 16 KiB or less every millisecond, so a client without a bound would be fed up
            // to 64 MiB before the connection closes.
            streamBytes(s, prefix, filler, 1, STREAM_LIMIT_BYTES);
        }
    });
    // The full inactivity time: the bound never waits for a stall.
    ClCommunication client;
    Watch watch(client);
    client.startRequest(QUrl(server.baseUrl() + QStringLiteral("/framed")));
    QVERIFY(QTest::qWaitFor([&watch]() { return !watch.finished.isEmpty() || !watch.errors.isEmpty(); }, WAIT_MS));
    QTest::qWait(50); // nothing else follows
    QVERIFY(!client.isTransferring());
    if (accepted) {
        QCOMPARE(watch.errors.count(), 0);
        QCOMPARE(watch.finished.count(), 1);
        // With a Content-Length, the body stands unchanged at the end of the prefix. In the
        // chunked row size lines are mixed into it, so the result is compared with the pattern the
        // chunks were cut from.
        QVERIFY(prefix.endsWith(client.getData()) || prefix.contains("chunked"));
        if (prefix.contains("chunked"))
            QCOMPARE(client.getData(), patternBody(4 * 1024 * 1024));
        return;
    }
    QCOMPARE(watch.finished.count(), 0);
    QCOMPARE(watch.errors.count(), 1);
    // Ended as a body over its bound is, by the client itself.
    QCOMPARE(watch.error(0), tooLargeText(ClCommunication::MAX_HEAD_BYTES));
}

// Provides a main() with a QCoreApplication, so the test needs no display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClCommunication)
#include "test_cl_communication.moc"
