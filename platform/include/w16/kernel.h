// KERNEL: tasks and modules, profile files, drives and paths, strings, time, WinExec, LoadLibrary.
#pragma once

#include <cstdarg>

#include "w16/types.h"
#include "w16/constants.h"

// The entry point of every program: exported with C linkage so the session finds it by name.
extern "C" int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                              int nCmdShow);

// Profiles. A file named without a directory is the one of that name in the Windows directory.
// Changes are seen by every task of the session at once and reach the disk when the writing task
// next waits for messages, on WritePrivateProfileString(NULL, NULL, NULL, file), and at the end.
INT GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault,
                            LPSTR lpszReturnBuffer, INT cbReturnBuffer, LPCSTR lpszFile);
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, INT nDefault, LPCSTR lpszFile);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszString,
                               LPCSTR lpszFile);
// The same on WIN.INI.
INT GetProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                     INT cbReturnBuffer);
UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszKey, INT nDefault);
BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszString);

// Drives and files.
UINT GetWindowsDirectory(LPSTR lpBuffer, UINT uSize);
UINT GetSystemDirectory(LPSTR lpBuffer, UINT uSize);
// Offers OF_EXIST (and OF_PARSE): szPathName gets the full DOS path; the result is HFILE_ERROR
// with the DOS error in nErrCode when the file is not there.
HFILE OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT wStyle);

// Libraries: shared objects found through the drive (a bare name in C:\, C:\WINDOWS, then
// C:\WINDOWS\SYSTEM; ".DLL" added to a name without extension). LoadLibrary returns a handle
// above 32, or an error code of 32 or less (2 file not found, 3 path not found, 11 not a
// library). GetProcAddress finds procedures by name.
HINSTANCE LoadLibrary(LPCSTR lpLibFileName);
FARPROC GetProcAddress(HINSTANCE hModule, LPCSTR lpProcName);
void FreeLibrary(HINSTANCE hLibModule);

// Whether reading or writing cb bytes at lp would fault; memory is not touched.
BOOL IsBadReadPtr(const void* lp, UINT cb);
BOOL IsBadWritePtr(void* lp, UINT cb);
// Whether reading the string at lpsz, up to its terminating zero or cchMax bytes, would fault.
BOOL IsBadStringPtr(const void* lpsz, UINT cchMax);

// Strings (bytes of the ANSI code page). A NULL string reads as empty; lstrcpy and lstrcat
// return NULL and write nothing when either string is NULL.
INT lstrlen(LPCSTR lpszString);
LPSTR lstrcpy(LPSTR lpszString1, LPCSTR lpszString2);
LPSTR lstrcat(LPSTR lpszString1, LPCSTR lpszString2);
INT lstrcmp(LPCSTR lpszString1, LPCSTR lpszString2);
INT lstrcmpi(LPCSTR lpszString1, LPCSTR lpszString2);
// Whether a byte opens a double-byte character in the session's code page (0x81-0x9F and
// 0xE0-0xFC in code page 932; never on a single-byte code page).
BOOL IsDBCSLeadByte(BYTE bTestChar);
// %d %i %u %x %X %c %s with '-', '0', '#', width and precision, and 'l' for LONG arguments (an
// INT argument arrives promoted to int and is cut to 16 bits); at most 1024 bytes with the zero.
INT wsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, ...);
INT wvsprintf(LPSTR lpszOutput, LPCSTR lpszFormat, va_list args);

// Programs: WinExec starts a module of the session (by name, with or without .EXE) or else a
// host program found on PATH. Returns a value above 32 on success, else a Windows error code
// (2: file not found).
UINT WinExec(LPCSTR lpCmdLine, UINT nCmdShow);

// The date: the DOS get-date service (INT 21h, function 2Ah) in the form the C runtime of
// Windows 3.1 programs offers it. Gives the session's local date.
struct _dosdate_t {
    BYTE day;        // 1 to 31
    BYTE month;      // 1 to 12
    WORD year;       // e.g. 1995
    BYTE dayofweek;  // 0 Sunday to 6 Saturday
};
void _dos_getdate(struct _dosdate_t* date);
