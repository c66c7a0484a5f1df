#include "gravik_tool/pages_device/cl_bt_pairing_widget.h"

ClBTPairingWidget::ClBTPairingWidget(QWidget *parent)
    : ClBaseWidget(parent)
{
}
