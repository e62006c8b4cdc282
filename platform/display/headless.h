// The headless backend: the screen lives only in the framebuffer (screenshots read it there).
// It shows no surfaces of its own, but keeps what it is told of them, in order, and takes input
// handed to it as if it came from a display: so tests follow the surfaces and their events
// without a display server.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "display/backend.h"

namespace w16::display {

class Headless final : public Backend {
  public:
    // One call of the surface part of the contract.
    struct Change {
        enum class Kind { created, changed, shown, hidden, restacked, destroyed };
        Kind kind = Kind::created;
        SurfaceInfo info;              // created, changed: the state told; else the id only
        std::vector<SurfaceId> order;  // restacked
    };

    std::string_view name() const override { return "headless"; }

    void surface_created(const SurfaceInfo& info) override;
    void surface_changed(const SurfaceInfo& info) override;
    void surface_shown(SurfaceId id) override;
    void surface_hidden(SurfaceId id) override;
    void surfaces_restacked(std::span<const SurfaceId> top_first) override;
    void surface_destroyed(SurfaceId id) override;
    void present(const PixelView&, std::span<const Box>) override {}
    void desktop_covered(const CoverageView& pixels, std::span<const Box> input,
                         std::span<const Box> changed) override;
    void show_cursor(const Picture*, bool) override {}
    void warp_pointer(int, int) override {}
    void pump(std::vector<Event>& out, int timeout_ms) override;
    void wake() override;
    // Nothing comes from outside: injected events are taken by whoever pumps next.
    int input_descriptor() const override { return kNoInput; }

    // Input as a display would report it: the next pump returns it. Any thread.
    void inject(Event event);

    // What it was told since the last call, and forgets it.
    std::vector<Change> take_changes();
    // The surfaces that live now (the desktop is not among them), and their stacking, top first.
    std::map<SurfaceId, SurfaceInfo> surfaces() const;
    std::vector<SurfaceId> stacking() const;
    // The desktop's coverage as last told: whether a pixel is covered, and the input boxes.
    bool covered(int x, int y) const;
    std::vector<Box> input() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    std::vector<Event> injected_;
    std::vector<Change> changes_;
    std::map<SurfaceId, SurfaceInfo> surfaces_;
    std::vector<SurfaceId> stacking_;
    std::vector<std::uint64_t> cover_bits_;
    int cover_width_ = 0, cover_height_ = 0, cover_words_ = 0;
    std::vector<Box> input_;
};

}  // namespace w16::display
