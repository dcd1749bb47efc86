/*
 * Builds a chart display that polls for data on a timer. The constructor creates its pin list,
 * cursors, cursor links, marker groups, trails, highlighting and toolbar. It then registers five
 * views in m_views: title, legend, X axis, Y axis and data view. A QTimer ticks every
 * RefreshInterval milliseconds, and each tick redraws only when CheckNewData reports new data. The
 * frequency and time maxima are cached behind valid flags until InvalidateScales clears them. The
 * zoom methods write ranges into both axes and invalidate the axes' cached values.
 */
#include "display/ZemDataChart.h"

#include "display/ZemCanvas.h"
#include "display/ZemLegend.h"
#include "display/ZemScope.h"
#include "display/ZemScopeAxes.h"
#include "display/ZemScopeItems.h"
#include "display/ZemToolBar.h"

#include <QTimer>

#include <cctype>
#include <cmath>

const TVokClassInfo& TZemDataChart::ClassInfo() {
    using T = TZemDataChart;
    static const TVokClassInfo info(
        "TZemDataChart", &TZemDataDisplay::ClassInfo(), nullptr,
        {
            TVokProp::Object("InputPins", &T::GetInputPins),
            TVokProp::Collection("Cursors", &T::GetCursors),
            TVokProp::Collection("CursorLinks", &T::GetCursorLinks),
            TVokProp::Collection("MarkerGroups", &T::GetMarkerGroups),
            TVokProp::Object("XAxis", &T::GetXAxis),
            TVokProp::Object("YAxis", &T::GetYAxis),
            TVokProp::Object("Legend", &T::GetLegend),
            TVokProp::Object("Title", &T::GetTitle),
            TVokProp::Object("DataView", &T::GetScopeDataView),
            TVokProp::Integer("RefreshInterval", &T::GetRefreshInterval, &T::SetRefreshInterval,
                              100),
            TVokProp::Object("Trails", &T::GetTrails),
            TVokProp::Object("Highlighting", &T::GetHighlighting),
            TVokProp::Event("OnOverChannel", &T::GetOnOverChannel, &T::SetOnOverChannel),
            TVokProp::Event("OnLeaveChannel", &T::GetOnLeaveChannel, &T::SetOnLeaveChannel),
            TVokProp::Event("_XAxis", &T::m_expandHook, &T::m_expandHook),
            TVokProp::Event("_YAxis", &T::m_expandHook, &T::m_expandHook),
            TVokProp::Event("_Legend", &T::m_expandHook, &T::m_expandHook),
            TVokProp::Event("_Cursors", &T::m_expandHook, &T::m_expandHook),
            TVokProp::Event("_CursorLinks", &T::m_expandHook, &T::m_expandHook),
        });
    return info;
}

TZemDataChart::TZemDataChart(TVokComponent* owner)
    : TZemDataDisplay(owner), m_inputPins(std::make_unique<TVokPinList>(this, false)),
      m_cursors(std::make_unique<TZemDisplayCursors>(this)),
      m_cursorLinks(std::make_unique<TZemDisplayCursorLinks>(this)),
      m_markerGroups(std::make_unique<TZemScopeMarkerGroups>(this)),
      m_trails(std::make_unique<TZemDisplayTrails>(this)),
      m_highlighting(std::make_unique<TZemDisplayHighlighting>(this)),
      m_refreshTimer(new QTimer()) {
    SetToolBar(std::make_unique<TZemScopeToolBar>(this));
    m_title = new TZemDisplayTitle(this);
    m_views.Add(m_title);
    m_title->SetText("Scope");
    m_legend = new TZemScopeLegendView(this);
    m_views.Add(m_legend);
    m_xAxis = new TZemScopeXAxis(this);
    m_views.Add(m_xAxis);
    m_yAxis = new TZemScopeYAxis(this);
    m_views.Add(m_yAxis);
    m_dataView = new TZemScopeDataView(this);
    m_views.Add(m_dataView);
    m_refreshTimer->setInterval(m_refreshInterval);
    QObject::connect(m_refreshTimer, &QTimer::timeout,
                     [this] { ZemGuard("refreshing a display", [this] { RefreshTick(); }); });
    // UpdateRefreshTimer runs again from Loaded and SetRefreshInterval, so whether the timer runs
    // always follows the current interval and design state.
    UpdateRefreshTimer();
}

TZemDataChart::~TZemDataChart() {
    // Deleting the timer first stops any further ticks while the pins are being unlinked.
    delete m_refreshTimer;
    // No producer may reach a channel that is being freed: unlink every input pin first.
    for (int index = 0; index < m_inputPins->GetCount(); ++index) {
        if (TVokBasicPin* pin = m_inputPins->GetPin(index)) {
            pin->Disconnect();
        }
    }
}

QWidget* TZemDataChart::CreateWidget() {
    return TZemDataDisplay::CreateWidget();
}

TZemDisplayView* TZemDataChart::GetDataView() const {
    return m_dataView;
}

void TZemDataChart::Loaded() {
    TZemDataDisplay::Loaded();
    UpdateRefreshTimer();
}

void TZemDataChart::SetRefreshInterval(int milliseconds) {
    // A negative interval becomes 0, and 0 stops the timer. For example, -50 gives 0, which stops
    // the timer.
    m_refreshInterval = std::max(0, milliseconds);
    UpdateRefreshTimer();
}

void TZemDataChart::UpdateRefreshTimer() {
    if (m_refreshInterval > 0 && !IsDesigning()) {
        // QTimer::start with an interval also sets that interval and restarts the count.
        m_refreshTimer->start(m_refreshInterval);
    } else {
        m_refreshTimer->stop();
    }
}

void TZemDataChart::RefreshTick() {
    // Idle ticks cost only the CheckNewData call.
    if (CheckNewData()) {
        RedrawDisplay();
    }
}

// --- Scale information -------------------------------------------------------------------------

double TZemDataChart::GetFrequencyMax() {
    // Half the sample rate, scaled down by 10^exponent. For example, a rate of 48000 and exponent
    // 3 give 24000 / 1000 = 24. A new sample rate or unit exponent shows up only after
    // InvalidateScales.
    if (!m_frequencyMaxValid) {
        m_frequencyMax = GetSampleRate() / 2.0 / std::pow(10.0, m_xAxis->GetUnitExponent());
        m_frequencyMaxValid = true;
    }
    return m_frequencyMax;
}

double TZemDataChart::GetTimeMax() {
    if (!m_timeMaxValid) {
        // The span runs from the first sample to the last, so there are count − 1 intervals. For
        // example, 1001 samples at rate 1000 with exponent 0 give 1.0. Like the frequency, the
        // value is cached until InvalidateScales.
        const double samples = m_xAxis->GetSampleCount();
        m_timeMax = (samples - 1.0) / GetSampleRate() * std::pow(10.0, m_xAxis->GetUnitExponent());
        m_timeMaxValid = true;
    }
    return m_timeMax;
}

double TZemDataChart::GetDataXMin() {
    return 0.0;
}

double TZemDataChart::GetDataXMax() {
    // Data X is a sample index from 0 to count − 1. For example, 1024 samples give a maximum of
    // 1023.
    return m_xAxis->GetSampleCount() - 1.0;
}

void TZemDataChart::InvalidateScales() {
    m_frequencyMaxValid = false;
    m_timeMaxValid = false;
}

void TZemDataChart::ResetAutoScale() {
    RedrawDisplay();
}

void TZemDataChart::InvalidateAxisValues() {
    m_xAxis->InvalidateValues();
    m_yAxis->InvalidateValues();
}

void TZemDataChart::ReapplyCursorPositions() {
    for (int index = 0; index < m_cursors->GetCount(); ++index) {
        m_cursors->GetCursor(index)->GetPosition()->Reapply();
    }
    RedrawDisplay();
}

// --- Ranges and zoom ----------------------------------------------------------------------------

double TZemDataChart::GetVisibleXMin() {
    return m_xAxis->GetVisibleMin();
}
double TZemDataChart::GetVisibleXMax() {
    return m_xAxis->GetVisibleMax();
}
double TZemDataChart::GetVisibleYMin() {
    return m_yAxis->GetVisibleMin();
}
double TZemDataChart::GetVisibleYMax() {
    return m_yAxis->GetVisibleMax();
}

// The operation argument is not used. Both axes take their new ranges, and the axis values are
// invalidated before the redraw.
void TZemDataChart::SetVisibleRange(TZemZoomOperation /*operation*/, const TZemRealRange& yRange,
                                    const TZemRealRange& xRange) {
    m_yAxis->SetZoomRange(yRange.m_min, yRange.m_max);
    m_xAxis->SetZoomRange(xRange.m_min, xRange.m_max);
    SetZoomedFlag(true);
    InvalidateAxisValues();
    RedrawDisplay();
}

void TZemDataChart::ResetVisibleRange() {
    SetZoomedFlag(false);
    RedrawDisplay();
    InvalidateAxisValues();
}

// No redraw happens here; the caller has to trigger one.
void TZemDataChart::ZoomAxes(double factorY, double factorX) {
    m_yAxis->ZoomByFactor(factorY);
    m_xAxis->ZoomByFactor(factorX);
    InvalidateAxisValues();
}

// --- Formatting ---------------------------------------------------------------------------------

std::string TZemDataChart::FormatValueText(const std::string& format,
                                           const std::string& defaultFormat, double xValue,
                                           double yValue) {
    // An empty format falls back to the default. The callback turns 'X' into the X axis label and
    // 'Y' into the Y axis label. Any other code becomes an empty string.
    const std::string& used = format.empty() ? defaultFormat : format;
    return ZemExpandValueFormat(used, defaultFormat, [&](char code) {
        if (code == 'X') {
            return m_xAxis->FormatLabel(xValue);
        }
        return code == 'Y' ? m_yAxis->FormatLabel(yValue) : std::string();
    });
}
