// The waterfall under the pointer, driven through its real widget: the drag zoom (and the
// spectra it holds), markers at the centres of their cells, the read-out and the hit point.
#include "../display/InteractionTestSupport.h"
#include "WaterfallTestSupport.h"
#include "tests/support/QtEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace waterfalltest;
using namespace interactiontest;

namespace {

/// A shown grey-scale waterfall of `samples` spectra × `bins` bins stretched over a square view
/// of `size` pixels, filled with spectra whose cell (i, j) is grey CellGrey(i, j).
struct TScreenWaterfall : TWaterfallRig {
    // The tests look for ink in QRect(0, 0, size + 1, size + 1), for example 65 × 65 for a
    // 64-pixel view.
    TScreenWaterfall(int samples, int bins, int size, bool vertical, bool reversed) {
        MakeOneToOne(samples, bins, 0x000000);
        Waterfall().SetVertical(vertical);
        Waterfall().GetXAxis()->SetReversed(reversed);
        Waterfall().SetBounds(0, 0, size + 1, size + 1);
        for (int i = 0; i < samples; ++i) {
            // Cell (i, j) gets 10 + 7·(i·bins + j), a distinct value per cell: with 4 bins, cell
            // (2, 1) is 10 + 7·9 = 73 and cell (3, 2) is 10 + 7·14 = 108.
            Send(Spectrum(bins, [&](int bin) { return CellGrey(i, bin, bins); }));
        }
        m_widget = Show(Waterfall());
        Paint();
    }
    static double CellGrey(int spectrum, int bin, int bins) {
        return 10.0 + 7.0 * (spectrum * bins + bin);
    }
    QWidget* m_widget = nullptr;
};

/// The centre of the pixels of grey `value` on the screen.
QPointF CentreOf(const QImage& screen, int value) {
    // InkBox answers the bounding box of pixels of that colour; halving left + right and top +
    // bottom gives its centre, for example a box from 20 to 29 gives 24.5, between the two middle
    // pixels.
    const QRect box = InkBox(screen, Grey(value), screen.rect());
    return QPointF(box.left() + box.right(), box.top() + box.bottom()) / 2.0;
}

} // namespace

// A drag of (m_dx, m_dy) pixels from a press at (30, 30), and whether it must end zoomed.
struct TDragCase {
    int m_dx;
    int m_dy;
    bool m_zooms;
};

class WaterfallDragZoom
    : public testing::TestWithParam<std::tuple<TDragCase, bool /*vertical*/, bool /*reversed*/>> {};

TEST_P(WaterfallDragZoom, ZoomsFromFivePixelsInEitherDirection) {
    const auto [drag, vertical, reversed] = GetParam();
    TScreenWaterfall rig(32, 16, 64, vertical, reversed);
    // A selection colour unlike any grey makes the rectangle findable by colour alone.
    rig.Waterfall().GetZooming()->m_selectionColor = 0xFF00FF;
    Press(rig.m_widget, 30, 30);
    Move(rig.m_widget, 30 + drag.m_dx, 30 + drag.m_dy);
    // While dragged the rectangle shows, both corners included.
    const QRect box = InkBox(rig.Paint(), 0xFF00FF, QRect(0, 0, 65, 65));
    // The box runs from the press to the pointer, ends included: dx = −12, dy = 12 gives (18, 30)
    // to (30, 42).
    EXPECT_EQ(box, QRect(QPoint(std::min(30, 30 + drag.m_dx), std::min(30, 30 + drag.m_dy)),
                         QPoint(std::max(30, 30 + drag.m_dx), std::max(30, 30 + drag.m_dy))));
    Release(rig.m_widget, 30 + drag.m_dx, 30 + drag.m_dy);
    EXPECT_EQ(rig.Waterfall().IsZoomed(), drag.m_zooms);
    // Hold is expected exactly when a zoom happened.
    EXPECT_EQ(rig.Waterfall().GetHold(), drag.m_zooms); // HoldOnZoom
    if (drag.m_zooms) {
        TZemWaterfallXAxis* history = rig.Waterfall().GetXAxis();
        TZemWaterfallYAxis* bins = rig.Waterfall().GetYAxis();
        // The history span must fall below the 32 spectra sent, while the bin span only must not
        // exceed 16.
        EXPECT_LT(history->GetLastVisibleSample() - history->GetFirstVisibleSample(), 32);
        EXPECT_LE(bins->GetEndVisibleBin() - bins->GetFirstVisibleBin(), 16);
    }
}

// Five drags times vertical and reversed make 20 cases.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WaterfallDragZoom,
    testing::Combine(testing::Values(TDragCase{4, 4, false}, TDragCase{-4, -4, false},
                                     TDragCase{5, 0, true}, TDragCase{0, -5, true},
                                     TDragCase{-12, 12, true}),
                     testing::Bool(), testing::Bool()));

struct THeldCase {
    int m_dx;          ///< drag length: under 5 pixels the drag is dropped
    bool m_holdOnZoom; ///< a zoom then holds the display
};

class WaterfallDragHold : public testing::TestWithParam<THeldCase> {};

// Spectrum 1 arrives before the press, 2 and 3 while the pointer is down and 4 after the release;
// all four must end up in arrival order.
TEST_P(WaterfallDragHold, SpectraArrivingDuringADragKeepTheirTimeOrder) {
    const THeldCase& c = GetParam();
    TScreenWaterfall rig(16, 4, 32, false, false);
    // Clearing the spectra the rig sent leaves only the four sent below.
    rig.Waterfall().GetData().Clear();
    rig.Waterfall().GetZooming()->m_holdOnZoom = c.m_holdOnZoom;
    auto send = [&](double value) { rig.Send(std::vector<double>(4, value)); };
    send(1.0);
    Press(rig.m_widget, 5, 5);
    send(2.0);
    send(3.0);
    Release(rig.m_widget, 5 + c.m_dx, 5);
    send(4.0);
    // Held for as long as the display is held, then in arrival order.
    const bool held = c.m_dx >= 5 && c.m_holdOnZoom;
    // Held, only spectrum 1 is in the history; otherwise all four are, for a 1-pixel drag that is
    // dropped as for a 10-pixel zoom without hold-on-zoom.
    EXPECT_EQ(rig.Waterfall().GetData().GetHistory().size(), held ? 1U : 4U);
    // Ending the hold must put spectra 2, 3 and 4 behind 1, in their order.
    rig.Waterfall().SetHold(false);
    std::vector<double> order;
    for (const auto& spectrum : rig.Waterfall().GetData().GetHistory()) {
        order.push_back(spectrum->GetReadPointer()[0]);
    }
    EXPECT_EQ(order, (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

// A dropped drag, a zoom that does not hold and a zoom that holds.
INSTANTIATE_TEST_SUITE_P(Ends, WaterfallDragHold,
                         testing::Values(THeldCase{1, true}, THeldCase{10, false},
                                         THeldCase{10, true}));

class WaterfallMarkers : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(WaterfallMarkers, SitAtTheCentreOfTheirCellAndAreHoveredThere) {
    const auto [vertical, reversed] = GetParam();
    TScreenWaterfall rig(8, 4, 80, vertical, reversed);
    // Cell (2, 1) has value 73; the marker placed at X 2, Y 1 must sit on that cell's centre.
    const QPointF cell =
        CentreOf(rig.Paint(), static_cast<int>(TScreenWaterfall::CellGrey(2, 1, 4)));
    auto* group = static_cast<TZemWaterfallMarkerGroup*>(rig.Waterfall().GetMarkerGroups()->Add());
    group->SetShape(msSquare);
    // Size 1 is expected below to draw a 3 × 3 pixel square.
    group->SetSize(1);
    group->GetPen()->SetColor(0x0000FF);
    group->GetBrush()->SetColor(0x0000FF);
    group->GetLabels()->SetVisible(false);
    auto* marker = static_cast<TZemWaterfallMarker*>(group->GetMarkers()->Add());
    marker->GetPosition()->SetX(2);
    marker->GetPosition()->SetY(1);
    // The marker colour set as 0x0000FF is looked for on the screen as 0xFF0000, and the hit
    // point's 0xFFFF00 below is likewise looked for as 0x00FFFF.
    const QRect ink = InkBox(rig.Paint(), 0xFF0000, QRect(0, 0, 81, 81));
    ASSERT_EQ(ink.size(), QSize(3, 3));
    // Within one pixel, as the cell centre can fall between two pixels.
    EXPECT_NEAR(ink.center().x(), cell.x(), 1.0);
    EXPECT_NEAR(ink.center().y(), cell.y(), 1.0);
    // Two pixels right of the centre lies outside the 3 × 3 ink yet must still hover group 0,
    // marker 0.
    Move(rig.m_widget, ink.center().x() + 2, ink.center().y());
    EXPECT_EQ(rig.Waterfall().GetHoverGroup(), 0);
    EXPECT_EQ(rig.Waterfall().GetHoverMarker(), 0);
    EXPECT_TRUE(group->IsLegendButtonHighlighted());
    // The far corner hovers no group, answered as -1.
    Move(rig.m_widget, 79, 79);
    EXPECT_EQ(rig.Waterfall().GetHoverGroup(), -1);
}

INSTANTIATE_TEST_SUITE_P(Placements, WaterfallMarkers,
                         testing::Combine(testing::Bool(), testing::Bool()));

TEST(WaterfallReadout, NamesTheCellUnderThePointerAndDrawsItsHitPoint) {
    TScreenWaterfall rig(8, 4, 80, false, false);
    TZemChannelMouseHitPoint* hitPoint = rig.Waterfall().GetHighlighting()->GetMouseHitPoint();
    hitPoint->SetUseChannelColor(false);
    hitPoint->SetColor(0xFFFF00);
    // Cell (3, 2) has value 108.
    const QPointF cell =
        CentreOf(rig.Paint(), static_cast<int>(TScreenWaterfall::CellGrey(3, 2, 4)));
    const int x = static_cast<int>(cell.x());
    const int y = static_cast<int>(cell.y());
    Move(rig.m_widget, x, y);
    TZemWaterfall& waterfall = rig.Waterfall();
    ASSERT_TRUE(waterfall.IsPointerOverData());
    EXPECT_DOUBLE_EQ(waterfall.GetReadoutZ(), TScreenWaterfall::CellGrey(3, 2, 4));
    // Readout X and Y must fall in [3, 4) and [2, 3), so the pointer at the cell's centre names
    // spectrum 3 and bin 2.
    EXPECT_GE(waterfall.GetReadoutX(), 3.0);
    EXPECT_LT(waterfall.GetReadoutX(), 4.0);
    EXPECT_GE(waterfall.GetReadoutY(), 2.0);
    EXPECT_LT(waterfall.GetReadoutY(), 3.0);
    // The default text joins the X label, the Y label and the level with " : ".
    EXPECT_EQ(waterfall.FormatHitPointText(),
              waterfall.GetXAxis()->FormatLabel(waterfall.GetReadoutX()) + " : " +
                  waterfall.GetYAxis()->FormatLabel(waterfall.GetReadoutY()) + " : " +
                  waterfall.GetLevels()->FormatLevel(waterfall.GetReadoutZ()));
    // Per the expectation below, %Z becomes the formatted level and %% a single percent sign.
    hitPoint->GetPointLabel()->SetText("%Z%%");
    EXPECT_EQ(waterfall.FormatHitPointText(),
              waterfall.GetLevels()->FormatLevel(waterfall.GetReadoutZ()) + "%");
    // The 5 × 5 square around the pointer in the hit point's colour.
    EXPECT_EQ(InkBox(rig.Paint(), 0x00FFFF, QRect(x - 2, y - 2, 5, 5)), QRect(x - 2, y - 2, 5, 5));
    // Leaving the control takes the hit point away.
    Move(rig.m_widget, 300, 300);
    // Leaving is seen through events, so events are processed until the waterfall reports the
    // mouse outside, for at most 3 seconds.
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return !waterfall.IsMouseInside(); },
                                                std::chrono::seconds(3)));
    EXPECT_FALSE(waterfall.IsPointerOverData());
    // A search over the whole 81 × 81 view must find none of the hit point's colour.
    EXPECT_TRUE(InkBox(rig.Paint(), 0x00FFFF, QRect(0, 0, 81, 81)).isEmpty());
}

// One wheel step of 120 at (16, 32) must zoom and narrow the 64-sample history when the wheel is
// enabled, and change nothing when it is not.
TEST(WaterfallWheel, ZoomsAboutThePointerOnlyWhenEnabled) {
    for (const bool enabled : {true, false}) {
        TScreenWaterfall rig(64, 16, 64, false, false);
        rig.Waterfall().GetZooming()->m_mouseWheelEnabled = enabled;
        Wheel(rig.m_widget, 16, 32, 120);
        EXPECT_EQ(rig.Waterfall().IsZoomed(), enabled);
        TZemWaterfallXAxis* history = rig.Waterfall().GetXAxis();
        const int visible = history->GetLastVisibleSample() - history->GetFirstVisibleSample();
        EXPECT_EQ(visible < 64, enabled);
    }
}
