// Wi-Fi stream page: page 5 of the main window (wizard flag false) and the last
// step of the network set-up wizard (wizard flag true). Its controls and its
// requests are not built yet: it is an empty page.
#pragma once

#include "gravik_tool/cl_base_widget.h"

class ClWiFiStreamWidget : public ClBaseWidget {
    Q_OBJECT
public:
    ClWiFiStreamWidget(QWidget *parent, bool bIsWizard);

    bool isWizard() const { return m_bIsWizard; }

private:
    const bool m_bIsWizard;
};
