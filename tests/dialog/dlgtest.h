// The dialog test program DLGTEST.EXE and what its tests read of it.
#pragma once

#define IDC_MEMO_EDIT 4096
#define IDC_DELETE 8192
#define IDC_UPDATE 130
#define IDC_SAMPLE 120
#define IDC_TRANSPARENT 160
#define IDC_ALL_EDIT 300
#define IDC_ALL_CHECK 301
#define IDC_ALL_AUTOCHECK 302
#define IDC_ALL_BAR 303
#define IDC_ALL_LEFT 304
#define IDC_ALL_CENTER 305
#define IDC_ALL_RIGHT 306
#define IDC_RADIO_ONE 310
#define IDC_RADIO_TWO 311
#define IDC_RADIO_THREE 312
#define IDC_RADIO_OTHER 313

// Messages the tests post to the program's hidden window. wParam picks the template: 0 ADDMEMO,
// 1 UPDATAMEMO, 2 FONTCOLOR, 3 ALLCTRL, 4 RADIOS.
#define DLGTEST_MODELESS 0x0501  // CreateDialogParam, lParam the creation parameter
#define DLGTEST_MODAL 0x0502     // DialogBoxParam; its result is recorded
#define DLGTEST_MSGBOX 0x0503    // MessageBox with style wParam; its answer is recorded
#define DLGTEST_QUIT 0x0504

#ifdef __cplusplus
#include <vector>

#include "w16/types.h"

// One message a dialog procedure of the program saw, or a result ("result" rows: message 0).
struct DlgEvent {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    HWND focus;  // the focus when it arrived
};
struct DlgTestState {
    std::vector<DlgEvent> events;
    HWND main;
    HWND last_dialog;
    int last_modal_result = -100;
    int last_box_result = -100;
    bool use_ctl3d = false;
    // What the procedures answer, as the tests set it.
    BOOL init_result = TRUE;
    HBRUSH sample_brush;
    COLORREF sample_text = 0;
    LRESULT query_end_result = 0;
    INT scroll[6] = {};
};
#endif
