// The camera's firmware as its doors see it: the camera model behind the
// injected faults and the opt-in request log.
#pragma once

#include "camsim/camera_model.h"
#include "camsim/faults.h"

#include <QByteArray>
#include <QFile>
#include <QString>

struct Answer {
    enum Kind {
        Reply,      // `text` is the reply (possibly empty)
        Rejected,   // the request frame is refused
        Failed,     // no reply can be produced
        Never       // the reply never becomes ready
    };
    Kind kind = Reply;
    QByteArray text;
};

class Firmware {
public:
    explicit Firmware(const QJsonObject &state = {});

    CameraModel &model() { return m_model; }
    FaultTable &faults() { return m_faults; }
    // Appends one JSON line per request received; false when the file can't be opened.
    bool setLog(const QString &path, QString *error);

    // One request arriving through `door` ("usb" or "http").
    Answer answer(const QString &door, const QByteArray &request);

    static QString methodOf(const QByteArray &request);

private:
    void log(const QString &door, const QByteArray &request);

    CameraModel m_model;
    FaultTable m_faults;
    QFile m_log;
};
