// The USB viewer's compiled-in images (tool-bar icons), registered once.
#pragma once

void initUsbViewerResources();
