// VORNALIS, the desktop memo program: the chief header.
//
// Every part of the program (the memo store, the desktop hook, the button strip, the memo
// dialogs) includes this header and nothing of the others: the shared tables, their sizes, the
// private message numbers, the menu command ids, the dialog control ids and the button indices
// all live here. The resource script includes it too, for the menu and control ids, so it keeps
// the C++ parts behind RC_INVOKED.
#pragma once

// ---------------------------------------------------------------------------------------------
// Numbers (also read by the resource compiler)

// Table sizes. A memo is one line of at most 99 bytes; the buffer keeps the terminating zero.
#define MEMO_MAX 50
#define MEMO_TEXT_LEN 100
#define LAUNCH_MAX 20
#define LAUNCH_NAME_LEN 30  // menu text of a launcher entry, at most 29 bytes
#define LAUNCH_CMD_LEN 40   // command line of a launcher entry, at most 39 bytes
#define TITLE_LEN 30        // program title, at most 29 bytes

// DspMode
#define DSP_OFF 0  // memos not drawn
#define DSP_ON 1   // memos with frames
#define DSP_ON2 2  // memos without frames

// SrtMode
#define SRT_OFF 0  // each memo at its free place
#define SRT_ON 1   // memos listed from the strip's corner

// PosMode: the corner of the button strip
#define POS_TOPLEFT 0
#define POS_BOTTOMLEFT 1
#define POS_TOPRIGHT 2
#define POS_BOTTOMRIGHT 3

// Private messages to the desktop window, from any program (the colour setter sends the first
// two). wParam is 0; lParam carries the value.
#define MEMO_SETTEXTCOLOR 0x0450  // lParam: text colour 0x00BBGGRR
#define MEMO_SETBKCOLOR 0x0451    // lParam: background colour, or TRANSPARENT_BK
#define MEMO_SETLINESPACE 0x0452  // lParam: line space in its low 8 bits
#define MEMO_SAVE 0x0453          // write the profile
#define MEMO_RELOAD 0x0454        // read the profile again
#define MEMO_SETFONT 0x0455       // lParam: 0, or a far pointer to a LOGFONT

// Internal messages between the buttons, the desktop hook and the memo dialogs.
#define MEMO_OPENADD 0x0401       // Add button -> main button: open ADDMEMO
#define MEMO_ADDCLOSED 0x0402     // ADDMEMO -> main button (posted): free its procedure instance
#define MEMO_OPENUPDATE 0x0403    // desktop hook -> main button, wParam slot: open UPDATAMEMO
#define MEMO_UPDATECLOSED 0x0404  // UPDATAMEMO -> main button (posted)
#define MEMO_DSPCYCLE 0x0500      // main button -> Dsp button: next display mode
#define MEMO_POSCYCLE 0x0501      // main button -> Pos button: next corner
#define MEMO_SRTTOGGLE 0x0502     // main button -> Srt button: list or free placement
#define MEMO_EXITQUERY 0x0503     // main button -> Ext button: ask, and end on OK

// Commands of the POPUPMENU resource. 4101 stands before 4100 in the menu.
#define IDM_ADDMEMO 4096  // "Add memo..."
#define IDM_DSPMODE 4097  // "Display mode"
#define IDM_MOVE 4098     // "Move"
#define IDM_ALIGN 4099    // "Align/Free"
#define IDM_EXIT 4100     // "Exit"
#define IDM_DSPTIME 4101  // "Display only on icon"
#define IDM_INFO 0        // the two information items at the end; choosing them does nothing
#define IDM_FIRST 4096    // commands in IDM_FIRST..IDM_LAST are the main button's own;
#define IDM_LAST 4101     // every other id goes to the launcher button

// Controls of the ADDMEMO and UPDATAMEMO dialog templates.
#define IDC_MEMOLABEL -1     // the static text "Memo"
#define IDC_MEMOEDIT 4096    // the edit box holding the memo text
#define IDC_MEMODELETE 8192  // "&Delete" (UPDATAMEMO only)

// Indices of the ButtonTable. The strip is laid out in this order, BTN_CMP rightmost.
#define BTN_ADD 0
#define BTN_DSP 1
#define BTN_POS 2
#define BTN_SRT 3
#define BTN_KIC 4
#define BTN_EXT 5
#define BTN_CMP 6  // the main button
#define BTN_COUNT 7

// Press state of a button.
#define PRESS_IDLE 0
#define PRESS_INSIDE 1
#define PRESS_OUTSIDE 2

// The day-change timer.
#define MEMO_TIMER_ID 0
#define MEMO_TIMER_INTERVAL 60000  // milliseconds

#ifndef RC_INVOKED

#include <windows.h>

// The memo background colour that means "no background box": low word 0, high word 0x8000.
// Every other value, 0x80000001 included, is an opaque colour.
#define TRANSPARENT_BK ((COLORREF)0x80000000UL)

// ---------------------------------------------------------------------------------------------
// The memo table: MEMO_MAX slots as parallel arrays indexed by slot number. A slot is empty
// exactly when the first byte of its text is 0. Memos may stand in any slots; every walk goes
// over slots 0 to 49, skips the empty ones, and the first hit in slot order wins.
typedef struct tagMEMOTABLE {
    char Text[MEMO_MAX][MEMO_TEXT_LEN];  // ANSI (Shift-JIS) bytes, never converted
    RECT FreeRect[MEMO_MAX];             // place in free placement; kept in [MemoRect]
    RECT ListRect[MEMO_MAX];             // place in the last list layout; never kept
    BYTE DateMark[MEMO_MAX];             // 1 when the text begins with today's date
} MEMOTABLE;

// The program-wide display state. The first group is kept in MEMO.INI; the second is derived
// at start-up and on the desktop messages.
typedef struct tagDISPLAYSETTINGS {
    BYTE DspMode;     // DSP_OFF, DSP_ON, DSP_ON2
    BYTE PosMode;     // POS_TOPLEFT .. POS_BOTTOMRIGHT
    BYTE SrtMode;     // SRT_ON, SRT_OFF
    BYTE CmpMode;     // 1: strip collapsed to the main icon
    BYTE DspTime;     // 1: memos shown only while the mouse is on the strip
    BYTE LineSpace;   // extra pixels between two listed memos
    INT ButtonWidth;  // [Environ] ButtonWidth
    INT ButtonHight;  // [Environ] ButtonHight (sic: that is the key's name)
    COLORREF TextColor;
    COLORREF BkColor;     // or TRANSPARENT_BK
    LOGFONT MemoLogFont;  // empty face name: draw in the desktop DC's own font
    char Title[TITLE_LEN];

    HFONT MemoFont;  // made from MemoLogFont; 0 = none
    INT ScreenWidth;
    INT ScreenHeight;
    INT FontHeight;  // tmHeight of the memo font (or of the desktop DC's font)
} DISPLAYSETTINGS;

// One launcher entry. A used entry at position p has Id p + 1; the used entries come first,
// and a scan stops at the first Id 0. Id is also the entry's command id in LauncherMenu.
typedef struct tagLAUNCHCOMMAND {
    WORD Id;
    char Name[LAUNCH_NAME_LEN];
    char CmdLine[LAUNCH_CMD_LEN];
} LAUNCHCOMMAND;

// The date against which the date marks are decided: the layout of the DOS date.
typedef struct tagTODAYDATE {
    BYTE Day;    // 1 to 31
    BYTE Month;  // 1 to 12
    WORD Year;   // full year, 1980 to 2099 from the system clock
} TODAYDATE;

// One button of the strip.
typedef struct tagMEMOBUTTON {
    HWND hWnd;
    INT x;  // screen position of the left edge; -1 in record 0 until the strip is placed
    INT y;
    BYTE Press;  // PRESS_IDLE, PRESS_INSIDE, PRESS_OUTSIDE
    WNDPROC Proc;
    char ClassName[20];
    char UpIcon[16];
    char DownIcon[16];
} MEMOBUTTON;

// ---------------------------------------------------------------------------------------------
// Program-wide tables and state. The memo store (memo/store) defines the tables it loads.

extern MEMOTABLE MemoTable;
extern DISPLAYSETTINGS DisplaySettings;
extern LAUNCHCOMMAND LaunchCommand[LAUNCH_MAX];
extern HMENU LauncherMenu;   // the launcher popup menu, 0 when there is no entry
extern HMENU MainPopupMenu;  // the loaded POPUPMENU resource, 0 when it did not load
extern TODAYDATE TodayDate;
extern HINSTANCE hInst;  // the program's instance: set at start-up, menus load from it

// Defined by the parts that own them (button strip, desktop, dialogs).
extern MEMOBUTTON ButtonTable[BTN_COUNT];
extern BYTE StripHover;        // set while "Display only on icon" shows the memos
extern HWND ActiveMemoDialog;  // the open memo dialog, 0 when none

// ---------------------------------------------------------------------------------------------
// The memo store: profile loading and saving, date marks.

// Fills the memo table, the profile's display settings, the launcher table and both menus from
// MEMO.INI, then sets every date mark. When the file held its memos under numbers other than
// their new slots (gaps closed), the memo keys are rewritten at once under the slot numbers.
// Always TRUE.
BOOL LoadProfile(void);

// Writes the memo table and the five mode settings back to MEMO.INI. Always TRUE.
BOOL SaveProfile(void);

// Rewrites "Memo%d" and the four [MemoRect] keys of all 50 slot numbers from the table, and
// removes those of empty slots, so that key numbers equal slot numbers again. Called whenever
// the table's numbering changes: by LoadProfile after it closed gaps, and at the end of a list
// drag that moved memos between slots. Always TRUE.
BOOL RewriteMemoKeys(void);

// Destroys LauncherMenu and MainPopupMenu, each exactly once although the launcher menu hangs
// inside the main menu, and sets both to 0. Shutdown calls it in place of two DestroyMenu.
void ReleaseProfileMenus(void);

// Drops a lead byte that ends a text without its trail byte: a text cut to its buffer, or read
// so from MEMO.INI, then ends on a whole character.
void EndOnWholeCharacter(LPSTR lpszText);

// Date marks.
void UpdateDateMark(INT nSlot, LPCSTR lpszText);
void UpdateAllDateMarks(void);
void ReadTodayDate(void);  // today's local date into TodayDate
void CALLBACK MEMOTIMERCHECK(HWND hWnd, UINT msg, UINT idTimer, DWORD dwTime);
LRESULT MemoTimeChange(void);  // WM_TIMECHANGE at the main button; returns its result, 0

// ---------------------------------------------------------------------------------------------
// Operations of the other parts used across the program.

void PaintMemos(HDC hDC);
void PaintButtons(HDC hDC);
void PlaceStrip(BYTE nPos);
void StackStrip(BYTE nPos);
void MoveButtons(void);

LRESULT CALLBACK MEMOMAINCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMOADDBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMODSPBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMOPOSBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMOSRTBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMOKICBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMOEXTBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MEMOCMPBUTTONCLASSPROC(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK MEMOADDDLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL CALLBACK MEMOUPDATADLGPROC(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);

#endif  // RC_INVOKED
