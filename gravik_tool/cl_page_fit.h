// Lets a page hold the whole text of every label and button in the room it
// has, without changing that room, its rows or its texts. What gives way, in
// this order and only as far as needed:
//   1. a control of fixed size whose text is wider or taller than it: its
//      own font, to the largest size that holds the text;
//   2. the vertical spacing of the page's layouts, down to kMinSpacing;
//   3. the font size of all the page's labels and buttons together, a pixel
//      at a time, down to kMinFontPx.
// Every call starts again from what the page was built with, so a page that
// shows fewer rows later gets its spacing and fonts back.
#pragma once

class QWidget;

namespace pagefit {

constexpr int kMinSpacing = 2;
constexpr int kMinFontPx = 9;

// Fits the page's layout into the page's present size.
void fitPage(QWidget *page);

} // namespace pagefit
