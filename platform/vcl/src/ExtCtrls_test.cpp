/*
 * Checks the splitter, image, scroll box and timer components against a real form. The fixture
 * builds a fresh 400 x 300 form for a test and hands out components owned by it, so the tests can
 * keep plain pointers. Mouse input is simulated through direct calls, and timers are driven by
 * passing chosen time points to RunDue, so nothing here has to wait for a clock.
 */
#include "vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vcl/Input.h"
#include "vcl/SnapshotText.h"

namespace {

// A Windows bitmap header of the given size (the picture reads nothing else).
std::vector<std::uint8_t> BitmapOf(int width, int height) {
    // 54 bytes are the 14-byte file header plus the 40-byte info header; fields not written below
    // stay zero.
    std::vector<std::uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Stores four bytes, lowest first, as the format wants: 64 becomes 40 00 00 00 and -48, cast
    // to unsigned, becomes D0 FF FF FF.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(18, static_cast<std::uint32_t>(width));
    put(22, static_cast<std::uint32_t>(height));
    return bytes;
}

class ExtCtrlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 400, 300);
        form->Show();
    }
    template <class T>
    T* Add(TWinControl* parent = nullptr) {
        // The form is the owner even when another control is the parent: lifetime follows the
        // form, position follows the parent.
        auto* c = new T(form.get());
        c->SetParent(parent ? parent : form.get());
        return c;
    }
    ComponentPtr<TForm> form;
};

TEST_F(ExtCtrlsTest, SplitterResizesItsNeighbourWithinMinSize) {
    struct Case {
        TAlign align;
        int delta;
        int expected;
    };
    // The neighbour starts at 100; the parent is 400 x 300 with the splitter 3 wide and MinSize 30.
    const Case cases[] = {
        {alLeft, 50, 150}, {alLeft, -90, 30},    {alLeft, 500, 400 - 3 - 30}, {alRight, 50, 50},
        {alTop, 20, 120},  {alBottom, -20, 120}, {alBottom, 900, 30},         {alTop, 0, 100},
    };
    // With alLeft, -90 asks for 10 and is raised to 30, while 500 asks for 600 and stops at 367.
    // For alRight and alBottom the sign turns round, since moving right or down shrinks the
    // neighbour: 100 - 50 = 50.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " delta " << c.delta);
        auto* host = Add<TPanel>();
        host->SetBounds(0, 0, 400, 300);
        auto* side = Add<TPanel>(host);
        side->SetBounds(0, 0, 100, 100);
        side->SetAlign(c.align);
        auto* splitter = Add<TSplitter>(host);
        splitter->SetAlign(c.align);
        // Placed beyond the neighbour so that the layout puts it next to it, on the inner side.
        bool farSide = c.align == alRight || c.align == alBottom;
        splitter->SetBounds(farSide ? 0 : 150, farSide ? 0 : 150, 3, 3);
        auto* rest = Add<TPanel>(host);
        rest->SetAlign(alClient);
        // Asserted rather than expected, because the sizes below mean nothing if the splitter acts
        // on another control.
        ASSERT_EQ(splitter->ResizeControl(), side);
        splitter->MoveBy(c.delta);
        bool horizontal = c.align == alLeft || c.align == alRight;
        EXPECT_EQ(horizontal ? side->Width() : side->Height(), c.expected);
    }
}

TEST_F(ExtCtrlsTest, SplitterDragFiresOnMovedOnce) {
    auto* side = Add<TPanel>();
    side->SetBounds(0, 0, 100, 300);
    side->SetAlign(alLeft);
    auto* splitter = Add<TSplitter>();
    splitter->SetLeft(200);
    int moved = 0;
    splitter->SetOnMoved(TNotifyEvent::From([&](TObject*) { ++moved; }));
    Input::MouseDown(splitter, TMouseButton::mbLeft, ssLeft, 1, 10);
    splitter->MouseMove(ssLeft, 21, 10);
    Input::MouseUp(splitter, TMouseButton::mbLeft, 0, 21, 10);
    // The mouse went from 1 to 21 within the splitter, so the panel grows by 20 from 100.
    EXPECT_EQ(side->Width(), 120);
    EXPECT_EQ(moved, 1);
    // A press and release without a move is no move.
    Input::Click(splitter);
    EXPECT_EQ(moved, 1);
}

TEST_F(ExtCtrlsTest, AutoSizeImageTakesThePicturesSize) {
    auto* image = Add<TImage>();
    image->SetBounds(10, 3, 40, 32);
    image->Picture()->SetData(BitmapOf(64, -48));  // top-down bitmaps store a negative height
    // AutoSize is still off, so a new picture alone must not change the bounds.
    EXPECT_EQ(image->Width(), 40);
    image->SetAutoSize(true);
    EXPECT_EQ(image->Width(), 64);
    EXPECT_EQ(image->Height(), 48);
    EXPECT_EQ(image->Left(), 10);
    SnapshotMembers members;
    image->DescribeSnapshot(members);
    nlohmann::json out = members.Json();
    EXPECT_EQ(out["picture"]["width"], 64);
    EXPECT_EQ(out["picture"]["empty"], false);
    // A bitmap resource of the module sizes it too; a missing one leaves the picture as it was.
    RegisterBitmapResource("KX_TEST_TOOLS", BitmapOf(32, 16));
    image->Picture()->LoadFromResourceName("KX_TEST_TOOLS");
    EXPECT_EQ(image->Width(), 32);
    EXPECT_THROW(image->Picture()->LoadFromResourceName("NO_SUCH_BITMAP"), EResNotFound);
    EXPECT_EQ(image->Picture()->ResourceName(), "KX_TEST_TOOLS");
}

TEST_F(ExtCtrlsTest, ScrollBoxReportsTheExtentOfItsChildren) {
    auto* box = Add<TScrollBox>();
    auto* child = Add<TPanel>(box);
    child->SetBounds(300, 20, 100, 500);
    auto* hidden = Add<TPanel>(box);
    hidden->SetBounds(0, 0, 2000, 10);
    hidden->SetVisible(false);
    // The far edges count, not the sizes: 300 + 100 and 20 + 500. The hidden panel would make X
    // 2000 if it were included.
    EXPECT_EQ(box->ContentSize().X, 400);
    EXPECT_EQ(box->ContentSize().Y, 520);
}

TEST_F(ExtCtrlsTest, TimerRunsOnceItsIntervalPassedAndNeverCatchesUp) {
    using namespace std::chrono_literals;
    auto* timer = new TTimer(form.get());
    timer->SetInterval(3000);  // due 3 s from now
    int runs = 0;
    timer->SetOnTimer(TNotifyEvent::From([&](TObject* sender) {
        EXPECT_EQ(sender, timer);
        ++runs;
    }));
    // Taken after SetInterval, so the timer is due no later than start + 3 s.
    const auto start = TTimer::Clock::now();
    TTimer::RunDue(start);
    EXPECT_EQ(runs, 0) << "before its interval";
    TTimer::RunDue(start + 10s);
    EXPECT_EQ(runs, 1) << "late: once, not three times";
    TTimer::RunDue(start + 11s);
    EXPECT_EQ(runs, 1) << "its interval starts again when it ran";
    // The last run was at 10 s, so the next is due at 13 s; reaching the due time exactly is
    // enough.
    TTimer::RunDue(start + 13s);
    EXPECT_EQ(runs, 2);
    timer->SetEnabled(false);
    TTimer::RunDue(start + 60s);
    EXPECT_EQ(runs, 2) << "disabled";
}

TEST_F(ExtCtrlsTest, ATimerFreedByAnothersHandlerDoesNotRun) {
    using namespace std::chrono_literals;
    auto* first = new TTimer(form.get());
    auto* second = new TTimer(form.get());
    bool secondRan = false;
    // The test depends on the first timer running before the second; in the other order secondRan
    // would be set before the delete.
    first->SetOnTimer(TNotifyEvent::From([&](TObject*) { delete second; }));
    second->SetOnTimer(TNotifyEvent::From([&](TObject*) { secondRan = true; }));
    // Five seconds on, both timers are due in the same pass, so the second disappears while RunDue
    // is still at work.
    TTimer::RunDue(TTimer::Clock::now() + 5s);
    EXPECT_FALSE(secondRan);
}

}  // namespace
