#include "gravik_tool/pages_network/cl_wifi_mode_widget.h"

ClWifiModeWidget::ClWifiModeWidget(QWidget *parent)
    : ClBaseWidget(parent)
{
}
