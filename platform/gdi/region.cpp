/*
 * Wraps a pixman region as a value type: each constructor leaves r_ initialised, the destructor
 * releases it, and the set operations write their result back into r_. Box arguments first become
 * a temporary Region, so empty boxes and clamping are dealt with in the constructors. The
 * const_casts are there because pixman takes non-const pointers even where it only reads.
 */
#include "gdi/region.h"

#include <algorithm>
#include <climits>

namespace w16 {

namespace {
// pixman keeps 32-bit coordinates; rectangles from the programs are 16-bit, so clamping to a wide
// range keeps every arithmetic result representable.
constexpr int kLimit = 1 << 28;
// A box from -2^30 to 2^30 becomes -2^28 to 2^28, whose width of 2^29 still fits an int.
int clamp(int v) {
    return std::clamp(v, -kLimit, kLimit);
}

// Expects storage that holds no region yet, as nothing is released first. The empty test must come
// before the sizes are cast: left 10 and right 5 would turn into a width of 4294967291.
void init_box(pixman_region32_t* r, const Box& b) {
    if (b.empty()) {
        pixman_region32_init(r);
    } else {
        pixman_region32_init_rect(r, clamp(b.left), clamp(b.top),
                                  static_cast<unsigned>(clamp(b.right) - clamp(b.left)),
                                  static_cast<unsigned>(clamp(b.bottom) - clamp(b.top)));
    }
}
}  // namespace

Region::Region() {
    pixman_region32_init(&r_);
}
Region::Region(const Box& box) {
    init_box(&r_, box);
}
Region::Region(const RECT& rc) {
    init_box(&r_, Box{rc.left, rc.top, rc.right, rc.bottom});
}
Region::Region(std::span<const Box> boxes) {
    std::vector<pixman_box32_t> rects;
    rects.reserve(boxes.size());
    for (const Box& b : boxes) {
        if (!b.empty())
            rects.push_back({clamp(b.left), clamp(b.top), clamp(b.right), clamp(b.bottom)});
    }
    pixman_region32_init_rects(&r_, rects.data(), static_cast<int>(rects.size()));
}
// The copy writes into an existing region, so r_ must be initialised first.
Region::Region(const Region& other) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &other.r_);
}
// Swapping with a fresh region leaves `other` empty but valid, so its destructor can still run.
Region::Region(Region&& other) noexcept {
    pixman_region32_init(&r_);
    std::swap(r_, other.r_);
}
Region& Region::operator=(const Region& other) {
    if (this != &other) pixman_region32_copy(&r_, &other.r_);
    return *this;
}
// The old contents pass to `other` and are released with it; `other` is not emptied here.
Region& Region::operator=(Region&& other) noexcept {
    std::swap(r_, other.r_);
    return *this;
}
Region::~Region() {
    pixman_region32_fini(&r_);
}

bool Region::empty() const {
    return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_));
}

// An empty region gives the all-zero box, wherever it last lay.
Box Region::bounds() const {
    if (empty()) return {};
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
    return {e->x1, e->y1, e->x2, e->y2};
}

std::vector<Box> Region::boxes() const {
    int n = 0;
    const pixman_box32_t* b = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
    std::vector<Box> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back({b[i].x1, b[i].y1, b[i].x2, b[i].y2});
    return out;
}

bool Region::contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
}

// Partial overlap and full containment both count; only PIXMAN_REGION_OUT means no shared pixel.
bool Region::intersects(const Box& box) const {
    if (box.empty()) return false;
    pixman_box32_t b{clamp(box.left), clamp(box.top), clamp(box.right), clamp(box.bottom)};
    return pixman_region32_contains_rectangle(const_cast<pixman_region32_t*>(&r_), &b) !=
           PIXMAN_REGION_OUT;
}

// Initialised again after the release, so the region can be used at once.
void Region::clear() {
    pixman_region32_fini(&r_);
    pixman_region32_init(&r_);
}

void Region::unite(const Region& other) {
    pixman_region32_union(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}
void Region::unite(const Box& box) {
    unite(Region(box));
}
void Region::intersect(const Region& other) {
    pixman_region32_intersect(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}
void Region::intersect(const Box& box) {
    intersect(Region(box));
}
void Region::subtract(const Region& other) {
    pixman_region32_subtract(&r_, &r_, const_cast<pixman_region32_t*>(&other.r_));
}
void Region::subtract(const Box& box) {
    subtract(Region(box));
}
void Region::offset(int dx, int dy) {
    pixman_region32_translate(&r_, dx, dy);
}

// pixman keeps regions in a canonical band form, so two regions with the same pixels are equal
// however they were built up.
bool operator==(const Region& a, const Region& b) {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&a.r_),
                                 const_cast<pixman_region32_t*>(&b.r_));
}

}  // namespace w16
