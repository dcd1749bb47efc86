// The scope under the pointer, driven through its real widget: wheel, key and rectangle zoom,
// axis pan, hover hit tests with their events and the hit point, cursor drags, and how cursors,
// cursor links and markers are placed and drawn.
#include "InteractionTestSupport.h"
#include "ScopeTestSupport.h"
#include "tests/support/QtEvents.h"

#include "display/ZemFonts.h"
#include "display/ZemScopeItems.h"
#include "display/ZemToolBar.h"

#include <gtest/gtest.h>

#include <QCursor>

#include <string>
#include <vector>

using namespace scopetest;
using namespace interactiontest;

namespace {

/// 0x00RRGGBB of a colour value 0x00BBGGRR.
constexpr uint32_t Rgb(TVokColor color) {
    // Swaps the low and high bytes: kYellow 0x00FFFF becomes 0xFFFF00 and kCyan 0xFFFF00 becomes
    // 0x00FFFF, the form passed to the image searches below.
    const auto value = static_cast<uint32_t>(color);
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

// In 0x00BBGGRR form, as the scope's colour setters take them; tests pass them through Rgb before
// searching images.
constexpr TVokColor kYellow = 0x00FFFF;
constexpr TVokColor kCyan = 0xFFFF00;
constexpr TVokColor kMagenta = 0xFF00FF;

/// A scope on screen whose data view is the whole control (no toolbar) with a 1:1 mapping: 201
/// samples land on columns 0..200 and, with the Y range 0..100 over a height of 102, value v on
/// row 101 − v. `decorated` keeps title, legend and axes.
struct TScreenScope : TScopeRig {
    // Vertical swaps the control's width and height, so the X axis still spans 201 pixels, now
    // down the rows.
    explicit TScreenScope(int channels = 1, bool decorated = false, bool vertical = false)
        : TScopeRig(channels, vertical ? 102 : 201, vertical ? 201 : 102) {
        if (decorated) {
            // Room for the title, legend and axes around the data view; the 1:1 mapping no longer
            // holds, so decorated tests locate views through their rectangles instead of fixed
            // pixels.
            Scope().SetBounds(0, 0, 374, 286);
        } else {
            HideDecorations();
        }
        Scope().SetVertical(vertical);
        Scope().GetToolBar()->SetVisible(false);
        // Autoscaling is switched off first, so the fixed 0..100 range is not replaced by one
        // fitted to the sent trace.
        Scope().GetYAxis()->GetAutoScaling()->SetEnabled(false);
        Scope().GetYAxis()->SetMin(0.0);
        Scope().GetYAxis()->SetMax(100.0);
    }
    /// Sends a flat trace of 201 samples at `level` down channel `index`.
    void Flat(int index, double level) { Send(index, std::vector<double>(201, level)); }
    /// Hands the data over, shows the widget and paints a first frame (the channels' pixels).
    QWidget* Up() {
        // Before showing, so the first painted frame already contains the sent samples.
        Scope().CheckNewData();
        QWidget* widget = Show(Scope());
        // The image is discarded; only the paint it forces matters here.
        Screen(Scope());
        return widget;
    }
    TZemDisplayCursor* AddCursor(double x, double y, TZemDisplayCursorKind kind,
                                 TVokColor color = kYellow) {
        auto* cursor = static_cast<TZemDisplayCursor*>(Scope().GetCursors()->Add());
        cursor->SetKind(kind);
        cursor->SetColor(color);
        cursor->GetPosition()->SetX(x);
        cursor->GetPosition()->SetY(y);
        return cursor;
    }
    TZemDisplayCursorLink* AddLink(TZemDisplayCursor* begin, TZemDisplayCursor* end) {
        auto* link = static_cast<TZemDisplayCursorLink*>(Scope().GetCursorLinks()->Add());
        link->SetBeginCursor(begin);
        link->SetEndCursor(end);
        return link;
    }
    // Visible span in data units; an unzoomed scope with 201 samples shows 0..200, a span of 200.
    double VisibleXSpan() { return Scope().GetVisibleXMax() - Scope().GetVisibleXMin(); }
    double VisibleYSpan() { return Scope().GetVisibleYMax() - Scope().GetVisibleYMin(); }
};

} // namespace

// --- Zoom -------------------------------------------------------------------------------------

class ScopeWheel : public testing::TestWithParam<std::tuple<bool, int>> {};

// Parameterised over orientation and wheel direction: 120 zooms in, −120 zooms out.
TEST_P(ScopeWheel, KeepsThePointUnderThePointerOnBothAxes) {
    const auto [vertical, delta] = GetParam();
    TScreenScope rig(1, false, vertical);
    rig.Flat(0, 10.0);
    rig.AddCursor(120.0, 70.0, ckBoth);
    QWidget* widget = rig.Up();
    // Zoomed in first, so a step out stays inside the data (the X window never leaves it).
    rig.Scope().Zoom(0.5);
    const QImage before = Screen(rig.Scope());
    // Column and row of the cursor's crossing; the wheel is turned exactly there, so the crossing
    // must stay under the pointer.
    const int column = DensestLine(before, Rgb(kYellow), false);
    const int row = DensestLine(before, Rgb(kYellow), true);
    ASSERT_GE(column, 0);
    ASSERT_GE(row, 0);
    const double spanX = rig.VisibleXSpan();
    const double spanY = rig.VisibleYSpan();

    Wheel(widget, column, row, delta);
    const QImage after = Screen(rig.Scope());
    EXPECT_TRUE(rig.Scope().IsZoomed());
    // One notch scales each span by 0.9 in or 1.1 out, within 1 %; e.g. a span of 100 becomes 90
    // or 110.
    EXPECT_NEAR(rig.VisibleXSpan(), spanX * (delta > 0 ? 0.9 : 1.1), spanX * 0.01);
    EXPECT_NEAR(rig.VisibleYSpan(), spanY * (delta > 0 ? 0.9 : 1.1), spanY * 0.01);
    // The cursor may move by at most one pixel, showing the zoom was centred on the pointer.
    EXPECT_NEAR(DensestLine(after, Rgb(kYellow), false), column, 1);
    EXPECT_NEAR(DensestLine(after, Rgb(kYellow), true), row, 1);
}

INSTANTIATE_TEST_SUITE_P(Orientations, ScopeWheel,
                         testing::Combine(testing::Bool(), testing::Values(120, -120)));

// One wheel position and which axes must change; with the wheel disabled, the data view changes
// nothing.
struct TWheelCase {
    const char* m_where; ///< "data", "x axis", "y axis"
    bool m_wheelEnabled;
    bool m_xChanges;
    bool m_yChanges;
};

class ScopeWheelPlace : public testing::TestWithParam<TWheelCase> {};

TEST_P(ScopeWheelPlace, ZoomsWhatLiesUnderThePointer) {
    const TWheelCase& c = GetParam();
    TScreenScope rig(1, true);
    rig.Flat(0, 10.0);
    rig.Scope().GetZooming()->m_mouseWheelEnabled = c.m_wheelEnabled;
    QWidget* widget = rig.Up();
    const std::string where = c.m_where;
    // Picks the view whose centre the wheel is turned over; the axis views are reached through
    // their TZemDisplayView base.
    const TZemRect rect = where == "data" ? rig.Scope().GetScopeDataView()->GetRect()
                          : where == "x axis"
                              ? static_cast<TZemDisplayView*>(rig.Scope().GetXAxis())->GetRect()
                              : static_cast<TZemDisplayView*>(rig.Scope().GetYAxis())->GetRect();
    const double spanX = rig.VisibleXSpan();
    const double spanY = rig.VisibleYSpan();
    Wheel(widget, (rect.m_left + rect.m_right) / 2, (rect.m_top + rect.m_bottom) / 2, 120);
    // Compares spans exactly, so an axis that must stay put must be bit-for-bit unchanged.
    EXPECT_EQ(rig.VisibleXSpan() != spanX, c.m_xChanges);
    EXPECT_EQ(rig.VisibleYSpan() != spanY, c.m_yChanges);
}

INSTANTIATE_TEST_SUITE_P(Places, ScopeWheelPlace,
                         testing::Values(TWheelCase{"data", true, true, true},
                                         TWheelCase{"x axis", true, true, false},
                                         TWheelCase{"y axis", true, false, true},
                                         TWheelCase{"data", false, false, false}));

// Keys halve or double the X span about the centre: 200 becomes 100 with min 50, and '-' restores
// 200; with m_keyboardZoom off, '+' changes nothing.
TEST(ScopeKeys, PlusAndMinusZoomAboutTheCentreOnlyWithKeyboardZoom) {
    TScreenScope rig;
    rig.Flat(0, 10.0);
    QWidget* widget = rig.Up();
    const double span = rig.VisibleXSpan();
    QTest::keyClick(widget, '+');
    EXPECT_NEAR(rig.VisibleXSpan(), span / 2.0, 1e-9);
    EXPECT_NEAR(rig.Scope().GetVisibleXMin(), span / 4.0, 1e-9);
    QTest::keyClick(widget, '-');
    EXPECT_NEAR(rig.VisibleXSpan(), span, 1e-9);
    rig.Scope().GetZooming()->m_keyboardZoom = false;
    QTest::keyClick(widget, '+');
    EXPECT_NEAR(rig.VisibleXSpan(), span, 1e-9);
}

struct TRectangleCase {
    int m_dx;
    int m_dy;
    bool m_zooms;
};

class ScopeZoomRectangle : public testing::TestWithParam<std::tuple<TRectangleCase, bool>> {};

// A drag under 5 pixels on both axes does not zoom; 5 on either axis does, in any direction and
// orientation.
TEST_P(ScopeZoomRectangle, ZoomsFromFivePixelsInEitherDirection) {
    const auto [c, vertical] = GetParam();
    TScreenScope rig(1, false, vertical);
    rig.Flat(0, 10.0);
    QWidget* widget = rig.Up();
    Drag(widget, QPoint(50, 50), QPoint(50 + c.m_dx, 50 + c.m_dy));
    EXPECT_EQ(rig.Scope().IsZoomed(), c.m_zooms);
    EXPECT_EQ(rig.Scope().GetHold(), c.m_zooms); // HoldOnZoom
    // Samples lie about one per pixel along X (columns, or rows when vertical, where the data
    // rectangle is one row shorter): the new X range is the rectangle's extent there.
    const int along = vertical ? c.m_dy : c.m_dx;
    // Skipped when the drag has no extent along X, e.g. {0, 5} on a horizontal scope.
    if (c.m_zooms && along != 0) {
        // e.g. {−5, −2} horizontal drags from column 50 to 45, giving an X range 45..50 within
        // half a sample.
        EXPECT_NEAR(rig.Scope().GetVisibleXMin(), std::min(50, 50 + along), 0.5);
        EXPECT_NEAR(rig.Scope().GetVisibleXMax(), std::max(50, 50 + along), 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScopeZoomRectangle,
    testing::Combine(testing::Values(TRectangleCase{4, 4, false}, TRectangleCase{-4, -4, false},
                                     TRectangleCase{5, 0, true}, TRectangleCase{0, 5, true},
                                     TRectangleCase{-5, -2, true}, TRectangleCase{-2, -5, true}),
                     testing::Bool()));

// Press, move and release are sent one by one so a frame can be captured mid-drag.
TEST(ScopeZoomRectangle, IsDrawnWhileDraggedAndNeitherDrawnNorAppliedWithoutMouseZoom) {
    for (const bool mouseZoom : {true, false}) {
        TScreenScope rig;
        rig.Flat(0, 10.0);
        rig.Scope().GetZooming()->m_selectionColor = kMagenta;
        rig.Scope().GetZooming()->m_mouseZoom = mouseZoom;
        QWidget* widget = rig.Up();
        Press(widget, 40, 20);
        Move(widget, 90, 70);
        const QRect box = InkBox(Screen(rig.Scope()), Rgb(kMagenta), QRect(0, 0, 201, 102));
        Release(widget, 90, 70);
        if (mouseZoom) {
            EXPECT_EQ(box, QRect(QPoint(40, 20), QPoint(90, 70))); // both corners included
        } else {
            EXPECT_TRUE(box.isEmpty());
        }
        // Without mouse zoom the release leaves the range untouched as well.
        EXPECT_EQ(rig.Scope().IsZoomed(), mouseZoom);
    }
}

// Row 61 is value 40 on the channel's line (101 − 40), so the press hits sample 60 and fires
// OnClick; setting handled to true cancels the zoom the drag would otherwise apply.
TEST(ScopeZoomRectangle, AHandledChannelClickPreventsIt) {
    for (const bool handle : {true, false}) {
        TScreenScope rig;
        rig.Flat(0, 40.0);
        std::vector<int> clicks;
        rig.Scope().GetChannels()->SetOnClick([&](TZemDataDisplay*, int channel, int begin, int end,
                                                  const TZemRealPoint& value, bool& handled) {
            clicks.push_back(channel);
            EXPECT_LE(begin, 60);
            EXPECT_GE(end, 60);
            EXPECT_NEAR(value.m_x, 60.0, 1.0);
            EXPECT_NEAR(value.m_y, 40.0, 1e-9);
            handled = handle;
        });
        QWidget* widget = rig.Up();
        Drag(widget, QPoint(60, 61), QPoint(120, 90));
        EXPECT_EQ(clicks, std::vector<int>{0});
        EXPECT_EQ(rig.Scope().IsZoomed(), !handle);
    }
}

// Only the X axis view is dragged; an unzoomed scope already shows all data, so a drag there
// leaves the minimum at 0.
TEST(ScopePan, DraggingTheXAxisMovesOnlyAZoomedWindowAndStopsAtTheData) {
    TScreenScope rig(1, true);
    rig.Flat(0, 10.0);
    QWidget* widget = rig.Up();
    const TZemRect axis = static_cast<TZemDisplayView*>(rig.Scope().GetXAxis())->GetRect();
    const int y = (axis.m_top + axis.m_bottom) / 2;
    const int x = (axis.m_left + axis.m_right) / 2;
    Drag(widget, QPoint(x, y), QPoint(x - 40, y));
    EXPECT_FALSE(rig.Scope().IsZoomed());
    EXPECT_DOUBLE_EQ(rig.Scope().GetVisibleXMin(), 0.0);

    rig.Scope().Zoom(0.5);
    Screen(rig.Scope());
    const double span = rig.VisibleXSpan();
    const double before = rig.Scope().GetVisibleXMin();
    // A 20-pixel drag shifts the window but keeps its span.
    Drag(widget, QPoint(x, y), QPoint(x - 20, y));
    EXPECT_NE(rig.Scope().GetVisibleXMin(), before);
    EXPECT_NEAR(rig.VisibleXSpan(), span, 1e-9);
    // A long drag either way ends at the data's edge with the width kept.
    Drag(widget, QPoint(x, y), QPoint(axis.m_left - 300, y));
    Drag(widget, QPoint(x, y), QPoint(axis.m_right + 300, y));
    const double low = rig.Scope().GetVisibleXMin();
    const double high = rig.Scope().GetVisibleXMax();
    // The data spans X 0..200, so the window ends pinned at one edge.
    EXPECT_TRUE(low == 0.0 || high == 200.0) << low << " " << high;
    EXPECT_NEAR(high - low, span, 1e-9);
}

// --- Hover --------------------------------------------------------------------------------------

struct TLineHitCase {
    int m_width;
    int m_offset; ///< pixels from the line's centre row
    bool m_hits;
};

class ScopeLineHit : public testing::TestWithParam<TLineHitCase> {};

// Width 7 inks three rows either side of row 51, and three more beside give ±6 while ±7 misses; a
// width-1 line hits within ±3.
TEST_P(ScopeLineHit, WideLinesAreHitOverTheirInkAndThreePixelsBeside) {
    const TLineHitCase& c = GetParam();
    TScreenScope rig;
    rig.Channel(0).SetWidth(c.m_width);
    rig.Flat(0, 50.0); // row 51
    int overs = 0;
    // Counts OnOverChannel calls; a single move onto a channel must raise exactly one.
    rig.Scope().SetOnOverChannel([&](TZemDataDisplay*, int, int, int, double, double) { ++overs; });
    QWidget* widget = rig.Up();
    Move(widget, 100, 51 + c.m_offset);
    EXPECT_EQ(rig.Scope().GetScopeDataView()->IsHovered(hkChannel, 0), c.m_hits);
    EXPECT_EQ(overs, c.m_hits ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Widths, ScopeLineHit,
                         testing::Values(TLineHitCase{1, 0, true}, TLineHitCase{1, 3, true},
                                         TLineHitCase{1, 4, false}, TLineHitCase{7, -6, true},
                                         TLineHitCase{7, 6, true}, TLineHitCase{7, 7, false},
                                         TLineHitCase{12, 8, true}));

// Channels 0 and 1 share row 51 and the later one wins; at row 53 channel 2 lies under the pointer
// while channel 1 is two rows away, so the nearer channel is chosen.
TEST(ScopeHover, TiesKeepTheLaterChannelAndTheNearestWins) {
    TScreenScope rig(3);
    rig.Flat(0, 50.0);
    rig.Flat(1, 50.0);
    rig.Flat(2, 48.0); // row 53
    QWidget* widget = rig.Up();
    Move(widget, 100, 51);
    EXPECT_TRUE(rig.Scope().GetScopeDataView()->IsHovered(hkChannel, 1));
    Move(widget, 100, 53);
    EXPECT_TRUE(rig.Scope().GetScopeDataView()->IsHovered(hkChannel, 2));
}

struct TShapeHitCase {
    TZemScopeChannelMode m_mode;
    bool m_pointsVisible;
    int m_offset; ///< pixels right of and below sample 100
    bool m_hits;
};

class ScopeShapeHit : public testing::TestWithParam<TShapeHitCase> {};

// Sample 100 at 60 stands alone at row 41 with its neighbours at row 101, so the diagonal offset
// probes only the tolerance around that one point.
TEST_P(ScopeShapeHit, PointsAndBarsHaveTheirTolerance) {
    const TShapeHitCase& c = GetParam();
    TScreenScope rig;
    rig.Channel(0).SetChannelMode(c.m_mode);
    rig.Channel(0).SetWidth(5); // bars 5 wide: columns 98..102
    rig.Channel(0).GetPoints()->SetVisible(c.m_pointsVisible);
    rig.Channel(0).GetPoints()->SetSize(5);
    std::vector<double> values(201, 0.0);
    values[100] = 60.0; // row 41
    rig.Send(0, values);
    QWidget* widget = rig.Up();
    Move(widget, 100 + c.m_offset, 41 + c.m_offset);
    EXPECT_EQ(rig.Scope().GetScopeDataView()->IsHovered(hkChannel, 0), c.m_hits);
}

// Without visible points a sample hits within 2 pixels, and a 5-pixel point widens that to 5; a
// bar covers columns 98..102, so offset 3 lands outside it.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ScopeShapeHit,
    testing::Values(TShapeHitCase{cmPoint, false, 2, true}, TShapeHitCase{cmPoint, false, 3, false},
                    TShapeHitCase{cmPoint, true, 5, true}, TShapeHitCase{cmPoint, true, 6, false},
                    TShapeHitCase{cmBar, false, 2, true}, TShapeHitCase{cmBar, false, 3, false}));

class ScopeHitPointLabel : public testing::TestWithParam<std::tuple<int, double, bool>> {};

// (60, 50) keeps the label up and to the right; column 195 near the right edge and level 95 (row
// 6) near the top both move it below and to the left.
TEST_P(ScopeHitPointLabel, MovesBelowAndLeftNearTheRightAndTopEdges) {
    const auto [column, level, moved] = GetParam();
    TScreenScope rig;
    TZemChannelMouseHitPoint* hitPoint = rig.Scope().GetHighlighting()->GetMouseHitPoint();
    hitPoint->SetUseChannelColor(false);
    hitPoint->SetColor(kCyan);
    rig.Flat(0, level);
    QWidget* widget = rig.Up();
    // Row of the flat trace, e.g. level 50 gives row 51.
    const int row = 101 - static_cast<int>(level);
    Move(widget, column, row);
    const QImage screen = Screen(rig.Scope());
    // The 5 × 5 square around the hit pixel, then the label box beside it.
    EXPECT_EQ(InkBox(screen, Rgb(kCyan), QRect(column - 2, row - 2, 5, 5)),
              QRect(column - 2, row - 2, 5, 5));
    // Label search areas clear of the 5 × 5 square: right of and above it, or left of and below
    // it.
    const QRect rightAbove = InkBox(screen, Rgb(kCyan), QRect(column + 4, 0, 201, row - 3));
    const QRect leftBelow = InkBox(screen, Rgb(kCyan), QRect(0, row + 3, column - 3, 102));
    EXPECT_EQ(rightAbove.isEmpty(), moved);
    EXPECT_EQ(leftBelow.isEmpty(), !moved);
    if (moved) {
        // A moved label ends left of the square and starts below the hit row.
        EXPECT_LT(leftBelow.right(), column - 2);
        EXPECT_GT(leftBelow.top(), row);
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, ScopeHitPointLabel,
                         testing::Values(std::make_tuple(60, 50.0, false),
                                         std::make_tuple(195, 50.0, true),
                                         std::make_tuple(100, 95.0, true)));

// Row 21 is channel 0 and row 81 channel 1; row 50 lies more than three pixels from both.
TEST(ScopeHover, OverAndLeaveFollowThePointerAndTheLeaveCheck) {
    TScreenScope rig(2);
    rig.Flat(0, 80.0); // row 21
    rig.Flat(1, 20.0); // row 81
    std::vector<std::string> events;
    rig.Scope().SetOnOverChannel([&](TZemDataDisplay*, int channel, int, int, double, double) {
        events.push_back("over" + std::to_string(channel));
    });
    rig.Scope().SetOnLeaveChannel([&](TZemDataDisplay*) { events.push_back("leave"); });
    QWidget* widget = rig.Up();
    Move(widget, 50, 21);
    // A second move over the same channel raises OnOverChannel again.
    Move(widget, 60, 21);
    // Going straight from one channel to another raises leave before the new over.
    Move(widget, 60, 81);
    Move(widget, 60, 50);
    Move(widget, 70, 21);
    EXPECT_EQ(events,
              (std::vector<std::string>{"over0", "over0", "leave", "over1", "leave", "over0"}));
    // The pointer leaves the window without a move over it: the leave check notices.
    events.clear();
    QCursor::setPos(widget->mapToGlobal(QPoint(-80, -80)));
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return !rig.Scope().IsMouseInside(); },
                                                std::chrono::seconds(3)));
    EXPECT_EQ(events, std::vector<std::string>{"leave"});
    // The data view's pointer X reads −1000 once the pointer is outside.
    EXPECT_EQ(rig.Scope().GetScopeDataView()->GetPointerX(), -1000);
}

// --- Cursors, links and markers ------------------------------------------------------------------

class ScopeCursorX : public testing::TestWithParam<std::tuple<double, double>> {};

// The cursor X is clamped to the data's 0..200: 900 reads back 200 and −5 reads 0, and the yellow
// line is drawn on that column.
TEST_P(ScopeCursorX, IsKeptInsideTheDataAndDrawnWhereItReadsBack) {
    const auto [set, expected] = GetParam();
    TScreenScope rig;
    rig.Flat(0, 10.0);
    rig.Up();
    TZemDisplayCursor* cursor = rig.AddCursor(set, 0.0, ckVertical);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetX(), expected);
    EXPECT_EQ(DensestLine(Screen(rig.Scope()), Rgb(kYellow), false), static_cast<int>(expected));
}

INSTANTIATE_TEST_SUITE_P(Values, ScopeCursorX,
                         testing::Values(std::make_tuple(70.0, 70.0), std::make_tuple(900.0, 200.0),
                                         std::make_tuple(-5.0, 0.0)));

TEST(ScopeCursor, SnapToSampleMovesToTheNearestSample) {
    TScreenScope rig;
    std::vector<double> ramp(201);
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<double>(i) * 0.5; // 0, 0.5, 1, ...
    }
    rig.Send(0, ramp);
    rig.Up();
    TZemDisplayCursor* cursor = rig.AddCursor(10.4, 3.3, ckBoth);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetX(), 10.4); // not snapped yet
    rig.Scope().GetXAxis()->GetCursorSettings()->SetSnapToSample(true);
    rig.Scope().GetYAxis()->GetCursorSettings()->SetSnapToSample(true);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetX(), 10.0);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetY(), 3.5);
    cursor->GetPosition()->SetX(10.6);
    cursor->GetPosition()->SetY(3.2);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetX(), 11.0);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetY(), 3.0);
}

// The press at column 21 is one pixel off the cursor at 20 and still grabs it, so the 69-pixel
// drag moves the cursor instead of zooming.
TEST(ScopeCursor, DraggingMovesItToThePointerAndReportsBothPositions) {
    TScreenScope rig;
    rig.Flat(0, 10.0);
    TZemDisplayCursor* cursor = rig.AddCursor(20.0, 50.0, ckVertical);
    std::vector<std::string> calls;
    cursor->SetOnMouseDown([&](TZemDisplayCursor*, TZemMouseButton, TZemShiftState, int x, int) {
        calls.push_back("down" + std::to_string(x));
    });
    cursor->SetOnClick([&](TZemDisplayCursor*) { calls.push_back("click"); });
    TZemRealPoint oldPosition;
    TZemRealPoint newPosition;
    int index = -1;
    rig.Scope().GetCursors()->SetOnPositionChange(
        [&](TZemDataDisplay*, int i, const TZemRealPoint& from, const TZemRealPoint& to) {
            index = i;
            oldPosition = from;
            newPosition = to;
        });
    rig.Scope().GetTrails()->SetColor(kMagenta);
    QWidget* widget = rig.Up();
    Press(widget, 21, 60);
    Move(widget, 90, 60);
    // While dragged: the ghost in the trails colour follows the pointer, nothing zooms.
    EXPECT_EQ(DensestLine(Screen(rig.Scope()), Rgb(kMagenta), false), 90);
    Release(widget, 90, 60);
    // OnMouseDown gets the press column, and OnClick follows on release.
    EXPECT_EQ(calls, (std::vector<std::string>{"down21", "click"}));
    EXPECT_EQ(index, 0);
    // The position change reports the start position and the released one.
    EXPECT_EQ(oldPosition, (TZemRealPoint{20.0, 50.0}));
    EXPECT_DOUBLE_EQ(newPosition.m_x, 90.0);
    EXPECT_DOUBLE_EQ(cursor->GetPosition()->GetX(), 90.0);
    EXPECT_FALSE(rig.Scope().IsZoomed());
    // After release the yellow cursor itself is drawn at column 90.
    EXPECT_EQ(DensestLine(Screen(rig.Scope()), Rgb(kYellow), false), 90);
}

// With the end cursor nullptr, neither the magenta selection nor the cyan measurement line
// appears; with both cursors, both do.
TEST(ScopeCursorLink, WithACursorMissingDrawsNeitherSelectionNorLine) {
    for (const bool complete : {true, false}) {
        TScreenScope rig;
        rig.Flat(0, 10.0);
        TZemDisplayCursor* begin = rig.AddCursor(30.0, 0.0, ckVertical);
        TZemDisplayCursor* end = rig.AddCursor(120.0, 0.0, ckVertical);
        TZemDisplayCursorLink* link = rig.AddLink(begin, complete ? end : nullptr);
        link->GetSelection()->SetVisible(true);
        link->GetSelection()->GetBrush()->SetColor(kMagenta);
        link->GetMeasurementLine()->SetColor(kCyan);
        link->GetMeasurementLine()->SetStyle(psSolid);
        rig.Up();
        const QImage screen = Screen(rig.Scope());
        const QRect selection = InkBox(screen, Rgb(kMagenta), QRect(0, 0, 201, 102));
        const QRect line = InkBox(screen, Rgb(kCyan), QRect(0, 0, 201, 102));
        EXPECT_EQ(selection.isEmpty(), !complete);
        EXPECT_EQ(line.isEmpty(), !complete);
        if (complete) {
            // Between the cursors, under the grid, the channels and the cursor lines.
            EXPECT_GE(selection.left(), 30);
            EXPECT_LE(selection.left(), 32);
            EXPECT_GE(selection.right(), 118);
            EXPECT_LE(selection.right(), 120);
            EXPECT_EQ(line.top(), 50); // Y = 0: the middle of the view
        }
    }
}

class ScopeMeasurementLabel : public testing::TestWithParam<std::tuple<double, double>> {};

// Orders 40/160 and 160/40 give the same centre: left = c1 + (c2 − c1 − width) / 2 is 100 − width
// / 2 either way.
TEST_P(ScopeMeasurementLabel, SitsBetweenTheCursorsInBeginEndOrder) {
    const auto [first, second] = GetParam();
    TScreenScope rig;
    rig.Flat(0, 10.0);
    TZemDisplayCursor* begin = rig.AddCursor(first, 0.0, ckVertical);
    TZemDisplayCursor* end = rig.AddCursor(second, 0.0, ckVertical);
    TZemDisplayCursorLink* link = rig.AddLink(begin, end);
    link->GetMeasurementLine()->SetY(50.0); // cross row 25
    rig.Up();
    const QImage screen = Screen(rig.Scope());
    // The label text is the X distance between the cursors, formatted as the X axis formats its
    // labels.
    const std::string text = rig.Scope().GetXAxis()->FormatLabel(std::fabs(second - first));
    const TVokFont& font = *link->GetMeasurementLine()->GetMeasurementLabel()->GetFont();
    const int width = ZemTextWidth(font, text);
    const int height = ZemTextHeight(font, "Xg");
    const int c1 = static_cast<int>(first);
    const int c2 = static_cast<int>(second);
    // e.g. cursors at 40 and 160 with a 20-pixel label give left = 40 + (120 − 20) / 2 = 90.
    const int left = c1 + (c2 - c1 - width) / 2;
    // Inside the focus frame, which the shown window draws along its border.
    const QRect ink = TextInkBox(screen, QRect(1, 1, 199, 24));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), left);
    EXPECT_LE(ink.right(), left + width);
    // The text's top may rise at most one text height above row 25, where the measurement line
    // crosses.
    EXPECT_GE(ink.top(), 25 - height);
}

INSTANTIATE_TEST_SUITE_P(Orders, ScopeMeasurementLabel,
                         testing::Values(std::make_tuple(40.0, 160.0), std::make_tuple(160.0, 40.0),
                                         std::make_tuple(161.0, 40.0)));

// Channel 1 at 70 sits on row 31, so the 7 × 7 square centred on its crossing with the cursor at
// column 100 covers 97..103 and 28..34.
TEST(ScopeChannelLink, MarksTheCrossingAndGoesWithItsChannel) {
    TScreenScope rig(2);
    rig.Flat(0, 10.0);
    rig.Flat(1, 70.0); // row 31
    TZemDisplayCursor* cursor = rig.AddCursor(100.0, 0.0, ckVertical);
    auto* link = static_cast<TZemDisplayChannelLink*>(cursor->GetChannels()->Add());
    link->SetChannelIndex(1);
    link->SetShape(msSquare);
    link->SetUseChannelColor(false);
    link->GetPen()->SetColor(kMagenta);
    link->GetBrush()->SetColor(kMagenta);
    link->GetChannelLabel()->SetVisible(false);
    rig.Up();
    EXPECT_EQ(InkBox(Screen(rig.Scope()), Rgb(kMagenta), QRect(0, 0, 201, 102)),
              QRect(97, 28, 7, 7));
    // Deleting the channel also removes the cursor's link to it.
    rig.Scope().GetChannels()->Delete(1);
    EXPECT_EQ(cursor->GetChannels()->GetCount(), 0);
    // Hands the changed channel set over before the next frame, which must show no marker.
    rig.Scope().CheckNewData();
    EXPECT_TRUE(InkBox(Screen(rig.Scope()), Rgb(kMagenta), QRect(0, 0, 201, 102)).isEmpty());
}

TEST(ScopeMarkers, AreDrawnOnTheirSampleAndNotBeyondTheData) {
    TScreenScope rig;
    rig.Send(0, std::vector<double>(101, 60.0)); // 101 samples: columns 0, 2, 4, ...
    auto* group = static_cast<TZemScopeMarkerGroup*>(rig.Scope().GetMarkerGroups()->Add());
    group->SetShape(msSquare);
    group->SetSize(2);
    group->GetPen()->SetColor(kCyan);
    group->GetBrush()->SetColor(kCyan);
    group->GetLabels()->SetVisible(false);
    // Marker 30 is a valid sample; 101 is one past the last index 100.
    TZemScopeChannelMarkers* markers = rig.Channel(0).GetMarkers();
    auto* inside = static_cast<TZemScopeChannelMarker*>(markers->Add());
    inside->SetPosition(30);
    auto* beyond = static_cast<TZemScopeChannelMarker*>(markers->Add());
    beyond->SetPosition(101);
    QWidget* widget = rig.Up();
    // Column read back from the channel rather than assumed; value 60 puts the sample on row 41.
    const int x = rig.Channel(0).GetPixelX()[30];
    // Size 2 draws a 5 × 5 square from x − 2 to x + 2 around the sample, and no other cyan
    // appears.
    EXPECT_EQ(InkBox(Screen(rig.Scope()), Rgb(kCyan), QRect(0, 0, 201, 102)),
              QRect(x - 2, 41 - 2, 5, 5));
    EXPECT_TRUE(inside->IsDrawn());
    EXPECT_FALSE(beyond->IsDrawn());
    // A drawn marker is hovered through its group before the channel below it.
    Move(widget, x + 2, 41);
    EXPECT_TRUE(rig.Scope().GetScopeDataView()->IsHovered(hkMarkerGroup, 0));
    EXPECT_EQ(rig.Scope().GetScopeDataView()->GetHoverMarker(), 0);
    // Hovering a marker also highlights its group's legend button.
    EXPECT_TRUE(group->IsLegendButtonHighlighted());
}
