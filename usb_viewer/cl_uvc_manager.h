// The USB viewer's camera transport: lists the video inputs of one vendor and
// product, follows device changes, and carries one JSON-RPC request text at a
// time to the camera it addresses through the extension-unit library,
// synchronously, on the calling (GUI) thread. Each request opens its own
// library handle and releases it after the exchange.
//
// One exchange (finding the camera, opening the handle, every write and every
// poll) ends within kExchangeMs: no try and no link call starts after that
// time, and on the sim link no call waits past it. On linux a query that has
// started runs to the uvcvideo driver's control time-out, so an exchange with
// a camera that stops answering may end that much later.
// A camera whose exchange ran out of time counts as not answering: the
// following requests to it get an empty reply at once, without being sent,
// until setDevicePath names the camera of the next requests.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QStringList>

struct PemrolHandle;

class ClUvcManager : public QObject {
    Q_OBJECT
public:
    // Pauses of one exchange: after a refused write and after a pending poll.
    static constexpr int kPauseMs = 100;
    static constexpr int kMaxWrites = 20;
    static constexpr int kMaxPolls = 20;
    static constexpr int kReplyCapacity = 254;
    static constexpr int kExchangeMs = 4000;

    ClUvcManager(quint16 vendorId, quint16 productId, QObject *parent = nullptr);
    ~ClUvcManager() override;

    // Starts the process-wide device watch; 5 when it cannot run (nothing
    // emitted), else emits sigChangedDevice at once and returns 0.
    virtual int initialize();

    // The DevicePath of every video input with the manager's ids, in
    // enumeration order; false when no video input can be listed.
    bool findDevicePaths(QStringList &list);
    // The camera of the following requests.
    void setDevicePath(const QString &devicePath)
    {
        m_devicePath = devicePath;
        m_answering = true;
    }
    QString devicePath() const { return m_devicePath; }
    // A new library handle on the camera whose DevicePath equals the path
    // exactly; nullptr when there is none. The caller releases it.
    PemrolHandle *getControl(const QString &devicePath);
    // One request to the addressed camera; the reply, or empty when there is none.
    QByteArray sendRequest(const QByteArray &request);
    // False once a request to the addressed camera ran out of time.
    bool answering() const { return m_answering; }

    // The device watch, once per process; true while it exists.
    static bool createNotifyWindow();

signals:
    void sigChangedDevice();

private:
    PemrolHandle *openControl(const QString &devicePath, const QDeadlineTimer &deadline);
    static QByteArray exchange(PemrolHandle *handle, const QByteArray &request, const QDeadlineTimer &deadline);

    quint16 m_vendorId;
    quint16 m_productId;
    QString m_devicePath;
    bool m_answering = true;
};
