// Rectangle helpers. Coordinates are 16-bit and wrap as the 16-bit originals did; a null pointer
// makes the call do nothing and return FALSE, where Windows would have faulted.
#include <algorithm>

#include "w16/input.h"

namespace {

// The sum is cut back to 16 bits, so 32767 + 1 gives -32768.
INT add(INT a, INT b) {
    return static_cast<INT>(a + b);
}

// Reversed edges count as empty just as zero width or height does.
bool empty(const RECT& rc) {
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

}  // namespace

void SetRect(LPRECT rc, INT left, INT top, INT right, INT bottom) {
    if (rc) *rc = RECT{left, top, right, bottom};
}

void SetRectEmpty(LPRECT rc) {
    SetRect(rc, 0, 0, 0, 0);
}

void CopyRect(LPRECT dst, LPCRECT src) {
    if (dst && src) *dst = *src;
}

// A null pointer answers TRUE here, since it is taken as an empty rectangle.
BOOL IsRectEmpty(LPCRECT rc) {
    return !rc || empty(*rc);
}

BOOL EqualRect(LPCRECT a, LPCRECT b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(LPCRECT rc, POINT pt) {
    if (!rc) return FALSE;
    // The right and bottom edges lie outside, so two rectangles that share an edge share no point.
    return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b) return FALSE;
    // The result is built apart from the inputs, so dst may be a or b. For {0,0,10,10} and
    // {10,0,20,10} both left and right come to 10, which is empty: dst is zeroed and the answer is
    // FALSE.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (empty(r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b) return FALSE;
    // The union with an empty rectangle is the other rectangle.
    if (empty(*a) && empty(*b)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    // An empty rectangle must not take part in the min and max below: {0,0,0,0} would stretch
    // {50,50,60,60} to {0,0,60,60}.
    if (empty(*a)) {
        *dst = *b;
        return TRUE;
    }
    if (empty(*b)) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

BOOL SubtractRect(LPRECT dst, LPCRECT a, LPCRECT b) {
    if (!dst || !a || !b) return FALSE;
    RECT r = *a;
    RECT cut;
    // Only a cut that spans a whole side of `a` leaves a rectangle smaller than `a`.
    if (IntersectRect(&cut, a, b)) {
        // With a = {0,0,10,10} and b = {6,0,20,10} the cut is {6,0,10,10}, and right becomes 6. A
        // cut in the middle would leave two pieces, so r stays whole. A cut equal to a moves left
        // onto right, which the empty test below catches.
        if (cut.top == r.top && cut.bottom == r.bottom) {
            if (cut.left == r.left)
                r.left = cut.right;
            else if (cut.right == r.right)
                r.right = cut.left;
        } else if (cut.left == r.left && cut.right == r.right) {
            if (cut.top == r.top)
                r.top = cut.bottom;
            else if (cut.bottom == r.bottom)
                r.bottom = cut.top;
        }
    }
    if (empty(r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

void OffsetRect(LPRECT rc, INT dx, INT dy) {
    if (!rc) return;
    rc->left = add(rc->left, dx);
    rc->right = add(rc->right, dx);
    rc->top = add(rc->top, dy);
    rc->bottom = add(rc->bottom, dy);
}

void InflateRect(LPRECT rc, INT dx, INT dy) {
    if (!rc) return;
    // A negative dx shrinks, and may cross the edges: {0,0,4,4} by -3 gives {3,3,1,1}, which
    // counts as empty.
    rc->left = add(rc->left, static_cast<INT>(-dx));
    rc->right = add(rc->right, dx);
    rc->top = add(rc->top, static_cast<INT>(-dy));
    rc->bottom = add(rc->bottom, dy);
}
