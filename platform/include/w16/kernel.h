// KERNEL: tasks and modules, profile files, drives and paths, strings, time, WinExec, LoadLibrary.
#pragma once

#include "w16/types.h"

// The entry point of every program: exported with C linkage so the session finds it by name.
extern "C" int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                              int nCmdShow);

// Programs: WinExec starts a module of the session (by name, with or without .EXE) or else a
// host program found on PATH. Returns a value above 32 on success, else a Windows error code
// (2: file not found).
UINT WinExec(LPCSTR lpCmdLine, UINT nCmdShow);
