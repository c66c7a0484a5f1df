/*
 * Answers one request at a time: answer() logs it, asks the fault table about its method and
 * passes it to the camera model unless a fault decides the reply. Logging is off until setLog()
 * opens a file.
 */
#include "camsim/firmware.h"

#include "common/json_text.h"

#include <QJsonDocument>
#include <QJsonObject>

Firmware::Firmware(const QJsonObject &state) : m_model(state) {}

bool Firmware::setLog(const QString &path, QString *error)
{
    m_log.setFileName(path);
    if (!m_log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = QStringLiteral("cannot open log %1: %2").arg(path, m_log.errorString());
        return false;
    }
    return true;
}

// Text that is not a JSON object gives an empty name, which only a "*" rule can match, as add()
// refuses empty methods.
QString Firmware::methodOf(const QByteArray &request)
{
    const QJsonDocument doc = json_text::parse(request);
    return doc.isObject() ? doc.object().value(QLatin1String("method")).toString() : QString();
}

void Firmware::log(const QString &door, const QByteArray &request)
{
    if (!m_log.isOpen())
        return;
    QJsonObject line{{QStringLiteral("door"), door},
                     {QStringLiteral("text"), QString::fromUtf8(request)}};
    m_log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    m_log.flush();
}

Answer Firmware::answer(const QString &door, const QByteArray &request)
{
    // Logged before the fault is taken, so dropped and refused requests appear too.
    log(door, request);

    const auto fault = m_faults.take(methodOf(request));
    if (!fault)
        return {Answer::Reply, m_model.handle(request)};

    switch (fault->kind) {
    case FaultKind::Empty:
        return {Answer::Reply, QByteArray()};
    case FaultKind::Error: {
        const QJsonValue id = json_text::parse(request).object().value(QLatin1String("id"));
        return {Answer::Reply, CameraModel::errorReply(id, fault->code, fault->message)};
    }
    case FaultKind::Pending:
        return {Answer::Never, {}};
    case FaultKind::Reject:
        return {Answer::Rejected, {}};
    case FaultKind::Fail:
        return {Answer::Failed, {}};
    // take() turns this kind into no fault; the case keeps the switch complete.
    case FaultKind::None:
        break;
    }
    return {Answer::Reply, m_model.handle(request)};
}
