// GDI: device contexts, objects, drawing, fonts and text, bitmaps, icons.
#pragma once

#include "w16/types.h"

#define CLR_INVALID 0xFFFFFFFFL

#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

#define ETO_GRAYED 0x0001
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define TA_NOUPDATECP 0x0000
#define TA_UPDATECP 0x0001
#define TA_LEFT 0x0000
#define TA_RIGHT 0x0002
#define TA_CENTER 0x0006
#define TA_TOP 0x0000
#define TA_BOTTOM 0x0008
#define TA_BASELINE 0x0018

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15

#define OBJ_PEN 1
#define OBJ_BRUSH 2

// Stock objects, pens, brushes, fonts.
HGDIOBJ GetStockObject(INT index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
INT GetObject(HGDIOBJ obj, INT size, LPVOID buffer);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(INT style, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HPEN CreatePen(INT style, INT width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HFONT CreateFontIndirect(const LOGFONT* lf);
HFONT CreateFont(INT height, INT width, INT escapement, INT orientation, INT weight, BYTE italic,
                 BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision,
                 BYTE clip_precision, BYTE quality, BYTE pitch_and_family, LPCSTR face);

// Device contexts and bitmaps.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, INT width, INT height);
HBITMAP CreateBitmap(INT width, INT height, UINT planes, UINT bits_pixel, LPCVOID bits);
INT GetDeviceCaps(HDC hdc, INT index);
INT SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, INT saved);
DWORD GetDCOrg(HDC hdc);

// Attributes; each setter returns the previous value.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
INT SetBkMode(HDC hdc, INT mode);
INT GetBkMode(HDC hdc);
INT SetROP2(HDC hdc, INT mode);
INT GetROP2(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);

// Clipping and regions.
HRGN CreateRectRgn(INT left, INT top, INT right, INT bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
void SetRectRgn(HRGN rgn, INT left, INT top, INT right, INT bottom);
INT CombineRgn(HRGN dest, HRGN src1, HRGN src2, INT mode);
INT OffsetRgn(HRGN rgn, INT dx, INT dy);
INT GetRgnBox(HRGN rgn, LPRECT rc);
BOOL PtInRegion(HRGN rgn, INT x, INT y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
BOOL EqualRgn(HRGN a, HRGN b);
INT SelectClipRgn(HDC hdc, HRGN rgn);
INT IntersectClipRect(HDC hdc, INT left, INT top, INT right, INT bottom);
INT ExcludeClipRect(HDC hdc, INT left, INT top, INT right, INT bottom);
INT GetClipBox(HDC hdc, LPRECT rc);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);

// Drawing.
DWORD MoveTo(HDC hdc, INT x, INT y);
BOOL MoveToEx(HDC hdc, INT x, INT y, LPPOINT previous);
DWORD GetCurrentPosition(HDC hdc);
BOOL LineTo(HDC hdc, INT x, INT y);
BOOL Polyline(HDC hdc, const POINT* points, INT count);
BOOL Rectangle(HDC hdc, INT left, INT top, INT right, INT bottom);
INT FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
INT FrameRect(HDC hdc, const RECT* rc, HBRUSH brush);
void InvertRect(HDC hdc, const RECT* rc);
BOOL PatBlt(HDC hdc, INT x, INT y, INT width, INT height, DWORD rop);
BOOL BitBlt(HDC dest, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, DWORD rop);
BOOL StretchBlt(HDC dest, INT x, INT y, INT width, INT height, HDC src, INT sx, INT sy, INT swidth,
                INT sheight, DWORD rop);
COLORREF SetPixel(HDC hdc, INT x, INT y, COLORREF color);
COLORREF GetPixel(HDC hdc, INT x, INT y);
BOOL DrawIcon(HDC hdc, INT x, INT y, HICON icon);

// Text. Strings are bytes of the session's code page; a double-byte character is one glyph.
BOOL TextOut(HDC hdc, INT x, INT y, LPCSTR text, INT count);
BOOL ExtTextOut(HDC hdc, INT x, INT y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                const INT* dx);
DWORD GetTextExtent(HDC hdc, LPCSTR text, INT count);
BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, INT count, LPSIZE size);
BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm);
// Advances of the single-byte characters first to last (a lead byte gets the width of the
// replacement glyph that stands for it alone).
BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths);
INT GetTextFace(HDC hdc, INT size, LPSTR face);

// System colours: the Windows 3.1 default scheme, as changed by WIN.INI [colors].
DWORD GetSysColor(INT index);
HBRUSH GetSysColorBrush(INT index);

// Formatted text in a rectangle (USER in Windows, drawn here with the text code).
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_TABSTOP 0x0080
#define DT_NOCLIP 0x0100
#define DT_EXTERNALLEADING 0x0200
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
#define DT_INTERNAL 0x1000

// Draws `count` bytes (-1: up to the terminating zero) formatted in `rc`; returns the height of
// the text. With DT_CALCRECT draws nothing and sets rc's right and bottom to what the text needs.
INT DrawText(HDC hdc, LPCSTR text, INT count, LPRECT rc, UINT format);
// The dotted rectangle of the keyboard focus; drawn by XOR, so a second call takes it away.
void DrawFocusRect(HDC hdc, const RECT* rc);
