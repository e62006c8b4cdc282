// The headless backend: the screen lives only in the framebuffer (screenshots read it there).
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "display/backend.h"

namespace w16 {

namespace {

class Headless final : public DisplayBackend {
  public:
    std::string_view name() const override { return "headless"; }
    void present(const PixelView&, std::span<const Box>) override {}
    void show_cursor(const IconImage*, bool) override {}
    void warp_pointer(int, int) override {}
    void pump(std::vector<DisplayEvent>&, int timeout_ms) override {
        std::unique_lock lock(mutex_);
        if (timeout_ms > 0 && !woken_)
            cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return woken_; });
        woken_ = false;
    }
    int input_descriptor() const override { return kNoInput; }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}  // namespace

std::unique_ptr<DisplayBackend> make_headless_display() {
    return std::make_unique<Headless>();
}

}  // namespace w16
