// TELMIRA, the colour setter: control ids of the FONTCOLOR dialog and the program's messages.
#pragma once

#define IDD_UPDATE 130   // "&Update": send the colours without storing them
#define IDC_SAMPLE 120   // sample text drawn in the chosen colours
#define IDC_TRANSP 160   // "&Transparence" check box
#define IDC_SCROLL0 100  // scroll bars 100..105: text R, G, B, background R, G, B
#define IDC_NUMBER0 110  // number displays 110..115
#define IDC_LABEL0 170   // labels 170..175 ("R", "G", "B")
#define IDC_TEXTMAX 116  // "255" above the text bars
#define IDC_TEXTMIN 202  // "0" above the text bars
#define IDC_BACKMAX 209  // "255" above the background bars
#define IDC_BACKMIN 214  // "0" above the background bars

#define COLOR_OPENDIALOG (WM_USER + 1)  // posted to the main window: open the dialog once

// Private messages of the memo program's desktop hook that the dialog sends.
#define MEMO_SETTEXTCOLOR 0x0450
#define MEMO_SETBKCOLOR 0x0451
#define TRANSPARENT_BK 0x80000000L
