// The Windows 3.1 data model on this host.
//
// INT, UINT, BOOL, WPARAM and WORD are 16 bits and LONG and DWORD 32, as the 16-bit programs
// assume, so their arithmetic wraps where the originals wrapped. What carries an address here is
// pointer-sized: LPARAM (LOWORD/HIWORD read its low 32 bits), LRESULT, LONG_PTR and the procedure
// types. Handles are 16-bit values of distinct types; 0 means none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <concepts>

#define FAR
#define NEAR
#define PASCAL
#define CALLBACK
#define WINAPI
#define _export
#define __export
#define _far
#define _near
#define _pascal
#define CONST const

#ifndef NULL
#define NULL nullptr
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef std::int16_t INT;
typedef std::uint16_t UINT;
typedef std::int16_t BOOL;
typedef std::uint16_t WORD;
typedef std::uint16_t WPARAM;
typedef std::uint8_t BYTE;
typedef std::int32_t LONG;
typedef std::uint32_t DWORD;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef char CHAR;
typedef DWORD COLORREF;
typedef void VOID;

typedef char* LPSTR;
typedef char* PSTR;
typedef char* NPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* LPBYTE;
typedef INT* LPINT;
typedef WORD* LPWORD;
typedef LONG* LPLONG;
typedef DWORD* LPDWORD;
typedef BOOL* LPBOOL;

namespace w16 {

// A handle of one kind: a 16-bit value that converts from and to WORD only when asked, so a
// window handle is never passed where a menu handle belongs. NULL and 0 convert to "none".
template <class Kind>
struct Handle {
    WORD value = 0;

    constexpr Handle() = default;
    constexpr Handle(std::nullptr_t) {}
    template <std::integral I>
    constexpr explicit Handle(I v) : value(static_cast<WORD>(v)) {}
    constexpr explicit operator WORD() const { return value; }
    constexpr explicit operator bool() const { return value != 0; }
    constexpr bool operator!() const { return value == 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
};

struct GdiObjectKind {};  // any GDI object, as SelectObject and DeleteObject take it
struct PenKind {};
struct BrushKind {};
struct FontKind {};
struct BitmapKind {};
struct RgnKind {};
struct PaletteKind {};

// A GDI object of any kind; every specific GDI handle converts to it implicitly, and back only
// when asked (HFONT(SelectObject(...))), as with the Windows 3.1 headers.
struct HGDIOBJ : Handle<GdiObjectKind> {
    using Handle<GdiObjectKind>::Handle;
    constexpr HGDIOBJ() = default;
    template <class K>
        requires(std::same_as<K, PenKind> || std::same_as<K, BrushKind> ||
                 std::same_as<K, FontKind> || std::same_as<K, BitmapKind> ||
                 std::same_as<K, RgnKind> || std::same_as<K, PaletteKind>)
    constexpr HGDIOBJ(Handle<K> h) : Handle<GdiObjectKind>(h.value) {}
};

template <class Kind>
struct GdiHandle : Handle<Kind> {
    using Handle<Kind>::Handle;
    constexpr GdiHandle() = default;
    constexpr explicit GdiHandle(HGDIOBJ h) : Handle<Kind>(h.value) {}
};

struct WindowKind {};
struct MenuKind {};
struct DcKind {};
struct IconKind {};
struct InstanceKind {};
struct TaskKind {};
struct GlobalKind {};
struct ResourceKind {};
struct MonitorKind {};

}  // namespace w16

typedef w16::Handle<w16::WindowKind> HWND;
typedef w16::Handle<w16::MenuKind> HMENU;
typedef w16::Handle<w16::DcKind> HDC;
typedef w16::Handle<w16::IconKind> HICON;
typedef HICON HCURSOR;  // one kind in Windows 3.1: icons and cursors share their handles
typedef w16::Handle<w16::InstanceKind> HINSTANCE;
typedef HINSTANCE HMODULE;
typedef w16::Handle<w16::TaskKind> HTASK;
typedef w16::Handle<w16::GlobalKind> HGLOBAL;
typedef HGLOBAL HANDLE;
typedef w16::Handle<w16::ResourceKind> HRSRC;
typedef w16::Handle<w16::MonitorKind> HMONITOR;
typedef w16::HGDIOBJ HGDIOBJ;
typedef w16::GdiHandle<w16::PenKind> HPEN;
typedef w16::GdiHandle<w16::BrushKind> HBRUSH;
typedef w16::GdiHandle<w16::FontKind> HFONT;
typedef w16::GdiHandle<w16::BitmapKind> HBITMAP;
typedef w16::GdiHandle<w16::RgnKind> HRGN;
typedef w16::GdiHandle<w16::PaletteKind> HPALETTE;

static_assert(sizeof(HWND) == 2 && sizeof(HFONT) == 2 && sizeof(HGDIOBJ) == 2);

// Procedures. A procedure instance is the procedure itself (MakeProcInstance returns its argument).
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
// void(void) is the one procedure type that C++ compilers let every other one be cast to and from
// without a warning, as the (FARPROC) casts of Windows programs need.
typedef void(CALLBACK* FARPROC)(void);

#define LOBYTE(w) ((BYTE)((WORD)(w) & 0xFF))
#define HIBYTE(w) ((BYTE)(((WORD)(w) >> 8) & 0xFF))
#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | ((DWORD)((WORD)(hi))) << 16))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKELRESULT(lo, hi) ((LRESULT)(DWORD)MAKELONG(lo, hi))
#define MAKEPOINT(l) (*((POINT*)&(l)))

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) ((BYTE)(rgb))
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))

// Resource names: a string, or a small number passed in the pointer's place.
#define MAKEINTRESOURCE(i) ((LPCSTR)(std::uintptr_t)((WORD)(i)))
#define IS_INTRESOURCE(p) (((std::uintptr_t)(p) >> 16) == 0)

#pragma pack(push, 1)

typedef struct tagRECT {
    INT left;
    INT top;
    INT right;
    INT bottom;
} RECT, *PRECT, *LPRECT, *NPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    INT x;
    INT y;
} POINT, *PPOINT, *LPPOINT, *NPPOINT;

typedef struct tagSIZE {
    INT cx;
    INT cy;
} SIZE, *LPSIZE;

#define LF_FACESIZE 32
typedef struct tagLOGFONT {
    INT lfHeight;
    INT lfWidth;
    INT lfEscapement;
    INT lfOrientation;
    INT lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
} LOGFONT, *PLOGFONT, *LPLOGFONT;
static_assert(sizeof(LOGFONT) == 50, "LOGFONT is 50 bytes, as in Windows 3.1");

typedef struct tagTEXTMETRIC {
    INT tmHeight;
    INT tmAscent;
    INT tmDescent;
    INT tmInternalLeading;
    INT tmExternalLeading;
    INT tmAveCharWidth;
    INT tmMaxCharWidth;
    INT tmWeight;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    INT tmOverhang;
    INT tmDigitizedAspectX;
    INT tmDigitizedAspectY;
} TEXTMETRIC, *PTEXTMETRIC, *LPTEXTMETRIC;

#pragma pack(pop)

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    INT cbClsExtra;
    INT cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS, *PWNDCLASS, *LPWNDCLASS;

typedef struct tagCREATESTRUCT {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    INT cy;
    INT cx;
    INT y;
    INT x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCT, *LPCREATESTRUCT;

typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    INT x;
    INT y;
    INT cx;
    INT cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS;

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    INT lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *LPLOGPEN;

typedef struct tagBITMAP {
    INT bmType;
    INT bmWidth;
    INT bmHeight;
    INT bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    void* bmBits;
} BITMAP, *LPBITMAP;

typedef struct tagOFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    UINT nErrCode;
    BYTE reserved[4];
    char szPathName[128];
} OFSTRUCT, *LPOFSTRUCT;
