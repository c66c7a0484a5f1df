// The viewers' settings dialogs give their check boxes white text through the
// application style sheet; the style passes that colour on to the tick, which
// then hardly shows on the box's white square. keepTickVisible draws the tick
// of a check box in the dark text colour of the entry fields instead; the
// box's text keeps its colour.
#pragma once

class QCheckBox;

void keepTickVisible(QCheckBox *box);
