// Lets a page hold the whole text of every label and button in the room it
// has, without changing that room or its rows. What gives way, in this order,
// only in the direction that overflows and only as far as needed:
//   1. a control of fixed size whose text is wider or taller than it: its
//      own font, to the largest size that holds the text;
//   2. too tall: the vertical spacing of the page's layouts, down to kMinSpacing;
//   3. too wide: each camera value (a plain-text label) that is too long for
//      its row, widest first: its own font down to kMinFontPx, then its text
//      shortened with an ellipsis and shown whole, as plain text, in its
//      tooltip; a value whose row has room keeps its text;
//   4. still too tall or too wide: the font size of all the page's labels
//      and buttons together, a pixel at a time, down to kMinFontPx.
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
