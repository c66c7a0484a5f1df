// The window's camera scan, camera table and tool-bar lists.
#include "usb_viewer/cl_uvc_stream_widget.h"

#include "common/firmware/camera_api.h"
#include "common/firmware/firmware_rules.h"
#include "usb_viewer/cl_uvc_manager.h"
#include "usb_viewer/my_combo_box.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The boxes are filled and searched with this same text, so a size always finds its own entry:
// 1280 by 720 gives "1280x720".
QString resolutionText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString frameRateText(int rate)
{
    return QString::number(rate) + QStringLiteral(" fps");
}

// A text that is not in the box leaves the selection as it is, so a size or rate the camera
// reports but the list does not offer changes nothing.
void selectText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

// The request goes to the device path the manager was last given, so setDevicePath must come
// first. An empty or malformed reply parses to an empty object, which goodResult refuses.
QJsonObject ClUvcStreamWidget::request(const QString &method)
{
    const QByteArray reply = m_manager->sendRequest(makeRequest(method));
    return QJsonDocument::fromJson(reply).object();
}

bool ClUvcStreamWidget::goodResult(const QJsonObject &reply, QJsonObject *result)
{
    // Only an empty reply or an "error" key counts as failure. A reply without a "result" array
    // still passes with an empty object, whose fields then read as empty text, 0 or false.
    if (reply.isEmpty() || reply.contains(QStringLiteral("error")))
        return false;
    *result = reply.value(QStringLiteral("result")).toArray().at(0).toObject();
    return true;
}

void ClUvcStreamWidget::clearCameraTable()
{
    m_devicePaths.clear();
    m_firmwareVersions.clear();
    m_recWidths.clear();
    m_recHeights.clear();
    m_recFrameRates.clear();
    m_usbWidths.clear();
    m_usbHeights.clear();
    m_usbFrameRates.clear();
    m_usbQualities.clear();
}

void ClUvcStreamWidget::slotChangedDevice()
{
    // A scan points the manager at one camera after another and refills the camera box, so none
    // runs while a stream is starting.
    if (m_streamState == StateStarting)
        return;
    QStringList devicePaths;
    m_manager->findDevicePaths(devicePaths);
    clearCameraTable();

    for (const QString &devicePath : devicePaths) {
        // The requests below all go to this path. After the loop the manager still addresses the
        // last camera scanned, which is why refreshFrameRateList sets the path again.
        m_manager->setDevicePath(devicePath);
        QString serial;
        QString firmware;
        bool wifiEnabled = false;
        QJsonObject result;
        if (goodResult(request(QString::fromLatin1(METHOD_GET_PRODUCTION_NUMBER)), &result))
            serial = result.value(QStringLiteral("serial")).toString();
        if (goodResult(request(QString::fromLatin1(METHOD_GET_FW_VERSION)), &result))
            firmware = result.value(QStringLiteral("fw_version")).toString();
        if (goodResult(request(QString::fromLatin1(METHOD_GET_WIFI_ENABLE)), &result))
            wifiEnabled = result.value(QStringLiteral("wifi_enable")).toBool();
        QJsonObject format;
        const bool formatGood = goodResult(request(QString::fromLatin1(METHOD_GET_STREAM_FORMAT)), &format);
        QJsonObject encode;
        const bool encodeGood = goodResult(request(QString::fromLatin1(METHOD_GET_ENCODE_CONFIG)), &encode);

        // A camera with wifi enabled, or without a serial, firmware version, format or encode
        // settings, is not listed. A failed wifi request alone leaves the flag false and does not
        // exclude it.
        if (wifiEnabled || serial.isEmpty() || firmware.isEmpty() || !formatGood || !encodeGood)
            continue;
        // The nine maps are filled together, so a serial found in m_devicePaths has an entry in
        // each of them. If two devices report the same serial, the later one replaces the earlier.
        m_devicePaths.insert(serial, devicePath);
        m_firmwareVersions.insert(serial, firmware);
        m_recWidths.insert(serial, format.value(QStringLiteral("rec_width")).toInt());
        m_recHeights.insert(serial, format.value(QStringLiteral("rec_height")).toInt());
        m_recFrameRates.insert(serial, format.value(QStringLiteral("rec_fps")).toInt());
        m_usbWidths.insert(serial, format.value(QStringLiteral("uvc_width")).toInt());
        m_usbHeights.insert(serial, format.value(QStringLiteral("uvc_height")).toInt());
        m_usbFrameRates.insert(serial, format.value(QStringLiteral("uvc_fps")).toInt());
        m_usbQualities.insert(serial, encode.value(QStringLiteral("uvc_quality")).toInt());
    }

    m_cameraBox->clear();
    // QMap returns its keys in ascending order, so the list does not depend on the order in which
    // the devices were found.
    m_cameraBox->addItems(m_devicePaths.keys());

    // Refilling the box loses its selection, so the streaming camera is chosen again. If it is no
    // longer in the table, the loss is reported through sigError.
    if (m_streamState == StateStreaming) {
        if (m_devicePaths.contains(m_currentSerial))
            m_cameraBox->setCurrentText(m_currentSerial);
        else
            emit sigError(0);
    }
    updateControls();
}

void ClUvcStreamWidget::slotSerialChanged(QString strSerial)
{
    // This also covers the empty text of a cleared box.
    if (!m_devicePaths.contains(strSerial))
        return;
    const QString firmware = m_firmwareVersions.value(strSerial);
    const qint32 version = firmwareVersionNumber(firmware);
    const qint32 major = firmwareVersionMajor(firmware);
    const bool newResolutions = usesNewResolutions(version, major);
    const bool newFrameRates = usesNewFrameRates(version, major);
    m_newFrameRates = newFrameRates;

    // Both lists must be complete before refreshFrameRateList trims the rates, since it reads
    // m_resolutions and m_frameRates. It also reads the format from the camera again, so the
    // selections below use fresh values. The size is selected before the rate because the rates on
    // offer depend on the size.
    setResolutionList(newResolutions);
    setFrameRateList(newFrameRates);
    refreshFrameRateList();

    selectText(m_resolutionBox,
               resolutionText(QSize(m_usbWidths.value(strSerial), m_usbHeights.value(strSerial))));
    selectText(m_frameRateBox, frameRateText(m_usbFrameRates.value(strSerial)));
}

void ClUvcStreamWidget::setResolutionList(bool newTable)
{
    // Read before clear() empties the box, so that the user's choice survives a change of table.
    // If the new table lacks it, the first entry is selected.
    const QString remembered = m_resolutionBox->currentText();
    m_resolutions = newTable ? RESOLUTIONS_NEW : RESOLUTIONS_OLD;
    m_resolutionBox->clear();
    for (const QSize &size : m_resolutions)
        m_resolutionBox->addItem(resolutionText(size));
    const int index = m_resolutionBox->findText(remembered);
    m_resolutionBox->setCurrentIndex(index >= 0 ? index : 0);
}

void ClUvcStreamWidget::setFrameRateList(bool newTable)
{
    const QString remembered = m_frameRateBox->currentText();
    // m_frameRates keeps the whole table even when refreshFrameRateList removes entries from the
    // box, so they can be put back later.
    m_frameRates = newTable ? FRAME_RATES_NEW : FRAME_RATES_OLD;
    m_frameRateBox->clear();
    for (qint32 rate : m_frameRates)
        m_frameRateBox->addItem(frameRateText(rate));
    const int index = m_frameRateBox->findText(remembered);
    m_frameRateBox->setCurrentIndex(index >= 0 ? index : 0);
}

// Reads the selected camera's format again, then adds or removes entries until the box holds just
// the rates allowed for the selected size. If the request fails, the values already in the table
// are used; for an unlisted serial the recording width and rate are 0.
void ClUvcStreamWidget::refreshFrameRateList()
{
    const QString serial = m_cameraBox->currentText();
    int recordingWidth = 0;
    int recordingFrameRate = 0;
    if (m_devicePaths.contains(serial)) {
        m_manager->setDevicePath(m_devicePaths.value(serial));
        QJsonObject format;
        if (goodResult(request(QString::fromLatin1(METHOD_GET_STREAM_FORMAT)), &format)) {
            m_recWidths.insert(serial, format.value(QStringLiteral("rec_width")).toInt());
            m_recHeights.insert(serial, format.value(QStringLiteral("rec_height")).toInt());
            m_recFrameRates.insert(serial, format.value(QStringLiteral("rec_fps")).toInt());
            m_usbWidths.insert(serial, format.value(QStringLiteral("uvc_width")).toInt());
            m_usbHeights.insert(serial, format.value(QStringLiteral("uvc_height")).toInt());
            m_usbFrameRates.insert(serial, format.value(QStringLiteral("uvc_fps")).toInt());
        }
        recordingWidth = m_recWidths.value(serial);
        recordingFrameRate = m_recFrameRates.value(serial);
    }

    // The box was filled from m_resolutions in order, so its index is valid for both. It is -1
    // while the box is empty.
    const int index = m_resolutionBox->currentIndex();
    if (index < 0 || index >= m_resolutions.size())
        return;
    const int allowed = allowedFrameRateCount(m_resolutions.at(index), recordingWidth, recordingFrameRate,
                                              m_frameRates);
    // The allowed rates are the first ones of the table: with four rates and a count of 2, the
    // first two stay and the last two go. Entries are found by text because removals shift their
    // positions. The box holds a leading part of the table, so appending keeps the order, and a
    // selected rate that is still allowed stays selected.
    for (int i = 0; i < m_frameRates.size(); ++i) {
        const QString text = frameRateText(m_frameRates.at(i));
        const int entry = m_frameRateBox->findText(text);
        if (i < allowed && entry < 0)
            m_frameRateBox->addItem(text);
        else if (i >= allowed && entry >= 0)
            m_frameRateBox->removeItem(entry);
    }
}

void ClUvcStreamWidget::slotResolutionChanged(QString strResolution)
{
    Q_UNUSED(strResolution);
    refreshFrameRateList();
}

void ClUvcStreamWidget::slotFocusEvent(bool focused)
{
    // Reading on focus gain brings the rates up to date with the camera just before the user picks
    // one.
    if (focused)
        refreshFrameRateList();
}
