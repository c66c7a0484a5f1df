// The setting tool's scale factor for sizes given at 96 dots per inch.
#pragma once

// The first screen's logical dots per inch divided by 96; 1 without a screen.
double screenScale();
