/*
 * Paints the window's background, holds its spinner and joins the window to the USB link object it
 * owns. Records from the link arrive in slotRecvCommand, which does nothing here. Records for the
 * link leave through sigSendUvcCommand.
 */
#include "gravik_tool/cl_main_base_widget.h"

#include <QPainter>

#include "common/cl_progress_indicator.h"

ClMainBaseWidget::ClMainBaseWidget(QWidget *parent)
    : QWidget(parent)
    , m_pIndicator(new ClProgressIndicator(QString(), this))
{
    m_pIndicator->setMinimumSize(200, 200);
    m_pIndicator->move(0, 50);
    m_pIndicator->raise();
    m_pIndicator->setStopped(true);
    m_pIndicator->hide();

    // Replaced by the program at start-up.
    setFixedSize(540, 420);
    setFont(QFont(QStringLiteral("MS UI Gothic"), 12, QFont::Normal));

    connectManager();
}

void ClMainBaseWidget::connectManager()
{
    // The slot is virtual, so although the base constructor makes this connection, records that
    // arrive later run the subclass's override.
    connect(&m_uvcManager, &ClUvcManager::sigRecvCommand, this, &ClMainBaseWidget::slotRecvCommand);
    connect(this, &ClMainBaseWidget::sigSendUvcCommand, &m_uvcManager, &ClUvcManager::slotSendCommand);
}

bool ClMainBaseWidget::initialize()
{
    connectManager();
    return true;
}

void ClMainBaseWidget::setIndicatorHidden(bool bHidden)
{
    // Child widgets added after the constructor, such as the stacked pages, lie above the spinner,
    // so it is raised again on each call.
    m_pIndicator->raise();
    m_pIndicator->setStopped(bHidden);
}

QWidget *ClMainBaseWidget::createWidget()
{
    return new QWidget();
}

bool ClMainBaseWidget::isUsbConnected() const
{
    return m_uvcManager.isUsbConnected();
}

void ClMainBaseWidget::slotRecvCommand(EL_CMD)
{
}

void ClMainBaseWidget::slotSendCommand(EL_CMD cmd)
{
    if (commandTag(cmd) == CMD_JSONRPC())
        emit sigSendUvcCommand(cmd);
}

void ClMainBaseWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x44, 0x49, 0x4d));
}
