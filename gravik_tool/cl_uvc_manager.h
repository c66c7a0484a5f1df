// The GUI-thread front of the USB command link: turns device changes and
// reply bytes into command records for the main window, and hands the pages'
// requests to the worker.
#pragma once

#include "gravik_tool/cl_uvc_controller.h"
#include "gravik_tool/el_cmd.h"

#include <QList>
#include <QObject>
#include <QString>

class ClUvcManager : public QObject {
    Q_OBJECT
public:
    explicit ClUvcManager(QObject *parent = nullptr);
    explicit ClUvcManager(const ClUvcController::Timing &timing, QObject *parent = nullptr);
    ~ClUvcManager() override;

    // Starts the device watch and runs the first camera search; true when the camera was found.
    virtual bool initialize();

    // True between a reported attach and the next reported detach.
    bool isUsbConnected() const { return m_attached; }
    ClUvcController &controller() { return m_controller; }

signals:
    void sigRecvCommand(EL_CMD clCommand);

public slots:
    void slotChangeDevice(bool bIsConnect);
    void slotRecvCommand(QByteArray recvData);
    void slotSendCommand(EL_CMD clCommand);

private:
    void connectController();

    // What a reply record repeats of the request it answers.
    struct Pending {
        QString method;   // "METHOD"
        QVariant id;      // "ID", when the sender gave one
        QVariant page;    // "PAGE", when the sender gave one
        quint64 generation;   // the camera it was queued for
    };
    // A serial number read from the camera: true when it shows that another
    // camera answers than the one whose serial number was read before.
    bool serialChanged(const Pending &answered, const QByteArray &reply);

    ClUvcController m_controller;
    QString m_lastMethod;     // "METHOD" of the last request queued
    // The queued requests, oldest first. The worker answers each request
    // exactly once and in order, so the head is the one the next reply answers.
    QList<Pending> m_pending;
    bool m_attached = false;  // attach latch
    QString m_serial;             // the attached camera's serial number, as read
    quint64 m_serialGeneration = 0;   // the camera generation m_serial belongs to; 0: none read
};
