// Command ids of the popup menu test program, shared by its script and its code.
#pragma once
#define IDM_FIRST 101
#define IDM_SECOND 102
#define IDM_GRAY 103
#define IDM_DEEP 201
