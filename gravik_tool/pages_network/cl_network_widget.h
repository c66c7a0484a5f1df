// Network set-up wizard (main window page 2).
// The page's controls and its requests are not built yet: it is an empty page.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClNetworkWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClNetworkWidget(QWidget *parent = nullptr);
};
