// A region: a set of pixels made of rectangle bands, in some coordinate space (the screen's, as a
// rule). Value type over pixman's 32-bit regions. Windows' rectangle convention holds: a RECT
// covers left <= x < right, top <= y < bottom.
#pragma once

#include <pixman.h>

#include <span>
#include <vector>

#include "w16/types.h"

namespace w16 {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Box&, const Box&) = default;
};

class Region {
  public:
    Region();
    explicit Region(const Box& box);
    explicit Region(const RECT& rc);
    // The union of many boxes at once (empty ones are left out).
    explicit Region(std::span<const Box> boxes);
    Region(const Region& other);
    Region(Region&& other) noexcept;
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;
    ~Region();

    bool empty() const;
    Box bounds() const;
    std::vector<Box> boxes() const;
    bool contains(int x, int y) const;
    bool intersects(const Box& box) const;

    void clear();
    void unite(const Region& other);
    void unite(const Box& box);
    void intersect(const Region& other);
    void intersect(const Box& box);
    void subtract(const Region& other);
    void subtract(const Box& box);
    void offset(int dx, int dy);

    friend bool operator==(const Region& a, const Region& b);

    const pixman_region32_t* raw() const { return &r_; }
    pixman_region32_t* raw() { return &r_; }

  private:
    pixman_region32_t r_;
};

}  // namespace w16
