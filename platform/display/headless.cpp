/*
 * Stands in for a screen by remembering what it is told: the surface calls update a map and a
 * stacking order and also append to a log of changes, and the coverage call keeps its own copy of
 * the bits and the input region. Readers get copies of that state, so they can go on using them
 * after later calls. Input runs the other way, from inject() through a queue to pump(). One mutex
 * guards all of it, and a condition variable ends a pump's wait early.
 */
#include "display/headless.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace w16::display {

void Headless::surface_created(const SurfaceInfo& info) {
    std::lock_guard lock(mutex_);
    surfaces_[info.id] = info;
    changes_.push_back({Change::Kind::created, info, {}});
}

void Headless::surface_changed(const SurfaceInfo& info) {
    std::lock_guard lock(mutex_);
    surfaces_[info.id] = info;
    changes_.push_back({Change::Kind::changed, info, {}});
}

void Headless::surface_shown(SurfaceId id) {
    std::lock_guard lock(mutex_);
    // An unknown id adds nothing to the map, yet the change is still logged. The logged info
    // carries only the id, so its `visible` stays false even here.
    if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.visible = true;
    SurfaceInfo info;
    info.id = id;
    changes_.push_back({Change::Kind::shown, info, {}});
}

void Headless::surface_hidden(SurfaceId id) {
    std::lock_guard lock(mutex_);
    if (auto it = surfaces_.find(id); it != surfaces_.end()) it->second.visible = false;
    SurfaceInfo info;
    info.id = id;
    changes_.push_back({Change::Kind::hidden, info, {}});
}

void Headless::surfaces_restacked(std::span<const SurfaceId> top_first) {
    std::lock_guard lock(mutex_);
    stacking_.assign(top_first.begin(), top_first.end());
    changes_.push_back({Change::Kind::restacked, {}, stacking_});
}

void Headless::surface_destroyed(SurfaceId id) {
    std::lock_guard lock(mutex_);
    surfaces_.erase(id);
    // Dropped from the order at once, without a restacked entry in the log.
    std::erase(stacking_, id);
    SurfaceInfo info;
    info.id = id;
    changes_.push_back({Change::Kind::destroyed, info, {}});
}

void Headless::desktop_covered(const CoverageView& pixels, std::span<const Box> input,
                               std::span<const Box> changed) {
    std::lock_guard lock(mutex_);
    const size_t words = static_cast<size_t>(pixels.words_per_row);
    if (pixels.width != cover_width_ || pixels.height != cover_height_) {
        cover_width_ = pixels.width;
        cover_height_ = pixels.height;
        cover_words_ = pixels.words_per_row;
        cover_bits_.assign(pixels.bits, pixels.bits + words * static_cast<size_t>(pixels.height));
    } else {
        // Only the rows of what changed.
        for (const Box& b : changed) {
            // Clamped to the picture, and whole rows are copied whatever the box's left and right:
            // top -3, bottom 2 copies rows 0 and 1.
            for (int y = std::max(b.top, 0); y < std::min(b.bottom, pixels.height); ++y) {
                const size_t at = static_cast<size_t>(y) * words;
                std::copy(pixels.bits + at, pixels.bits + at + words, cover_bits_.begin() + at);
            }
        }
    }
    input_.assign(input.begin(), input.end());
}

void Headless::pump(std::vector<Event>& out, int timeout_ms) {
    std::unique_lock lock(mutex_);
    // Tested under the lock, so a wake or an event that came before this call is not slept
    // through.
    if (timeout_ms > 0 && !woken_ && injected_.empty()) {
        cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                     [&] { return woken_ || !injected_.empty(); });
    }
    // Several wakes before one pump count as one.
    woken_ = false;
    for (Event& e : injected_) out.push_back(std::move(e));
    injected_.clear();
}

void Headless::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

void Headless::inject(Event event) {
    {
        std::lock_guard lock(mutex_);
        injected_.push_back(std::move(event));
    }
    cv_.notify_all();
}

std::vector<Headless::Change> Headless::take_changes() {
    std::lock_guard lock(mutex_);
    // Leaves the log empty, so each change is handed out once.
    return std::exchange(changes_, {});
}

std::map<SurfaceId, SurfaceInfo> Headless::surfaces() const {
    std::lock_guard lock(mutex_);
    return surfaces_;
}

std::vector<SurfaceId> Headless::stacking() const {
    std::lock_guard lock(mutex_);
    return stacking_;
}

bool Headless::covered(int x, int y) const {
    std::lock_guard lock(mutex_);
    // Keeps at() inside the kept bits; a point outside counts as uncovered.
    if (x < 0 || y < 0 || x >= cover_width_ || y >= cover_height_) return false;
    CoverageView v{cover_bits_.data(), cover_width_, cover_height_, cover_words_};
    return v.at(x, y);
}

std::vector<Box> Headless::input() const {
    std::lock_guard lock(mutex_);
    return input_;
}

std::unique_ptr<Backend> make_headless() {
    return std::make_unique<Headless>();
}

}  // namespace w16::display
