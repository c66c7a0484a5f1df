// The camera's USB cable: a local socket in the simulated-camera folder that
// the sim backends see as one attached camera. Destroying the door unplugs it.
#pragma once

#include "camsim/xu_engine.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>

class QLocalServer;
class QLocalSocket;

class UsbDoor : public QObject {
    Q_OBJECT
public:
    UsbDoor(XuEngine *engine, QJsonObject identity, QObject *parent = nullptr);
    ~UsbDoor() override;

    // Plugs the camera in as `<folder>/<name>.usb`.
    bool plug(const QString &folder, const QString &name, QString *error);
    void unplug();
    QString socketPath() const { return m_path; }

private:
    void onConnection();
    void onReadyRead(QLocalSocket *socket);
    QByteArray handle(uint32_t op, const QByteArray &payload);

    XuEngine *m_engine;
    QJsonObject m_identity;
    QLocalServer *m_server = nullptr;
    QString m_path;
    QHash<QLocalSocket *, QByteArray> m_pending;
};
