// USER: resources of a module (icons, cursors, strings) and their loading.
#pragma once

#include "w16/types.h"

// One shared handle per resource: the 32 x 32 image of an icon with several. Loading the same
// icon again gives the same handle; destroying it does nothing (it lives as long as the session).
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
// An icon or cursor of one's own, from monochrome (1 plane, 1 bit) or 16-colour (1 plane, 4 bits)
// rows, top row first, each row padded to a WORD: AND mask 1 bit per pixel, XOR colour indices.
HICON CreateIcon(HINSTANCE instance, INT width, INT height, BYTE planes, BYTE bits_pixel,
                 const void* and_bits, const void* xor_bits);
HCURSOR CreateCursor(HINSTANCE instance, INT hot_x, INT hot_y, INT width, INT height,
                     const void* and_bits, const void* xor_bits);
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);

// Copies string `id` of the module's string tables; returns its length, 0 when there is none.
INT LoadString(HINSTANCE instance, UINT id, LPSTR buffer, INT buffer_size);
