/*
 * Styles the head widgets of a format page and places them in a new grid that the page extends
 * with its own rows.
 */
#include "gravik_tool/pages_device/device_page_texts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListView>

QGridLayout *devicepage::formatPageGrid(const FormatPageHead &head, double scale)
{
    head.pTitle->setStyleSheet(QStringLiteral("QLabel{font-size: %1px; font:bold;}").arg(int(24 * scale)));
    head.pTitle->setFixedHeight(40);
    head.pSerialValue->setFixedHeight(40);
    head.pSerialValue->setTextFormat(Qt::PlainText);  // the camera's text, never markup
    for (QComboBox *pList : {head.pResolution, head.pFrameRate}) {
        pList->setView(new QListView(pList));
        // int() drops the fraction: at scale 1.5 a list is 375 pixels wide and 37 high, not 37.5.
        pList->setFixedSize(int(250 * scale), int(25 * scale));
    }

    // The grid is created without a parent; the caller takes it over by adding it to the page's
    // layout.
    auto *pGrid = new QGridLayout();
    pGrid->setHorizontalSpacing(20);
    pGrid->setVerticalSpacing(20);
    const int stretches[] = {2, 3, 3, 3, 2};
    for (int column = 0; column < 5; ++column)
        pGrid->setColumnStretch(column, stretches[column]);

    pGrid->addWidget(head.pSerialCaption, 0, 1);
    pGrid->addWidget(head.pSerialValue, 0, 2, 1, 2);
    pGrid->addWidget(head.pResolutionCaption, 1, 1);
    pGrid->addWidget(head.pResolution, 1, 2);
    pGrid->addWidget(head.pFrameRateCaption, 2, 1);
    pGrid->addWidget(head.pFrameRate, 2, 2);
    return pGrid;
}
