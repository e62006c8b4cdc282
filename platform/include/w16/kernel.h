// KERNEL: tasks and modules, profile files, drives and paths, strings, time, WinExec, LoadLibrary.
#pragma once

#include "w16/types.h"

// The entry point of every program: exported with C linkage so the session finds it by name.
extern "C" int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine,
                              int nCmdShow);
