/*
 * Supplies what a viewer page shares: a busy indicator, numbered JSON-RPC requests and a message
 * box. The page slots and hooks do little or nothing here and are there to be overridden;
 * makeRequest calls the parameter hook and advances the counter with each request built.
 */
#include "usb_viewer/cl_base_widget.h"

#include "common/cl_progress_indicator.h"
#include "common/jsonrpc_request.h"

#include <QGuiApplication>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <climits>

namespace {

double primaryScreenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // A logical 144 dpi gives 1.5; without a screen the scale is 1.
    return screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
}

} // namespace

ClBaseWidget::ClBaseWidget(QWidget *parent)
    : QWidget(parent)
    , m_scale(primaryScreenScale())
    , m_indicator(new ClProgressIndicator(QString(), this))
{
    // Neither size nor place is scaled in this variant.
    m_indicator->setMinimumSize(200, 200);
    m_indicator->move(125, 110);
    m_indicator->raise();
    // The page starts idle; setIndicatorHidden(false) brings the indicator up.
    m_indicator->setStopped(true);
    m_indicator->hide();
}

ClBaseWidget::~ClBaseWidget() = default;

bool ClBaseWidget::setAppInfo(stAppInfo appInfo)
{
    m_appInfo = appInfo;
    return true;
}

void ClBaseWidget::setIndicatorHidden(bool hidden)
{
    // Child widgets created after the indicator would lie above it, so it is raised on each
    // change.
    m_indicator->raise();
    m_indicator->setStopped(hidden);
}

void ClBaseWidget::moveIndicator(int x, int y)
{
    m_indicator->move(x, y);
}

void ClBaseWidget::slotStart()
{
}

QWidget *ClBaseWidget::createWidget()
{
    return new QWidget();
}

QByteArray ClBaseWidget::makeRequest(QString method)
{
    // The parameter hook is asked whether there is a value, then for it.
    const QJsonValue param = requestParams(method).isNull() ? QJsonValue() : requestParams(method);
    // The new id is stored before the text is built, so requestCounter() matches the request just
    // returned.
    m_requestCounter = nextRequestId(m_requestCounter);
    return jsonRpcRequestText(m_requestCounter, method, param);
}

QJsonValue ClBaseWidget::requestParams(QString method)
{
    Q_UNUSED(method);
    return QJsonValue();
}

void ClBaseWidget::slotRecvCommand(EL_CMD cmd)
{
    Q_UNUSED(cmd);
}

void ClBaseWidget::slotBtnBack()
{
    emit sigBackWidget(m_appInfo);
}

void ClBaseWidget::slotBtnNext()
{
    emit sigNextWidget(m_appInfo);
}

void ClBaseWidget::showMessage(QString text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowIcon(QIcon(QStringLiteral(":titleIcon/titleIcon")));
    // Blocks in an event loop of its own until the box is closed.
    box.exec();
}
