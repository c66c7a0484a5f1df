#include "gravik_tool/pages_network/cl_network_widget.h"

ClNetworkWidget::ClNetworkWidget(QWidget *parent)
    : ClBaseWidget(parent)
{
}
