/*
 * Gathers what a DC has drawn into a short list of boxes, and hands out and takes back 16-bit
 * object handles. The high byte of a handle picks a page and the low byte a slot in it. The search
 * for a free slot resumes where the last one stopped, which is what delays the reuse of a value.
 */
#include "gdi/objects.h"

#include <algorithm>

namespace w16 {

namespace {
Box hull(const Box& a, const Box& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
// Edges that only meet count too: x ranges 0..10 and 10..20 touch, so side-by-side drawing grows
// one box.
bool touch(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
constexpr size_t kMaxPending = 16;
}  // namespace

// A merged box may also cover pixels that were not drawn. With 16 boxes pending, a 17th that
// touches none collapses them all into one.
void DcObject::note_drawn(const Box& b) {
    for (Box& p : pending_dirty) {
        if (touch(p, b)) {
            p = hull(p, b);
            return;
        }
    }
    if (pending_dirty.size() == kMaxPending) {
        Box all = b;
        for (const Box& p : pending_dirty) all = hull(all, p);
        pending_dirty.assign(1, all);
        return;
    }
    pending_dirty.push_back(b);
}

HandleTable::HandleTable() = default;

WORD HandleTable::add(std::unique_ptr<GdiObject> obj) {
    // 65536 - 64 = 65472 tries visit each value once, wrapping from 0xFFFF to kFirst.
    constexpr size_t kSpace = 0x10000 - kFirst;
    for (size_t tries = 0; tries < kSpace; ++tries) {
        WORD h = next_;
        next_ = next_ == 0xFFFF ? kFirst : static_cast<WORD>(next_ + 1);
        auto& page = pages_[h >> 8];
        if (!page) page = spare_ ? std::move(spare_) : std::make_unique<Page>();
        auto& slot = (*page)[h & 0xFF];
        if (!slot) {
            obj->handle = h;
            slot = std::move(obj);
            ++page_live_[h >> 8];
            ++live_;
            return h;
        }
    }
    return 0;
}

void HandleTable::remove(WORD h) {
    if (h < kFirst) return;
    auto& page = pages_[h >> 8];
    if (!page || !(*page)[h & 0xFF]) return;
    // The object goes once the table is in order again, whatever its destructor does.
    std::unique_ptr<GdiObject> gone = std::move((*page)[h & 0xFF]);
    --live_;
    if (--page_live_[h >> 8] == 0) {
        if (spare_)
            page.reset();
        else
            spare_ = std::move(page);
    }
}

}  // namespace w16
