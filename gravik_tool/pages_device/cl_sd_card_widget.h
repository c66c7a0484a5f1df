// SD-card recording page (main window page 4).
// The page's controls and its requests are not built yet: it is an empty page.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClSdCardWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClSdCardWidget(QWidget *parent = nullptr);
};
