// GDI: device contexts, objects, drawing, fonts and text, bitmaps, icons.
#pragma once

#include "w16/types.h"
