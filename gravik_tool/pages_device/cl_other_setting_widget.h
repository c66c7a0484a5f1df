// Other settings page (main window page 6).
// The page's controls and its requests are not built yet: it is an empty page.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClOtherSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClOtherSettingWidget(QWidget *parent = nullptr);
};
