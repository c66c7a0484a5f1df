/*
 * Holds a busy spinner, stopped at first, and works out the screen scale once at construction. The
 * virtual methods are plain defaults that a subclass may override.
 */
#include "wifi_viewer/cl_base_widget.h"

#include "common/cl_progress_indicator.h"

#include <QGuiApplication>
#include <QScreen>

// A screen of 144 logical dpi gives a scale of 1.5; without a primary screen it is 1.0.
ClBaseWidget::ClBaseWidget(QWidget *parent)
    : QWidget(parent)
    , m_scale(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0 : 1.0)
    , m_pIndicator(new ClProgressIndicator(QString(), this))
{
    m_pIndicator->setMinimumSize(200, 200);
    m_pIndicator->move(125, 110);
    m_pIndicator->raise();
    m_pIndicator->setStopped(true);
}

bool ClBaseWidget::setValue(int value)
{
    m_value = value;
    return true;
}

bool ClBaseWidget::setIndicatorHidden(bool bHidden)
{
    m_pIndicator->raise();
    m_pIndicator->setStopped(bHidden);
    return true;
}

void ClBaseWidget::moveIndicator(int x, int y)
{
    m_pIndicator->move(x, y);
}

void ClBaseWidget::slotStart()
{
}

QWidget *ClBaseWidget::createWidget()
{
    // Created without a parent, so the caller must take ownership.
    return new QWidget();
}
