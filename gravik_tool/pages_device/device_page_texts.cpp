#include "gravik_tool/pages_device/device_page_texts.h"

#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *devicepage::backNextRow(QPushButton *pBack, QPushButton *pForward, double scale)
{
    const QSize buttonSize(qRound(160 * scale), qRound(40 * scale));
    pBack->setFixedSize(buttonSize);
    pForward->setFixedSize(buttonSize);
    auto *pButtons = new QHBoxLayout();
    pButtons->addWidget(pBack, 0, Qt::AlignLeft);
    pButtons->addStretch(1);
    pButtons->addWidget(pForward, 0, Qt::AlignRight);
    return pButtons;
}
