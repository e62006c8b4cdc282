// USER: mouse, keyboard, focus, capture, cursors, rectangles and points.
#pragma once

#include "w16/types.h"
