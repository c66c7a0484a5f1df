// The images compiled into the shared library (":/indicator/busycircle",
// ":/titleIcon/titleIcon", ":/radiobutton/..."). A resource file inside a static
// library is only registered when the program asks for it: call
// initCommonResources() once at start, before the first image is used.
// Calling it again does nothing.
#pragma once

void initCommonResources();
