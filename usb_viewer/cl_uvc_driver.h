// A USB video class camera as a capture device: finding and binding it, its
// stream capabilities, applying a format, the preview graph whose pictures
// arrive as sigImage on the owner's thread, extension-unit access, and the
// amplifier and camera-control properties with their stepping commands.
#pragma once

#include "common/newest_picture.h"
#include "platform/capture/capture.h"
#include "platform/devices/devices.h"
#include "platform/ks/ks.h"
#include "usb_viewer/property_step.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class ClCaptureCallBack;
class QTimer;
class QWidget;

using HRESULT = platform::capture::HResult;

// One capability of the camera's capture pin.
struct stFormatInfo {
    qint32 nFormatCode = 0;     // 0 other, 1 YUY2, 2 YUYV, 3 MJPG
    qint32 nInputHeight = 0;
    qint32 nInputWidth = 0;
    qint64 llMinFrameInterval = 0;   // 100 ns units
    qint64 llMaxFrameInterval = 0;
};

// Which property interface a property number belongs to.
enum eINTERFACE { eVideoProcAmp = 0, eCameraControl = 1 };

class ClUvcDriver : public QObject {
    Q_OBJECT
public:
    enum FormatCode { FormatNone = 0, FormatYUY2 = 1, FormatYUYV = 2, FormatMJPG = 3 };

    ClUvcDriver(quint16 vendorId, quint16 productId, QObject *parent = nullptr);
    // Stops streaming and waits for the streaming thread before anything is freed.
    ~ClUvcDriver() override;

    virtual bool openDevice();
    virtual bool startCapture();
    virtual void stopCapture();
    virtual void pauseCapture();
    virtual void resumeCapture();
    virtual bool startWindowed(QWidget *widget);
    virtual void finishCapture();
    virtual void snapshot(bool stayPaused);
    virtual void setVideoWindowRect(int left, int top, int right, int bottom);
    virtual void showPropertyPages(QWidget *owner);
    virtual void setDevicePath(const QString &devicePath);
    virtual QList<stFormatInfo> formatList() const;
    virtual bool setFormatParams(qint32 formatCode, qint32 width, qint32 height, qint64 frameInterval);
    virtual void refreshPropertyCache();
    virtual bool executeCommand(qint32 code, long *value, bool *isAuto, stPropertyRange *range);
    virtual quint16 vendorId() const { return m_vendorId; }
    virtual quint16 productId() const { return m_productId; }
    virtual qint32 formatCode() const { return m_formatCode; }
    virtual std::pair<qint32, qint32> frameSize() const { return {m_frameWidth, m_frameHeight}; }
    virtual qint64 frameInterval() const { return m_frameInterval; }
    virtual bool matchDevice(const platform::VideoInput &input);
    virtual bool bindFilter(const platform::VideoInput &input);
    virtual bool afterBind();
    virtual bool updateFormatList();
    virtual bool setGrabberMediaType(platform::capture::FilterGraph *grabber);
    virtual bool applyFormat();
    virtual bool readStreamCaps();
    virtual bool findNodeByType(KsTopologyInfo *topology, const KsGuid &nodeType, quint32 *index);
    virtual KsGuid extensionUnitGuid() const;
    virtual bool getExtensionUnit(quint32 selector, quint32 nodeId, void *buffer, quint32 *length);
    virtual bool setExtensionUnit(quint32 selector, quint32 nodeId, const void *buffer, quint32 length);
    virtual bool getPropertyRange(eINTERFACE eInterface, long property, long *min, long *max, long *step,
                                  long *defaultValue, long *flags);
    virtual bool getProperty(eINTERFACE eInterface, long property, long *value, bool *isAuto);
    virtual bool setProperty(eINTERFACE eInterface, long property, long value, bool isAuto);
    virtual bool getPowerLineFrequency(long *value, bool *isAuto);
    virtual bool getAutoExposurePriority(long *value, bool *isAuto);
    virtual bool setAutoExposurePriority(long value, bool isAuto);
    virtual bool setPowerLineFrequency(long value, bool isAuto);
    virtual int propertyFlags(bool isAuto) const { return isAuto ? 1 : 2; }
    virtual int controlFlags(bool isAuto) const { return isAuto ? 1 : 2; }
    virtual bool cachedRange(eINTERFACE eInterface, long property, int *interval, stPropertyRange *range) const;

    // The property cache key of an (interface, property) pair; -1 for none.
    static int propertyCacheKey(eINTERFACE eInterface, long property);

    bool isRunning() const { return m_running; }
    qint32 lastCommand() const { return m_lastCommand; }
    const QTimer *repeatTimer() const { return m_repeatTimer; }
    ClCaptureCallBack *sampleCallback() const { return m_sampleCallback; }
    // The area the owner shows the pictures in: they are made at the size
    // they are shown (see ClCaptureCallBack::setShownSize), from now on and
    // in every preview started later.
    void setShownSize(const QSize &size);
    QSize shownSize() const { return m_shownSize; }
    bool hasGraph() const { return m_graph != nullptr; }
    // Pictures that a newer one replaced before the owner's thread got them.
    quint64 droppedPictures() const { return m_pictures.dropped(); }

signals:
    void sigImage(QImage img, double pts);
    void sigRotate(long lCur, bool bAuto);
    void sigError(HRESULT error);

public slots:
    virtual bool slotProcUp(eINTERFACE eInterface, long lProperty);
    virtual bool slotProcDown(eINTERFACE eInterface, long lProperty);
    virtual bool slotProcAuto(eINTERFACE eInterface, long lProperty);
    virtual bool slotProcDefault(eINTERFACE eInterface, long lProperty);
    virtual bool slotProcStop();
    virtual void slotTimeout();
    virtual bool slotProcBrightnessUp();
    virtual bool slotProcBrightnessDown();
    virtual bool slotProcRotation();
    virtual bool slotProcZoomUp();
    virtual bool slotProcZoomDown();
    virtual bool slotProcExposureUp();
    virtual bool slotProcExposureDown();
    virtual bool slotProcFocusUp();
    virtual bool slotProcFocusDown();

protected:
    // Builds the preview graph in the bound graph and runs it; beforeRun adds
    // what a derived graph needs (its sound). False, with the graph released,
    // when the format can't be applied, the grabber refuses its type or Run fails.
    bool startPreview(const std::function<void()> &beforeRun);
    void releaseGraph();
    void releaseSampleCallback();
    platform::capture::FilterGraph *graph() const { return m_graph.get(); }
    const QString &devicePath() const { return m_devicePath; }

private:
    enum class StepKind { Fine, Coarse };
    bool stepProperty(eINTERFACE eInterface, long property, const stPropertyRange &range, bool up, StepKind kind,
                      int intervalMs);
    stPropertyRange cacheRecord(int key) const;
    bool getWithRange(eINTERFACE eInterface, long property, long *value, bool *isAuto, stPropertyRange *range);
    bool setManual(eINTERFACE eInterface, long property, long *value);
    bool ampStepCommand(int offset, long property, long *value, bool *isAuto, stPropertyRange *range);
    // A new reference on the bound filter's node-property interface, or nullptr.
    KsControl *extensionUnitControl() const;

    quint16 m_vendorId;
    quint16 m_productId;
    qint32 m_formatCode = FormatNone;
    qint32 m_frameWidth = -1;
    qint32 m_frameHeight = -1;
    qint64 m_frameInterval = 0;
    std::shared_ptr<platform::capture::CaptureFilter> m_captureFilter;
    std::unique_ptr<platform::capture::FilterGraph> m_graph;
    ClCaptureCallBack *m_sampleCallback = nullptr;
    QList<stFormatInfo> m_formatList;
    QString m_devicePath;
    QSize m_shownSize;
    bool m_running = false;
    QTimer *m_repeatTimer;
    qint32 m_lastCommand = -1;
    QMap<int, stPropertyRange> m_propertyCache;
    struct TimedPicture {
        QImage image;
        double pts = 0.0;
    };
    NewestPicture<TimedPicture> m_pictures{this, [this](TimedPicture picture) {
                                               emit sigImage(std::move(picture.image), picture.pts);
                                           }};
};

Q_DECLARE_METATYPE(eINTERFACE)
