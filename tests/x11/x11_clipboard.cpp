// The X11 desktop backend's CLIPBOARD in a real X server (Xvfb): texts larger than one property
// come and go in parts (INCR), with xclip on the other side; owners and requestors that stop
// halfway end within a bounded time, with no text, and take nothing else down.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/backend.h"
#include "xvfb.h"

extern char** environ;

namespace w16::display {
namespace {

using Clock = std::chrono::steady_clock;

bool on_path(const char* tool) {
    const std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A text whose every part is told apart from the others: a shifted part shows.
std::string pattern(size_t n) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

xcb_window_t clipboard_owner(xcb_connection_t* c) {
    static constexpr char kName[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    xcb_get_selection_owner_reply_t* r =
        a ? xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, a->atom), nullptr)
          : nullptr;
    const xcb_window_t owner = r ? r->owner : XCB_NONE;
    std::free(a);
    std::free(r);
    return owner;
}

// Puts `text` on the CLIPBOARD through xclip, which keeps serving it in the background; its
// background half takes the selection after the command has ended, so that is waited for.
void xclip_in(const std::string& text) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t before = clipboard_owner(c);
    FILE* f = ::popen("xclip -selection clipboard -i", "w");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(::pclose(f), 0);
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (clipboard_owner(c) == before && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    xcb_disconnect(c);
}

class Clipboard : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* t : {"Xvfb", "xclip"})
            if (!on_path(t)) GTEST_SKIP() << t << " is not installed";
        ASSERT_FALSE(x_.display().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", x_.display().c_str(), 1);
        int w = 0, h = 0;
        std::string error;
        desk_ = make_x11_desktop("clip", &w, &h, &error);
        ASSERT_TRUE(desk_) << error;
    }

    // xclip's reading of the clipboard, while the backend serves it.
    std::string xclip_out() {
        std::atomic<bool> done = false;
        std::string got;
        std::thread reader([&] {
            FILE* f = ::popen("xclip -selection clipboard -o", "r");
            char buf[65536];
            size_t n;
            while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0) got.append(buf, n);
            if (f) ::pclose(f);
            done = true;
        });
        pump_until([&] { return done.load(); }, std::chrono::seconds(10));
        reader.join();
        return got;
    }

    template <class Done>
    void pump_until(Done done, Clock::duration most) {
        std::vector<Event> events;
        for (const auto end = Clock::now() + most; !done() && Clock::now() < end;)
            desk_->pump(events, 20);
    }

    w16::test::Xvfb x_{"320x240x24"};
    std::unique_ptr<Backend> desk_;
};

TEST_F(Clipboard, TextsOfEverySizeComeInWholeUpToTheLimit) {
    // One property; one larger than the limit; one that xclip hands over in parts (it does above
    // 1 MiB in Xvfb).
    for (size_t size : {size_t{1000}, size_t{300 * 1024}, size_t{1536 * 1024}}) {
        const std::string text = pattern(size);
        xclip_in(text);
        std::optional<std::string> got = desk_->clipboard_text();
        ASSERT_TRUE(got) << size;
        EXPECT_EQ(got->size(), std::min(size, kClipboardLimit)) << size;
        EXPECT_TRUE(*got == text.substr(0, kClipboardLimit)) << size;
    }
    // The owner's transfer was taken to its end: the next read is whole too.
    xclip_in("after");
    EXPECT_EQ(desk_->clipboard_text(), std::optional<std::string>("after"));
}

TEST_F(Clipboard, TextsOfEverySizeGoOutWhole) {
    for (size_t size : {size_t{20}, size_t{256 * 1024}, size_t{700 * 1024 + 3}}) {
        const std::string text = pattern(size);
        desk_->set_clipboard_text(text);
        const std::string got = xclip_out();
        EXPECT_EQ(got.size(), size);
        EXPECT_TRUE(got == text) << size;
    }
}

// A client of the test's own on the display, that owns or asks for the CLIPBOARD by hand.
class Peer {
  public:
    Peer() {
        c_ = xcb_connect(nullptr, nullptr);
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        w_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w_, s->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        clipboard_ = atom("CLIPBOARD");
        utf8_ = atom("UTF8_STRING");
        incr_ = atom("INCR");
        prop_ = atom("PEER");
        xcb_flush(c_);
    }
    ~Peer() { xcb_disconnect(c_); }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }

    // Takes the CLIPBOARD; the server has done it when this returns (a round trip), before
    // the backend asks who has it on its own connection.
    void own() {
        xcb_set_selection_owner(c_, w_, clipboard_, XCB_CURRENT_TIME);
        std::free(
            xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    }

    // The next event of a type, within `ms`; null when none came.
    xcb_generic_event_t* next(int type, int ms) {
        for (const auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                if ((e->response_type & 0x7f) == type) return e;
                std::free(e);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return nullptr;
    }

    // Answers the next request for the clipboard with a property of the given type and format.
    void answer(xcb_atom_t type, uint8_t format, const void* data, uint32_t units) {
        auto* q =
            reinterpret_cast<xcb_selection_request_event_t*>(next(XCB_SELECTION_REQUEST, 3000));
        ASSERT_NE(q, nullptr);
        // The requestor's taking of the property is watched from before it can take it.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, q->requestor, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, q->requestor, q->property, type, format,
                            units, data);
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.requestor = q->requestor;
        n.selection = q->selection;
        n.target = q->target;
        n.property = q->property;
        n.time = q->time;
        xcb_send_event(c_, 0, q->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&n));
        xcb_flush(c_);
        requestor_ = q->requestor;
        property_ = q->property;
        std::free(q);
    }

    // Waits for the requestor to take the property (delete it), then puts `data` on it; false
    // when the requestor took none within 3 s.
    bool part(xcb_atom_t type, uint8_t format, const void* data, uint32_t units) {
        for (;;) {
            auto* p =
                reinterpret_cast<xcb_property_notify_event_t*>(next(XCB_PROPERTY_NOTIFY, 3000));
            if (!p) return false;
            const bool taken =
                p->window == requestor_ && p->atom == property_ && p->state == XCB_PROPERTY_DELETE;
            std::free(p);
            if (taken) break;
        }
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor_, property_, type, format, units,
                            data);
        xcb_flush(c_);
        return true;
    }

    // Asks the clipboard's owner for UTF-8 text into our property; what type came.
    xcb_atom_t ask() {
        xcb_convert_selection(c_, w_, clipboard_, utf8_, prop_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        std::free(next(XCB_SELECTION_NOTIFY, 3000));
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, w_, prop_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        const xcb_atom_t type = r ? r->type : XCB_NONE;
        std::free(r);
        return type;
    }

    // Takes our property, as a requestor does to ask for the next part; whether one came
    // within `ms`.
    bool take_and_wait(int ms) {
        xcb_delete_property(c_, w_, prop_);
        xcb_flush(c_);
        for (;;) {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(next(XCB_PROPERTY_NOTIFY, ms));
            if (!p) return false;
            const bool part =
                p->window == w_ && p->atom == prop_ && p->state == XCB_PROPERTY_NEW_VALUE;
            std::free(p);
            if (part) return true;
        }
    }

    xcb_atom_t utf8_ = 0, incr_ = 0;

  private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t w_ = 0, requestor_ = 0;
    xcb_atom_t clipboard_ = 0, prop_ = 0, property_ = 0;
};

TEST_F(Clipboard, AnOwnerThatStopsHalfwayGivesNoTextSoon) {
    enum class Then { stalls, sends_numbers, trickles_forever };
    struct Case {
        const char* what;
        Then then;
        std::chrono::seconds most;  // the answer's second, each step's, and all steps' five
    };
    for (const Case& c : {Case{"stalls", Then::stalls, std::chrono::seconds(4)},
                          Case{"sends numbers", Then::sends_numbers, std::chrono::seconds(4)},
                          Case{"trickles", Then::trickles_forever, std::chrono::seconds(8)}}) {
        SCOPED_TRACE(c.what);
        Peer owner;
        owner.own();
        std::thread serve([&] {
            const uint32_t size = 200000;
            owner.answer(owner.incr_, 32, &size, 1);
            const std::string first = pattern(1000);
            EXPECT_TRUE(
                owner.part(owner.utf8_, 8, first.data(), static_cast<uint32_t>(first.size())));
            if (c.then == Then::sends_numbers) {
                const uint32_t numbers[4] = {1, 2, 3, 4};
                owner.part(XCB_ATOM_CARDINAL, 32, numbers, 4);
            }
            // Ten letters at a time, each step in time, until the requestor takes no more.
            while (c.then == Then::trickles_forever && owner.part(owner.utf8_, 8, first.data(), 10))
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        const auto start = Clock::now();
        std::optional<std::string> got = desk_->clipboard_text();
        const auto took = Clock::now() - start;
        serve.join();
        EXPECT_EQ(got, std::optional<std::string>(""));
        EXPECT_LT(took, c.most);
    }
    // A good owner after them is read whole.
    xclip_in("fine");
    EXPECT_EQ(desk_->clipboard_text(), std::optional<std::string>("fine"));
}

TEST_F(Clipboard, ARequestorThatStopsTakingPartsIsLeftAndOthersAreServed) {
    const std::string text = pattern(600 * 1024);
    desk_->set_clipboard_text(text);
    Peer stuck;
    std::atomic<int> step = 0;
    bool incr = false, first_part = false, part_after = true;
    std::thread requestor([&] {
        incr = stuck.ask() == stuck.incr_;
        first_part = stuck.take_and_wait(3000);  // the first part, then it stops
        step = 1;
        while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        part_after = stuck.take_and_wait(500);  // too late: that transfer has ended
        step = 3;
    });
    pump_until([&] { return step == 1; }, std::chrono::seconds(5));
    EXPECT_TRUE(incr);
    EXPECT_TRUE(first_part);
    // Meanwhile another one gets it all.
    EXPECT_TRUE(xclip_out() == text);
    // Past the time a requestor may take (5 s), the stuck transfer is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    pump_until([] { return false; }, std::chrono::milliseconds(100));
    step = 2;
    pump_until([&] { return step == 3; }, std::chrono::seconds(3));
    requestor.join();
    EXPECT_FALSE(part_after);
}

}  // namespace
}  // namespace w16::display
