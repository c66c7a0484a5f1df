#include "gravik_tool/pages_device/cl_setting_widget.h"

ClSettingWidget::ClSettingWidget(QWidget *parent)
    : ClBaseWidget(parent)
{
}
