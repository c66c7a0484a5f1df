// Bluetooth headset pairing page (main window page 7).
// The page's controls and its requests are not built yet: it is an empty page.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClBTPairingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClBTPairingWidget(QWidget *parent = nullptr);
};
