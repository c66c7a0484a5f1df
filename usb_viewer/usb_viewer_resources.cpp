#include "usb_viewer/usb_viewer_resources.h"

#include "common/common_resources.h"

#include <QtGlobal>

// Outside any namespace, as the resource initializer requires.
static void registerUsbViewerResources()
{
    Q_INIT_RESOURCE(usb_viewer);
}

void initUsbViewerResources()
{
    initCommonResources();
    registerUsbViewerResources();
}
