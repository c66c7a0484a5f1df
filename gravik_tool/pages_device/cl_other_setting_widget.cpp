#include "gravik_tool/pages_device/cl_other_setting_widget.h"

ClOtherSettingWidget::ClOtherSettingWidget(QWidget *parent)
    : ClBaseWidget(parent)
{
}
