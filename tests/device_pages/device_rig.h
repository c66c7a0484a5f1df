// Shared pieces of the device page tests: catalogues, finding a page's
// controls by their shown text, and a page wired to a real simulated camera
// (morvu-camsim) over the USB link with a request log.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/cl_base_widget.h"
#include "gravik_tool/cl_uvc_manager.h"
#include "tests/peers/box_closer.h"
#include "tests/peers/camsim_process.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTranslator>

#include <memory>

namespace devicetest {

// English texts the framework shows.
inline const QString kNoReply = QStringLiteral("There is no response of the camera.\nPlease cycle the power switch.");
inline const QString kPowerCycle = QStringLiteral("An error occurred in the camera. \nPlease cycle the power switch.");
inline const QString kParameters = QStringLiteral("An error occurred in the camera. \nPlease confirm the parameters.");
inline const QString kUnknown = QStringLiteral("Unknown error.");
inline const QString kResolution = QStringLiteral("The resolution is not supported.");

// Loads ":/lang/<language>" compiled into the test and installs it.
inline bool installCatalogue(QTranslator &translator, const QString &language)
{
    if (!translator.load(QStringLiteral(":/lang/") + language))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

template <typename T>
T *byText(const QWidget &page, const QString &text)
{
    for (T *widget : page.findChildren<T *>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

inline QAbstractButton *button(const QWidget &page, const QString &text)
{
    return byText<QAbstractButton>(page, text);
}

inline QLabel *label(const QWidget &page, const QString &text)
{
    return byText<QLabel>(page, text);
}

// A record as the settings overview hands it over, for the default camera.
inline stAppInfo overviewRecord()
{
    stAppInfo info;
    info.serialNumber = QStringLiteral("MV2406A00123");
    info.firmwareVersion = QStringLiteral("4.1.0(20240611)");
    info.wifiEnabled = true;
    info.wifiWidth = 1280;
    info.wifiHeight = 720;
    info.wifiFps = 30;
    info.recWidth = 1280;
    info.recHeight = 720;
    info.recFps = 15;
    info.uvcWidth = 1280;
    info.uvcHeight = 720;
    info.uvcFps = 30;
    return info;
}

// "method" or "method {params}" into request texts with the ids a page gives
// them, starting after `firstId - 1`.
inline QStringList requestTexts(const QStringList &requests, int firstId = 1)
{
    QStringList texts;
    int id = firstId - 1;
    for (const QString &request : requests) {
        const QString method = request.section(' ', 0, 0);
        const QString params = request.section(' ', 1);
        texts << QStringLiteral(R"({"id":%1,"jsonrpc":"2.0","method":"%2","params":[%3]})")
                     .arg(++id)
                     .arg(method, params);
    }
    return texts;
}

inline QStringList repeated(const QString &request, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << request;
    return list;
}

// A page of type Page talking to its own simulated camera.
class CameraRig {
public:
    // Starts the camera with a state (JSON object text) and more options.
    bool start(const QString &stateJson, const QStringList &options = {})
    {
        if (!m_dir.isValid())
            return false;
        QFile state(m_dir.filePath(QStringLiteral("state.json")));
        if (!state.open(QIODevice::WriteOnly))
            return false;
        state.write(stateJson.toUtf8());
        state.close();
        if (!m_camera.start(QStringList{QStringLiteral("--pending-polls"), QStringLiteral("0"), QStringLiteral("--state"),
                                        state.fileName(), QStringLiteral("--log"), logPath()}
                            + options))
            return false;
        ClUvcController::Timing timing;
        timing.pollMilliseconds = 5;
        m_manager = std::make_unique<ClUvcManager>(timing);
        return m_manager->initialize();
    }

    void attach(ClBaseWidget *page)
    {
        QObject::connect(page, &ClBaseWidget::sigSendReqCmd, m_manager.get(), &ClUvcManager::slotSendCommand);
        QObject::connect(m_manager.get(), &ClUvcManager::sigRecvCommand, page, &ClBaseWidget::slotRecvCommand);
    }

    QString logPath() const { return m_dir.filePath(QStringLiteral("requests.log")); }

    // What the camera received, in order.
    QStringList logged() const
    {
        QFile file(logPath());
        QStringList texts;
        if (!file.open(QIODevice::ReadOnly))
            return texts;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                texts << QJsonDocument::fromJson(line).object().value(QStringLiteral("text")).toString();
        return texts;
    }

    CamsimProcess &camera() { return m_camera; }

private:
    QTemporaryDir m_dir;
    CamsimProcess m_camera;
    std::unique_ptr<ClUvcManager> m_manager;
};

} // namespace devicetest

