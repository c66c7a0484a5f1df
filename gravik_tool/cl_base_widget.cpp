/*
 * Runs a page's JSON-RPC conversation with the camera. startRequestCycle() arms the timer, the
 * timer runs a sender, sendRequest() emits a numbered record, and slotTakeCommand() lets the
 * matching reply through to slotRecvCommand(); failRequestCycle() or finishRequestCycle() ends the
 * cycle. First sends, retries and read-backs share one timer and one pending sender, so scheduling
 * one replaces whatever was waiting. The visit counter, the left flag and the handling flags keep
 * a page that was left, perhaps while a message box was open, from sending again.
 */
#include "gravik_tool/cl_base_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/common_texts.h"
#include "common/jsonrpc_request.h"
#include "common/json_text.h"
#include "gravik_tool/cl_page_fit.h"
#include "gravik_tool/screen_scale.h"

#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHBoxLayout>
#include <QPushButton>

#include <climits>
#include <cmath>

ClBaseWidget::ClBaseWidget(QWidget *parent)
    : QWidget(parent)
    , m_scale(screenScale())
    , m_indicator(new ClProgressIndicator(QString(), this))
{
    // Lets signal spies and queued connections name the record types.
    qRegisterMetaType<EL_CMD>("EL_CMD");
    qRegisterMetaType<stAppInfo>("stAppInfo");

    m_indicator->setMinimumSize(qRound(200 * m_scale), qRound(200 * m_scale));
    m_indicator->move(int(125 * m_scale), int(110 * m_scale));
    m_indicator->raise();
    m_indicator->setStopped(true);
    m_indicator->hide();

    m_cycleTimer.setSingleShot(true);
    connect(&m_cycleTimer, &QTimer::timeout, this, [this] {
        // The sender may schedule the next one: take it out first.
        std::function<void()> sender;
        sender.swap(m_pendingSender);
        if (sender)
            sender();
    });
}

ClBaseWidget::~ClBaseWidget() = default;

// The page works on its own copy, which the back and next signals hand out again.
bool ClBaseWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    return true;
}

void ClBaseWidget::setIndicatorHidden(bool hidden)
{
    // Child widgets created after the constructor stack above the indicator, so it is raised at
    // each change.
    m_indicator->raise();
    m_indicator->setStopped(hidden);
}

void ClBaseWidget::slotStart()
{
}

QWidget *ClBaseWidget::createWidget()
{
    return new QWidget();
}

// The new id stays in m_requestCounter, where sendRequestText() picks it up. Send a text before
// making another, or its reply is awaited under the wrong id.
QByteArray ClBaseWidget::makeRequest(QString method)
{
    // The parameter hook is asked whether there is a value, then for it.
    const QJsonValue param = requestParams(method).isNull() ? QJsonValue() : requestParams(method);
    m_requestCounter = nextRequestId(m_requestCounter);
    return jsonRpcRequestText(m_requestCounter, method, param);
}

// makeRequest() may ask twice for one request, so an override has to give the same value both
// times. Null means no parameters.
QJsonValue ClBaseWidget::requestParams(QString method)
{
    Q_UNUSED(method);
    return QJsonValue();
}

void ClBaseWidget::slotRecvCommand(EL_CMD cmd)
{
    Q_UNUSED(cmd);
}

void ClBaseWidget::slotTakeCommand(EL_CMD cmd)
{
    if (commandTag(cmd) == CMD_JSONRPC() && !acceptsReply(cmd))
        return;
    // Boxes of the handling run the event loop: the page may be left (and
    // shown again) before the handling goes on. What runs inside that loop
    // is handled on its own.
    const bool outerIn = m_inHandling;
    const bool outerEnded = m_handlingEnded;
    m_inHandling = true;
    m_handlingEnded = false;
    slotRecvCommand(cmd);
    m_inHandling = outerIn;
    m_handlingEnded = outerEnded;
}

// An id is used up by its first reply, so a duplicate is turned away. So is a late reply from an
// earlier visit, because beginVisit() has forgotten its id.
bool ClBaseWidget::acceptsReply(const EL_CMD &cmd)
{
    if (cmd.value(QStringLiteral("PAGE")).value<QObject *>() != this)
        return false;
    bool ok = false;
    const int id = cmd.value(QStringLiteral("ID")).toInt(&ok);
    return ok && m_awaitedIds.remove(id);
}

// The request counter runs on across visits; restarting it could let an old reply match a new
// request's id.
void ClBaseWidget::beginVisit()
{
    cancelScheduledRequest();
    ++m_visit;
    m_awaitedIds.clear();
    m_left = false;
}

void ClBaseWidget::cancelScheduledRequest()
{
    m_cycleTimer.stop();
    m_pendingSender = nullptr;
}

void ClBaseWidget::slotBtnBack()
{
    emit sigBackWidget(m_appInfo);
}

void ClBaseWidget::slotBtnNext()
{
    emit sigNextWidget(m_appInfo);
}

QString ClBaseWidget::errorText(int code)
{
    switch (code) {
    case -32602:
        return trCommon(TEXT_CAMERA_ERROR_PARAMETERS);
    case -32700:
    case -32600:
    case -32603:
    case -32061:
        return trCommon(TEXT_CAMERA_ERROR_POWER);
    // Other codes end here, such as -32601 (method not found) and the 0 that errorCodeOf() gives
    // for a missing code.
    default:
        return trCommon(TEXT_UNKNOWN_ERROR);
    }
}

// Closing the box without a choice counts as No, the box's only button with a reject or no role.
int ClBaseWidget::askYesNo(QString text)
{
    QMessageBox box(QMessageBox::Question, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.button(QMessageBox::Yes)->setText(trCommon(TEXT_YES));
    box.button(QMessageBox::No)->setText(trCommon(TEXT_NO));
    const int shownVisit = m_visit;
    const int answer = box.exec();
    noteVisitAfterBox(shownVisit);
    return answer;
}

// For example, a box opened in visit 4 closes after stopPendingRequests() has made it 5: the rest
// of that handling is void. Outside a handling, such as in a button click, nothing is marked.
void ClBaseWidget::noteVisitAfterBox(int shownVisit)
{
    if (m_inHandling && m_visit != shownVisit)
        m_handlingEnded = true;
}

void ClBaseWidget::showMessage(QString text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    const int shownVisit = m_visit;
    box.exec();
    noteVisitAfterBox(shownVisit);
}

void ClBaseWidget::stopPendingRequests()
{
    beginVisit();
    // Must follow beginVisit(), which clears this flag.
    m_left = true;
    // A page left in the middle of a request is idle when it is shown again.
    setIndicatorHidden(true);
    setControlsEnabled(true);
}

int ClBaseWidget::errorCodeOf(const QJsonValue &code)
{
    // A number with a fraction is cut toward zero; one beyond int stops at its ends.
    const double value = code.toDouble(0.0);
    if (std::isnan(value))
        return 0;
    // Both ends are tested as doubles first, since casting an out-of-range double to int is
    // undefined. -32602.9 becomes -32602, 1e12 becomes INT_MAX.
    if (value <= double(INT_MIN))
        return INT_MIN;
    if (value >= double(INT_MAX))
        return INT_MAX;
    return int(value);
}

ClBaseWidget::Reply ClBaseWidget::parseReply(const EL_CMD &cmd)
{
    Reply reply;
    reply.method = cmd.value(QStringLiteral("METHOD")).toString();
    reply.object = json_text::parse(cmd.value(QStringLiteral("RESULT")).toByteArray()).object();
    // The key alone decides: {"error":null} is an Error with code 0 and no message. Text that
    // yields no object, or an empty one, is NoAnswer.
    if (reply.object.contains(QStringLiteral("error"))) {
        const QJsonObject error = reply.object.value(QStringLiteral("error")).toObject();
        reply.kind = ReplyKind::Error;
        reply.errorCode = errorCodeOf(error.value(QStringLiteral("code")));
        reply.errorMessage = error.value(QStringLiteral("message")).toString();
    } else if (reply.object.isEmpty()) {
        reply.kind = ReplyKind::NoAnswer;
    } else {
        reply.kind = ReplyKind::Answer;
        // Only the first array element is taken: {"result":[{"a":1}]} gives {"a":1}. An empty
        // array, or a first element such as 0, gives an empty result but is still an Answer.
        reply.result = reply.object.value(QStringLiteral("result")).toArray().at(0).toObject();
    }
    return reply;
}

void ClBaseWidget::startRequestCycle(int noAnswerStart, std::function<void()> firstSender)
{
    if (m_left || visitEnded())
        return;
    setIndicatorHidden(false);
    setControlsEnabled(false);
    m_noAnswerLeft = noAnswerStart;
    // Kept as a member because handleNoAnswer() repeats the cycle from its first request, not from
    // the one that went unanswered.
    m_firstSender = std::move(firstSender);
    scheduleRequest(kFirstSendDelayMs, m_firstSender);
}

void ClBaseWidget::sendRequest(const QString &method)
{
    sendRequestText(method, makeRequest(method));
}

void ClBaseWidget::sendRequestText(const QString &method, const QByteArray &text)
{
    // A page left, or a handling of a visit that ended, talks to no camera:
    // the camera may be another one by now.
    if (m_left || visitEnded())
        return;
    EL_CMD cmd;
    cmd.insert(QStringLiteral("CMD"), QVariant::fromValue(CMD_JSONRPC()));
    cmd.insert(QStringLiteral("JSON"), text);
    cmd.insert(QStringLiteral("METHOD"), method);
    cmd.insert(QStringLiteral("ID"), m_requestCounter);
    cmd.insert(QStringLiteral("PAGE"), QVariant::fromValue(static_cast<QObject *>(this)));
    // Noted before the signal: a directly connected receiver could answer within the emit, and
    // acceptsReply() would refuse an id not yet awaited.
    m_awaitedIds.insert(m_requestCounter);
    emit sigSendReqCmd(cmd);
}

void ClBaseWidget::scheduleRequest(int delayMs, std::function<void()> sender)
{
    if (m_left || visitEnded())
        return;
    m_pendingSender = std::move(sender);
    // Every wait of the cycle is a fixed length the camera relies on: never early.
    m_cycleTimer.setTimerType(Qt::PreciseTimer);
    m_cycleTimer.start(delayMs);
}

void ClBaseWidget::startReadBack(int delayMs, std::function<void()> read)
{
    m_readBackSender = std::move(read);
    m_readBackLeft = kReadBackTries;
    scheduleRequest(delayMs, m_readBackSender);
}

// Counts the read already done: were kReadBackTries 3, two calls would schedule another read and
// the third return false, three reads in all.
bool ClBaseWidget::readBackAgain(int delayMs)
{
    if (--m_readBackLeft <= 0)
        return false;
    scheduleRequest(delayMs, m_readBackSender);
    return true;
}

// Only ends the repeats; a read already on the timer still runs.
void ClBaseWidget::endReadBack()
{
    m_readBackLeft = 0;
}

// The row has no parent, so the caller must put it into a layout. Equal stretches keep the middle
// widget centred between the equally wide buttons.
QHBoxLayout *ClBaseWidget::backNextRow(QPushButton *pBack, QPushButton *pForward, QWidget *pMiddle)
{
    const QSize buttonSize(qRound(160 * m_scale), qRound(40 * m_scale));
    pBack->setFixedSize(buttonSize);
    pForward->setFixedSize(buttonSize);
    auto *pButtons = new QHBoxLayout();
    pButtons->addWidget(pBack, 0, Qt::AlignLeft);
    pButtons->addStretch(1);
    if (pMiddle) {
        pButtons->addWidget(pMiddle);
        pButtons->addStretch(1);
    }
    pButtons->addWidget(pForward, 0, Qt::AlignRight);
    return pButtons;
}

// With a start count of 3, the first two silences retry and the third fails the cycle, so the
// first request goes out at most three times.
bool ClBaseWidget::handleNoAnswer()
{
    --m_noAnswerLeft;
    if (m_noAnswerLeft < 1) {
        failRequestCycle(trCommon(TEXT_NO_REPLY_ERROR));
        return false;
    }
    scheduleRequest(kRetryDelayMs, m_firstSender);
    return true;
}

void ClBaseWidget::failRequestCycle(const QString &message)
{
    showMessage(message, QMessageBox::NoIcon);
    // If the page was left while the box was open, the indicator and controls belong to a newer
    // visit and stay untouched.
    if (visitEnded())
        return;
    setIndicatorHidden(true);
    setControlsEnabled(true);
}

void ClBaseWidget::finishRequestCycle(const QString &title)
{
    setIndicatorHidden(true);
    setControlsEnabled(true);
    showMessage(trCommon(TEXT_IT_GAVE_A).arg(title), QMessageBox::NoIcon);
    // Moving on now would navigate away from a page the user has already left or reopened.
    if (visitEnded())
        return;
    emit sigNextWidget(m_appInfo);
}

void ClBaseWidget::fitContent()
{
    pagefit::fitPage(this);
}

void ClBaseWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitContent();
}

// A page shown again at an unchanged size gets no resize event, so the fit runs here too.
void ClBaseWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitContent();
}

void ClBaseWidget::setControlsEnabled(bool enabled)
{
    Q_UNUSED(enabled);
}
