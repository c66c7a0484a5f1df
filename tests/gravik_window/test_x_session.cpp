// The private X server the window tests run their programs on: clients that
// connect and leave again and again, through the socket file as python-xlib
// does (xclose.py), are all served by this test's own server.
#include "tests/gravik_window/x_session.h"

#include <QLocalSocket>
#include <QtTest>

#include "tests/peers/test_time.h"

class TestXSession : public QObject {
    Q_OBJECT
private slots:
    void quickReconnectsAreAllServed();
};

// A server that resets when its last client leaves drops a client that
// connects during the reset.
void TestXSession::quickReconnectsAreAllServed()
{
    XSession x;
    QVERIFY2(x.start(), "Xvfb did not start");
    const QString path = QStringLiteral("/tmp/.X11-unix/X") + x.display().mid(1);
    // Connection set-up: little-endian, protocol 11.0, no authorisation.
    const QByteArray setup("l\0\x0b\0\0\0\0\0\0\0\0\0", 12);
    int dropped = 0;
    for (int i = 0; i < 400; ++i) {
        QLocalSocket socket;
        socket.connectToServer(path);
        bool served = socket.waitForConnected(test_time::waitMs(3000)) && socket.write(setup) == setup.size();
        // The reply's first byte: 1 success, 0 refused, 2 authorisation needed.
        served = served && socket.waitForReadyRead(test_time::waitMs(3000)) && socket.read(1) == QByteArray(1, '\1');
        if (!served)
            ++dropped;
        socket.abort();
    }
    QCOMPARE(dropped, 0);
}

QTEST_GUILESS_MAIN(TestXSession)
#include "test_x_session.moc"
