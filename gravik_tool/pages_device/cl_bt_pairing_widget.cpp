/*
 * Drives the camera's Bluetooth pairing as a chain of requests, with the next one sent or
 * scheduled when a reply arrives. setAppInfo() starts it: serial number, scan on, connected list,
 * paired list and, after a delay, the usable list. slotRecvCommand() sorts a reply into error,
 * silence or answer, and onError() and onAnswer() pick the next step from its method.
 * requestParams() builds parameters from member fields, so a field must be set before its request
 * is sent. An answered deletion or a finished pairing schedules a reload of the chain, and Back
 * and Next leave once the scan-off request is answered.
 */
#include "gravik_tool/pages_device/cl_bt_pairing_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/firmware/camera_api.h"
#include "gravik_tool/pages_device/device_page_texts.h"
#include "gravik_tool/pages_device/request_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Captions and messages in the common context.
const char TEXT_BT_TITLE[] = QT_TRANSLATE_NOOP("QObject", "Bluetooth Paring");
const char TEXT_BT_SERIAL[] = QT_TRANSLATE_NOOP("QObject", "SerialNumber");
const char TEXT_BT_PAIRED[] = QT_TRANSLATE_NOOP("QObject", "Paired Devices");
const char TEXT_BT_USABLE[] = QT_TRANSLATE_NOOP("QObject", "Usable Devices");
const char TEXT_BT_RESCAN[] = QT_TRANSLATE_NOOP("QObject", "Rescan");
const char TEXT_BT_DELETE[] = QT_TRANSLATE_NOOP("QObject", "Delete");
const char TEXT_BT_PAIRING[] = QT_TRANSLATE_NOOP("QObject", "Pairing");
const char TEXT_BT_ASK_PAIRING[] = QT_TRANSLATE_NOOP("QObject", "Are you sure you want to start pairing to %1 ?");
const char TEXT_BT_ASK_DELETE[] = QT_TRANSLATE_NOOP("QObject", "Are you sure you want to delete %1 ?");
const char TEXT_BT_PAIRING_FAILED[] = QT_TRANSLATE_NOOP("QObject", "The pairing failed");
const char TEXT_BT_PAIRING_SUCCEEDED[] = QT_TRANSLATE_NOOP("QObject", "Pairing succeeded.");
const char TEXT_BT_DELETE_SUCCEEDED[] = QT_TRANSLATE_NOOP("QObject", "Delete device succeeded.");
const char TEXT_BT_DELETE_FAILED[] = QT_TRANSLATE_NOOP("QObject", "Delete device failed");

// Pairing states of "getBTPairingState" that end the poll.
constexpr int kPairingFailed = -1;
// Also what a reply without a numeric "state" reads as, because toInt() falls back to 0; such a
// reply ends the poll as a failed pairing.
constexpr int kPairingNone = 0;
// A state outside these three, such as 1, keeps the poll going.
constexpr int kPairingDone = 2;

// A question naming a device: the device's name from the radio is shown as
// written, never read as markup.
QString questionText(const char *sourceText, const QString &deviceName)
{
    // A message box that detects the format itself would render a device named "<b>x</b>" in bold.
    // Such a question is escaped first; a plain one is left alone, since escaping it would only
    // add markup around it.
    const QString question = trCommon(sourceText).arg(deviceName);
    return Qt::mightBeRichText(question) ? Qt::convertFromPlainText(question, Qt::WhiteSpaceNormal) : question;
}

} // namespace

ClBTPairingWidget::ClBTPairingWidget(QWidget *parent)
    : ClBTPairingWidget(parent, Timings())
{
}

ClBTPairingWidget::ClBTPairingWidget(QWidget *parent, const Timings &timings)
    : ClBaseWidget(parent)
    , m_timings(timings)
    , m_pTitle(new QLabel(trCommon(TEXT_BT_TITLE), this))
    , m_pSerialCaption(new QLabel(trCommon(TEXT_BT_SERIAL), this))
    , m_pSerialValue(new QLabel(this))
    , m_pPairedCaption(new QLabel(trCommon(TEXT_BT_PAIRED), this))
    , m_pRescan(new QPushButton(trCommon(TEXT_BT_RESCAN), this))
    , m_pPairedList(new QListWidget(this))
    , m_pDelete(new QPushButton(trCommon(TEXT_BT_DELETE), this))
    , m_pUsableCaption(new QLabel(trCommon(TEXT_BT_USABLE), this))
    , m_pUsableList(new QListWidget(this))
    , m_pPairing(new QPushButton(trCommon(TEXT_BT_PAIRING), this))
    , m_pBack(new QPushButton(trCommon(devicepage::TEXT_BACK), this))
    , m_pNext(new QPushButton(trCommon(devicepage::TEXT_NEXT), this))
{
    buildLayout();
    // The serial number is the camera's text, so a "<" in it has to appear as a character and not
    // start a tag.
    m_pSerialValue->setTextFormat(Qt::PlainText);

    connect(m_pBack, &QPushButton::clicked, this, &ClBTPairingWidget::slotBtnPreBack);
    connect(m_pNext, &QPushButton::clicked, this, &ClBTPairingWidget::slotBtnPreNext);
    connect(m_pRescan, &QPushButton::clicked, this, &ClBTPairingWidget::slotBtnReload);
    connect(m_pPairing, &QPushButton::clicked, this, &ClBTPairingWidget::slotBtnPairing);
    connect(m_pDelete, &QPushButton::clicked, this, &ClBTPairingWidget::slotBtnDelete);
    connect(m_pPairedList, &QListWidget::itemSelectionChanged, this, &ClBTPairingWidget::slotPairedListChanged);
    connect(m_pUsableList, &QListWidget::itemSelectionChanged, this, &ClBTPairingWidget::slotUsableListChanged);

    // The spinner comes from the base class and exists before this page's widgets. Sibling widgets
    // created later are stacked above earlier ones, so without this call the lists and buttons
    // would cover it.
    m_indicator->raise();
}

void ClBTPairingWidget::buildLayout()
{
    // Sizes multiplied by m_scale are cut to whole pixels: a scale of 1.5 gives a 36 px title.
    m_pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * m_scale)));
    m_pTitle->setFixedHeight(40);
    m_pPairedCaption->setFixedWidth(260);
    m_pUsableCaption->setFixedWidth(260);
    for (QPushButton *pButton : {m_pRescan, m_pDelete, m_pPairing})
        pButton->setFixedWidth(int(80 * m_scale));
    m_pPairedList->setFixedSize(360, 50);
    m_pUsableList->setFixedWidth(360);

    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(10);
    pGrid->setVerticalSpacing(10);
    pGrid->setColumnStretch(0, 2);
    pGrid->setColumnStretch(8, 2);
    pGrid->addWidget(m_pTitle, 0, 0, 1, 9);
    pGrid->addWidget(m_pSerialCaption, 2, 1, 1, 2);
    pGrid->addWidget(m_pSerialValue, 2, 6, 1, 2);
    // An empty label that keeps a blank row between the serial number and the paired devices.
    pGrid->addWidget(new QLabel(this), 3, 1);
    pGrid->addWidget(m_pPairedCaption, 4, 1, 1, 5);
    pGrid->addWidget(m_pRescan, 4, 6, 1, 2);
    pGrid->addWidget(m_pPairedList, 5, 1, 1, 8);
    pGrid->addWidget(m_pDelete, 5, 8, 1, 2);
    pGrid->addWidget(m_pUsableCaption, 6, 1, 1, 5);
    pGrid->addWidget(m_pUsableList, 7, 1, 1, 8);
    pGrid->addWidget(m_pPairing, 7, 8, 1, 2);

    auto *pPage = new QVBoxLayout(this);
    pPage->addLayout(pGrid);
    pPage->addSpacing(10);
    pPage->addLayout(backNextRow(m_pBack, m_pNext));
}

// Restarts the page from nothing: lists, index and paired map are emptied before the first
// request, because the replies append to them and a second reading would otherwise show devices
// twice. The controls stay off and the spinner on until the chain reaches endQuietly() or
// endWithMessage().
bool ClBTPairingWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    m_lListIndex = 0;
    m_pairedDevices.clear();
    m_pTitle->setText(trCommon(TEXT_BT_TITLE));
    setControlsEnabled(false);
    setIndicatorHidden(false);
    m_pPairedList->clear();
    m_pUsableList->clear();
    slotGetSerial();
    return true;
}

void ClBTPairingWidget::slotBtnReload()
{
    // A reload may be pressed while another is scheduled. Dropping the scheduled one first keeps
    // two chains from running together and advancing the same list index.
    cancelScheduledRequest();
    setAppInfo(m_appInfo);
}

void ClBTPairingWidget::setControlsEnabled(bool on)
{
    for (QWidget *pControl :
         std::initializer_list<QWidget *>{m_pBack, m_pNext, m_pRescan, m_pPairedList, m_pUsableList})
        pControl->setEnabled(on);
    // Delete and Pairing need a selected row as well. After a reload both lists are refilled
    // without a selection, so these two stay off even when the other controls come on.
    m_pDelete->setEnabled(on && !m_pPairedList->selectedItems().isEmpty());
    m_pPairing->setEnabled(on && !m_pUsableList->selectedItems().isEmpty());
}

void ClBTPairingWidget::slotPairedListChanged()
{
    // The running state is not tested here: the list itself is disabled while a request runs, so
    // the user can select a row only while the controls are on.
    m_pDelete->setEnabled(!m_pPairedList->selectedItems().isEmpty());
}

void ClBTPairingWidget::slotUsableListChanged()
{
    m_pPairing->setEnabled(!m_pUsableList->selectedItems().isEmpty());
}

void ClBTPairingWidget::slotGetSerial()
{
    sendRequest(QString::fromLatin1(METHOD_GET_PRODUCTION_NUMBER));
}

void ClBTPairingWidget::slotStartScan()
{
    // Scan on and scan off use the same method name. The flag is set before sending because
    // requestParams() puts it in the request and onAnswer() reads it again to tell which of the
    // two was answered.
    m_bScan = true;
    sendRequest(QString::fromLatin1(METHOD_EXEC_BT_SCAN));
}

void ClBTPairingWidget::slotStopScan()
{
    m_bScan = false;
    sendRequest(QString::fromLatin1(METHOD_EXEC_BT_SCAN));
}

void ClBTPairingWidget::slotGetConnectedList()
{
    sendRequest(QString::fromLatin1(METHOD_GET_BT_CONNECTED_DEVICE_INFO));
}

void ClBTPairingWidget::slotGetPairedList()
{
    sendRequest(QString::fromLatin1(METHOD_GET_BT_PAIRED_DEVICE_INFO));
}

void ClBTPairingWidget::slotGetBTList()
{
    sendRequest(QString::fromLatin1(METHOD_GET_BT_DEVICE_INFO));
}

void ClBTPairingWidget::slotGetParingState()
{
    sendRequest(QString::fromLatin1(METHOD_GET_BT_PAIRING_STATE));
}

void ClBTPairingWidget::slotBtnPreBack()
{
    // Every press first stops what the page had scheduled (a reload after a
    // pairing or a deletion): one request in flight at a time.
    cancelScheduledRequest();
    // Only records the direction. The page is left in onAnswer() when the scan-off reply comes; if
    // that request fails or gets no reply, a message is shown, the controls return and the page
    // stays.
    m_bGoingBack = true;
    // One request in flight: nothing else can be pressed until the scan has stopped.
    setControlsEnabled(false);
    slotStopScan();
}

void ClBTPairingWidget::slotBtnPreNext()
{
    cancelScheduledRequest();
    m_bGoingBack = false;
    setControlsEnabled(false);
    slotStopScan();
}

void ClBTPairingWidget::slotBtnPairing()
{
    QListWidgetItem *pItem = m_pUsableList->currentItem();
    // Qt keeps the current item apart from the selection, so a row can be current without being
    // selected. Both are tested so that an unselected row is never acted on.
    if (m_pUsableList->selectedItems().isEmpty() || !pItem)
        return;
    cancelScheduledRequest();
    // The address is copied before the question opens, so the list item is not needed once the box
    // has closed.
    m_strPairingAddress = pItem->data(Qt::UserRole).toString();
    // Only the page still shown with its camera sends after the question.
    const int shownVisit = visit();
    if (askYesNo(questionText(TEXT_BT_ASK_PAIRING, pItem->text())) != QMessageBox::Yes || visit() != shownVisit)
        return;
    setIndicatorHidden(false);
    setControlsEnabled(false);
    sendFitting(METHOD_EXEC_BT_PAIRING);
}

void ClBTPairingWidget::slotBtnDelete()
{
    QListWidgetItem *pItem = m_pPairedList->currentItem();
    if (m_pPairedList->selectedItems().isEmpty() || !pItem)
        return;
    cancelScheduledRequest();
    // Deletion has its own address field, so requestParams() cannot mix it up with the address
    // chosen for pairing.
    m_strDeleteAddress = pItem->data(Qt::UserRole).toString();
    const int shownVisit = visit();
    if (askYesNo(questionText(TEXT_BT_ASK_DELETE, pItem->text())) != QMessageBox::Yes || visit() != shownVisit)
        return;
    setControlsEnabled(false);
    setIndicatorHidden(false);
    sendFitting(METHOD_DELETE_BT_PAIRED_DEVICE);
}

void ClBTPairingWidget::sendFitting(const char *method)
{
    const QString name = QString::fromLatin1(method);
    // The request is measured with the same parameters and counter it is about to be sent with. If
    // it does not fit, the user gets the text for error -32602, and endWithMessage() turns the
    // controls back on that the caller had switched off.
    if (!requestFitsFrame(name, requestParams(name), requestCounter())) {
        endWithMessage(errorText(-32602));
        return;
    }
    sendRequest(name);
}

// Reads only fields, never the widgets, so the selection may change without altering a request.
// The three list methods share one index, which works because the lists are read strictly one
// after another.
QJsonValue ClBTPairingWidget::requestParams(QString method)
{
    if (method == QLatin1String(METHOD_EXEC_BT_SCAN))
        return QJsonObject{{QStringLiteral("enable"), m_bScan}};
    if (method == QLatin1String(METHOD_GET_BT_DEVICE_INFO) || method == QLatin1String(METHOD_GET_BT_CONNECTED_DEVICE_INFO)
        || method == QLatin1String(METHOD_GET_BT_PAIRED_DEVICE_INFO))
        return QJsonObject{{QStringLiteral("index"), m_lListIndex}};
    if (method == QLatin1String(METHOD_EXEC_BT_PAIRING))
        return QJsonObject{{QStringLiteral("address"), m_strPairingAddress}};
    if (method == QLatin1String(METHOD_DELETE_BT_PAIRED_DEVICE))
        return QJsonObject{{QStringLiteral("address"), m_strDeleteAddress}};
    // The serial number and pairing state requests carry no parameters and get a null value.
    return QJsonValue();
}

void ClBTPairingWidget::endWithMessage(const QString &message)
{
    showMessage(message, QMessageBox::NoIcon);
    // Left while the box was open: the page's state is the next visit's.
    if (visitEnded())
        return;
    endQuietly();
}

void ClBTPairingWidget::endQuietly()
{
    setIndicatorHidden(true);
    setControlsEnabled(true);
}

void ClBTPairingWidget::slotRecvCommand(EL_CMD cmd)
{
    const Reply reply = parseReply(cmd);
    static const char *const handled[] = {
        METHOD_GET_PRODUCTION_NUMBER, METHOD_EXEC_BT_SCAN,    METHOD_GET_BT_CONNECTED_DEVICE_INFO,
        METHOD_GET_BT_PAIRED_DEVICE_INFO,             METHOD_GET_BT_DEVICE_INFO, METHOD_EXEC_BT_PAIRING,
        METHOD_GET_BT_PAIRING_STATE,      METHOD_DELETE_BT_PAIRED_DEVICE};
    // A reply to a method this page does not use is dropped before its kind is looked at, so a
    // foreign error cannot open a box here or end the page's own chain.
    if (std::none_of(std::begin(handled), std::end(handled),
                     [&reply](const char *method) { return reply.method == QLatin1String(method); }))
        return;

    switch (reply.kind) {
    case ReplyKind::Error:
        onError(reply.method, reply.errorCode);
        return;
    case ReplyKind::NoAnswer:
        endWithMessage(trCommon(TEXT_NO_REPLY_ERROR));
        return;
    case ReplyKind::Answer:
        onAnswer(reply.method, reply.result);
        return;
    }
}

void ClBTPairingWidget::onError(const QString &method, int code)
{
    // For the three list methods -32602 means that the index is past the end, not a failure. With
    // no paired device, index 0 is already refused this way and the chain moves on to the next
    // list. For the other methods the same code is a real error.
    const bool listEnd = code == -32602;
    if (listEnd && method == QLatin1String(METHOD_GET_BT_CONNECTED_DEVICE_INFO)) {
        m_lListIndex = 0;
        m_lListTotal = 0;
        slotGetPairedList();
    } else if (listEnd && method == QLatin1String(METHOD_GET_BT_PAIRED_DEVICE_INFO)) {
        m_lListIndex = 0;
        m_lListTotal = 0;
        // The same delay and next step as after the last paired device in onDeviceReply(), so an
        // empty paired list does not shorten the wait.
        scheduleRequest(m_timings.usableListMs, [this] { slotGetBTList(); });
    } else if (listEnd && method == QLatin1String(METHOD_GET_BT_DEVICE_INFO)) {
        endQuietly();
    } else if (method == QLatin1String(METHOD_DELETE_BT_PAIRED_DEVICE)) {
        endWithMessage(trCommon(TEXT_BT_DELETE_FAILED));
    } else {
        endWithMessage(trCommon(TEXT_CAMERA_ERROR_POWER));
    }
}

void ClBTPairingWidget::onAnswer(const QString &method, const QJsonObject &result)
{
    if (method == QLatin1String(METHOD_GET_PRODUCTION_NUMBER)) {
        // The serial number is kept in m_appInfo too, because that structure is handed on with
        // sigBackWidget and sigNextWidget.
        m_appInfo.serialNumber = result.value(QStringLiteral("serial")).toString();
        m_pSerialValue->setText(m_appInfo.serialNumber);
        slotStartScan();
    } else if (method == QLatin1String(METHOD_EXEC_BT_SCAN)) {
        // One method has three outcomes: a started scan goes on to the lists, a stopped scan
        // leaves backwards or forwards as m_bGoingBack says.
        if (m_bScan) {
            m_lListIndex = 0;
            m_lListTotal = 0;
            slotGetConnectedList();
        } else if (m_bGoingBack) {
            emit sigBackWidget(m_appInfo);
        } else {
            showMessage(trCommon(TEXT_IT_GAVE_A).arg(trCommon(TEXT_BT_TITLE)), QMessageBox::NoIcon);
            if (!visitEnded())
                emit sigNextWidget(m_appInfo);
        }
    } else if (method == QLatin1String(METHOD_EXEC_BT_PAIRING)) {
        // This answer means only that the request was taken; the outcome comes from polling the
        // pairing state.
        slotGetParingState();
    } else if (method == QLatin1String(METHOD_GET_BT_PAIRING_STATE)) {
        const int state = result.value(QStringLiteral("state")).toInt();
        if (state == kPairingFailed || state == kPairingNone) {
            endWithMessage(trCommon(TEXT_BT_PAIRING_FAILED));
        } else if (state == kPairingDone) {
            endWithMessage(trCommon(TEXT_BT_PAIRING_SUCCEEDED));
            scheduleRequest(m_timings.pairingPollMs, [this] { slotBtnReload(); });
        } else {
            // The next read is scheduled only from the answer to the last one, so a slow camera
            // never has two state requests waiting.
            scheduleRequest(m_timings.pairingPollMs, [this] { slotGetParingState(); });
        }
    } else if (method == QLatin1String(METHOD_DELETE_BT_PAIRED_DEVICE)) {
        if (result.value(QStringLiteral("res")).toInt() == 0)
            showMessage(trCommon(TEXT_BT_DELETE_SUCCEEDED), QMessageBox::NoIcon);
        // The page may have been left while the box was open. Going on would switch on controls
        // and schedule a reload for a visit that is over.
        if (visitEnded())
            return;
        endQuietly();
        scheduleRequest(m_timings.deleteReloadMs, [this] { slotBtnReload(); });
    } else {
        onDeviceReply(method, result);
    }
}

void ClBTPairingWidget::onDeviceReply(const QString &method, const QJsonObject &result)
{
    const QString address = result.value(QStringLiteral("address")).toString();
    const QString name = result.value(QStringLiteral("name")).toString();
    // The total is taken from each reply, so a list that grows or shrinks during the reading
    // changes where it ends.
    m_lListTotal = result.value(QStringLiteral("total")).toInt();
    // The index becomes the one to ask for next. With a total of 3, the replies for 0, 1 and 2
    // raise it to 1, 2 and 3, and 3 < 3 ends the list. A missing total reads 0 and ends it after
    // one reply.
    ++m_lListIndex;
    const bool more = m_lListIndex < m_lListTotal;

    if (method == QLatin1String(METHOD_GET_BT_CONNECTED_DEVICE_INFO)) {
        // Connected headsets are read through but not shown.
        if (more) {
            slotGetConnectedList();
            return;
        }
        m_lListIndex = 0;
        m_lListTotal = 0;
        slotGetPairedList();
    } else if (method == QLatin1String(METHOD_GET_BT_PAIRED_DEVICE_INFO)) {
        if (!address.isEmpty()) {
            // Remembered by address so that the usable list, read later, can leave this device
            // out.
            m_pairedDevices.insert(address, name);
            addDevice(m_pPairedList, name, address);
        }
        if (more) {
            slotGetPairedList();
            return;
        }
        m_lListIndex = 0;
        m_lListTotal = 0;
        // The wait gives the scan, started before the lists were read, more time before its
        // results are asked for.
        scheduleRequest(m_timings.usableListMs, [this] { slotGetBTList(); });
    } else {
        if (more)
            slotGetBTList();
        else
            endQuietly();
        // A device already paired is also skipped here, which is why the paired list has to be
        // complete before this one is read.
        if (!address.isEmpty() && !m_pairedDevices.contains(address))
            addDevice(m_pUsableList, name, address);
    }
}

void ClBTPairingWidget::addDevice(QListWidget *pList, const QString &name, const QString &address)
{
    // Constructing the item with the list as parent appends it and gives the list ownership, so
    // clear() deletes it. The address travels in Qt::UserRole, where the pairing and delete slots
    // look for it.
    auto *pItem = new QListWidgetItem(name, pList);
    pItem->setData(Qt::UserRole, address);
}
