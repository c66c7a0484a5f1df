#include "gravik_tool/pages_device/cl_wifi_stream_widget.h"

ClWiFiStreamWidget::ClWiFiStreamWidget(QWidget *parent, bool bIsWizard)
    : ClBaseWidget(parent)
    , m_bIsWizard(bIsWizard)
{
}
