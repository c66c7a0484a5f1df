// Wi-Fi mode page (main window page 3).
// The page's controls and its requests are not built yet: it is an empty page.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClWifiModeWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClWifiModeWidget(QWidget *parent = nullptr);
};
