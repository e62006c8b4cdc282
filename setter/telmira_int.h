// Program-wide state of TELMIRA shared between its start-up and its colour dialog.
#pragma once

#include <windows.h>

#define ENUM_MAX 256  // top-level windows examined by the previous-instance search

typedef BOOL(CALLBACK* CTL3DPROC)(HINSTANCE);
typedef BOOL(CALLBACK* CTL3DCOLORPROC)(void);

extern HINSTANCE hInst;
extern HINSTANCE hCtl3d;  // the 3-D control library; 0 when none is loaded
extern CTL3DCOLORPROC lpCtl3dColorChange;

BOOL CALLBACK ABOUT(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
