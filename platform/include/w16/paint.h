// USER: update regions and painting (InvalidateRect, UpdateWindow, BeginPaint, GetDC ...).
#pragma once

#include "w16/types.h"
