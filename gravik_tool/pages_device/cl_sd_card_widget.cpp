#include "gravik_tool/pages_device/cl_sd_card_widget.h"

ClSdCardWidget::ClSdCardWidget(QWidget *parent)
    : ClBaseWidget(parent)
{
}
