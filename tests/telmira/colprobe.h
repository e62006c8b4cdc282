// COLPROBE.EXE: stands in for the memo program on the desktop and records the colour messages
// that reach the desktop window.
#pragma once

#include <windows.h>

#include <vector>

struct ColorMessage {
    UINT message;
    LPARAM lParam;
};

struct ColProbeState {
    std::vector<ColorMessage> received;
    HWND main;  // the probe's hidden window; WM_CLOSE ends the probe
};
