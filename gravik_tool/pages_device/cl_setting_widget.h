// Settings overview page (main window page 1).
// The page's chain of reads and its rows are not built yet: it is an empty
// page that carries the buttons' signals the main window connects.
#pragma once

#include "gravik_tool/app_info.h"
#include "gravik_tool/cl_base_widget.h"

class ClSettingWidget : public ClBaseWidget {
    Q_OBJECT
public:
    explicit ClSettingWidget(QWidget *parent = nullptr);

signals:
    void sigBtnNetwork(stAppInfo stAppInfo);
    void sigBtnWiFiMode(stAppInfo stAppInfo);
    void sigBtnSDCard(stAppInfo stAppInfo);
    void sigBtnWiFiStream(stAppInfo stAppInfo);
    void sigBtnOther(stAppInfo stAppInfo);
    void sigBtnBTPairing(stAppInfo stAppInfo);
};
