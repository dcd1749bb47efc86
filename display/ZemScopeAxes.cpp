/*
 * Implements the scope's X and Y axes and the small settings objects they publish. Each settings
 * object stores a few values and calls its `onChange` callback only when a setter really changes
 * one; the axes pass callbacks that drop cached values and report the change. The Y axis caches a
 * data range, read from the chart over the X axis's visible samples, and a visible range that
 * autoscaling widens with spaces and a history of extremes; an active zoom replaces both. The X
 * axis derives its data ends from the ticks mode, the sample count and the chart's time or
 * frequency ends, and maps them to tick and unit ranges. Both axes pan a zoomed chart when dragged
 * with the left button.
 */
#include "display/ZemScopeAxes.h"

#include "display/ZemDataChart.h"
#include "pins/VokFiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace detail {

// Maps the ticks mode to what X values mean. In `atmAuto` a spectrum channel wins over an
// intensity channel, and with neither the axis counts samples; `atmBufferSamples` and `atmManual`
// also count samples.
TZemXAxisDataKind ZemXAxisDataKind(TZemDisplayAxisTicksMode mode, bool hasSpectrum,
                                   bool hasIntensity) {
    switch (mode) {
    case atmTime:
        return xdkTime;
    case atmFrequency:
        return xdkFrequency;
    case atmIntensity:
        return xdkIntensity;
    case atmAuto:
        if (hasSpectrum) {
            return xdkFrequency;
        }
        return hasIntensity ? xdkIntensity : xdkSamples;
    case atmBufferSamples:
    case atmManual:
        break;
    }
    return xdkSamples;
}

// Picks a multiple of three as the unit exponent. For time, the decades of rate / count × 1000 are
// used: rate 1000 with 1000 samples gives log10(1000) = 3, so exponent 3 ("mSec"). For frequency
// the decades of the rate itself: rate 1e6 gives 6, so exponent 6 ("MHz"). Samples and intensity,
// and time with no samples, give 0.
int ZemXUnitExponent(TZemXAxisDataKind kind, double sampleRate, int sampleCount) {
    double decades = 0.0;
    if (kind == xdkTime && sampleCount > 0) {
        decades = std::log10(sampleRate / sampleCount * 1000.0);
    } else if (kind == xdkFrequency) {
        decades = std::log10(sampleRate);
    } else {
        return 0;
    }
    // A rate of zero makes log10 return −∞ and a negative or NaN rate gives NaN; both end here
    // with exponent 0 rather than an absurd unit.
    if (!(sampleRate > 0.0) || !std::isfinite(decades)) {
        return 0;
    }
    // Doubles span about ±308 decades; beyond that no unit makes a difference.
    return 3 * std::clamp(ZemTrunc(decades / 3.0), -103, 103);
}

// Named units cover the exponents listed; any other exponent falls back to the base unit with the
// negated exponent, so time with exponent 12 reads "Sec (E-12)".
std::string ZemXAxisCaption(TZemXAxisDataKind kind, int exponent) {
    switch (kind) {
    case xdkTime:
        switch (exponent) {
        case 0:
            return "Sec";
        case 3:
            return "mSec";
        case 6:
            return "uSec";
        case 9:
            return "nSec";
        default:
            return "Sec (E" + std::to_string(-exponent) + ")";
        }
    case xdkFrequency:
        switch (exponent) {
        case -9:
            return "nHz";
        case -6:
            return "uHz";
        case -3:
            return "mHz";
        case 0:
            return "Hz";
        case 3:
            return "kHz";
        case 6:
            return "MHz";
        case 9:
            return "GHz";
        default:
            return "Hz (E" + std::to_string(-exponent) + ")";
        }
    case xdkIntensity:
        return "Intensity";
    case xdkSamples:
        break;
    }
    return "Samples";
}

// Chooses how many decimals a label gets. Fixed precision uses `precision` as is (clamped to
// 0…400); otherwise the digits left after the integer digits of the range. Precision 3 with range
// 250: trunc(log10 250) + 1 = 3 integer digits, so 0 decimals. Range 0.05: trunc(−1.3) + 1 = 0, so
// 3 decimals, plus 1 because the span is below 1, giving 4.
int ZemScopeLabelDigits(int precision, bool fixedPrecision, double range) {
    constexpr int kMaxDigits = 400;
    if (fixedPrecision) {
        return std::clamp(precision, 0, kMaxDigits);
    }
    if (precision <= 0 || std::isnan(range)) {
        return 0;
    }
    const double span = std::fabs(range);
    double digits = 0.0;
    // A zero span skips the logarithm (which would be −∞) and ends with 1 decimal from the step
    // below.
    if (span != 0.0) {
        digits = precision - (std::trunc(std::log10(span)) + 1.0);
    }
    if (span < 1.0) {
        digits += 1.0;
    }
    // An infinite span gives −∞ digits, which the clamp turns into 0.
    return static_cast<int>(std::clamp(digits, 0.0, static_cast<double>(kMaxDigits)));
}

// Formats with the computed decimals and trims surrounding blanks. In fixed precision an exponent
// form is tightened as well: the mantissa keeps only `precision` decimals and zeros directly after
// each "E" are removed. With precision 2, "1.23456E05" becomes "1.23E05" and then "1.23E5".
std::string ZemFormatScopeLabel(double value, int precision, bool fixedPrecision, double range) {
    std::string text = ZemFormatFixed(value, ZemScopeLabelDigits(precision, fixedPrecision, range));
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    const size_t exponent = text.find('E');
    if (fixedPrecision && exponent != std::string::npos) {
        const size_t point = text.find('.');
        if (point != std::string::npos && point < exponent) {
            // The cut ends at the "E", so only mantissa digits are removed and the exponent itself
            // survives.
            const size_t keep = std::min(exponent, point + 1 + static_cast<size_t>(precision));
            text.erase(keep, exponent - keep);
        }
        for (size_t at = text.find('E'); at != std::string::npos; at = text.find('E', at + 1)) {
            while (at + 1 < text.size() && text[at + 1] == '0') {
                text.erase(at + 1, 1);
            }
        }
    }
    return text;
}

// Reads one number from a form stream for the named property: integers come straight from the
// reader, floats are parsed from the reader's description of the next value. Anything else, or a
// float that does not parse in full to a finite value, goes to `reader.Error` with the description
// and the property name.
double ZemReadFormNumber(TVokReader& reader, const char* property) {
    const TVokFormValueKind kind = reader.NextValue();
    if (kind == fvInteger) {
        return static_cast<double>(reader.ReadInteger());
    }
    const std::string description = reader.DescribeNext();
    if (kind == fvFloat) {
        // The reader offers floats only through their description ("float 520.0"), which holds
        // the number as written; from_chars reads it without regard to the process locale.
        const size_t blank = description.find(' ');
        const char* begin = description.data() + (blank == std::string::npos ? 0 : blank + 1);
        const char* end = description.data() + description.size();
        double value = 0.0;
        const auto result = std::from_chars(begin, end, value);
        // The value is consumed with `SkipValue` only after a full, finite parse, so a rejected
        // float is still the next value when the error is reported.
        if (result.ec == std::errc() && result.ptr == end && std::isfinite(value)) {
            reader.SkipValue();
            return value;
        }
    }
    reader.Error("found " + description + ", expected a finite number in " + property);
}

// Guards setters fed by forms and code alike: NaN and ±∞ raise `std::invalid_argument` naming the
// property, before any state changes.
void ZemRequireFinite(double value, const char* name) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument(std::string(name) + " " + std::to_string(value) +
                                    " is not a finite number");
    }
}

} // namespace detail

namespace {

// Begins an axis pan only for a left press inside the axis on a zoomed chart, recording the press
// point and the visible range at that moment; later moves shift that saved range, not the current
// one, so rounding never accumulates.
bool StartDrag(detail::TZemAxisDrag& drag, TZemDisplayAxis& axis, const TZemDataChart* chart,
               TZemMouseButton button, bool inside, int x, int y) {
    if (button != mbLeft || !inside || chart == nullptr || !chart->IsZoomed()) {
        return false;
    }
    drag = detail::TZemAxisDrag{true, x, y, axis.GetVisibleMin(), axis.GetVisibleMax()};
    return true;
}

/// How far the dragged window moved, in axis values, for a pointer at (x, y): the visible span
/// times the pixel distance along the axis over the axis extent.
double DragShift(const detail::TZemAxisDrag& drag, TZemDisplayAxis& axis, int x, int y) {
    // An axis with no length maps no pixels to values, so the pan stays where it started.
    const int extent = axis.GetAxisLength();
    if (extent <= 0) {
        return 0.0;
    }
    // Widened to 64 bits before subtracting so that extreme pointer coordinates cannot overflow.
    // Example: span 100, extent 400 px, pointer moved 40 px: shift = 100 × 40 / 400 = 10.
    const int64_t delta =
        axis.RunsVertically() ? int64_t{y} - drag.m_startY : int64_t{x} - drag.m_startX;
    return (drag.m_startMax - drag.m_startMin) * static_cast<double>(delta) / extent;
}

/// After a pan step: repaint and tell `OnZoomChanged` (zoZoom) the new visible ranges, as the
/// display does for its own zoom operations.
void PanApplied(TZemDataChart* chart) {
    chart->InvalidateAxisValues();
    chart->InvalidateLayout();
    if (const TZemZoomChangedEvent& handler = chart->GetOnZoomChanged()) {
        TZemRealRanges ranges;
        ranges.m_min = TZemRealPoint{chart->GetVisibleXMin(), chart->GetVisibleYMin()};
        ranges.m_max = TZemRealPoint{chart->GetVisibleXMax(), chart->GetVisibleYMax()};
        handler(chart, zoZoom, ranges);
    }
}

/// The zoom range rule shared by both scope axes.
bool NormaliseZoomRange(double a, double b, double& minimum, double& maximum) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return false;
    }
    minimum = std::min(a, b);
    maximum = std::max(a, b);
    if (maximum - minimum < 0.0001) {
        maximum = minimum + 0.0001;
    }
    return true;
}

} // namespace

// ---- autoscaling settings ----------------------------------------------------------------------

const TVokClassInfo& TZemScopeAutoScalingSpace::ClassInfo() {
    using T = TZemScopeAutoScalingSpace;
    // Published properties of one autoscaling side: `Space` (default 20) and `Threshold` (default
    // 10), both read as percentages halved by `ComputeRange`.
    static const TVokClassInfo info(
        "TZemScopeAutoScalingSpace", nullptr, nullptr,
        {
            TVokProp::Integer("Space", &T::GetSpace, &T::SetSpace, 20),
            TVokProp::Integer("Threshold", &T::GetThreshold, &T::SetThreshold, 10),
        });
    return info;
}

void TZemScopeAutoScalingSpace::SetSpace(uint32_t value) {
    if (value != m_space) {
        m_space = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

void TZemScopeAutoScalingSpace::SetThreshold(uint32_t value) {
    if (value != m_threshold) {
        m_threshold = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

// Both space objects report through `Changed`, so a change to either side reaches the owner's
// callback; the history buffers start with `m_maxHistory` slots.
TZemScopeAutoScaling::TZemScopeAutoScaling(std::function<void()> onChange)
    : m_onChange(std::move(onChange)),
      m_spaceAbove(std::make_unique<TZemScopeAutoScalingSpace>([this] { Changed(); })),
      m_spaceBelow(std::make_unique<TZemScopeAutoScalingSpace>([this] { Changed(); })),
      m_minima(m_maxHistory), m_maxima(m_maxHistory) {
}

TZemScopeAutoScaling::~TZemScopeAutoScaling() = default;

const TVokClassInfo& TZemScopeAutoScaling::ClassInfo() {
    using T = TZemScopeAutoScaling;
    static const TVokClassInfo info(
        "TZemScopeAutoScaling", nullptr, nullptr,
        {
            TVokProp::Bool("Enabled", &T::GetEnabled, &T::SetEnabled, true),
            TVokProp::Object("SpaceAbove", &T::GetSpaceAbove),
            TVokProp::Object("SpaceBelow", &T::GetSpaceBelow),
            TVokProp::Integer("MaxHistory", &T::GetMaxHistory, &T::SetMaxHistory, 20),
        });
    return info;
}

void TZemScopeAutoScaling::Changed() {
    if (m_onChange) {
        m_onChange();
    }
}

void TZemScopeAutoScaling::SetEnabled(bool value) {
    if (value != m_enabled) {
        m_enabled = value;
        Changed();
    }
}

// Sizes above `kMaxHistoryLimit` are rejected before anything changes. A new size reallocates both
// buffers zero-filled and empties the history, so `ComputeRange` falls back to the current data
// until new extremes are pushed.
void TZemScopeAutoScaling::SetMaxHistory(uint32_t value) {
    if (value > kMaxHistoryLimit) {
        throw std::invalid_argument("AutoScaling MaxHistory " + std::to_string(value) +
                                    " is too large: expected at most " +
                                    std::to_string(kMaxHistoryLimit));
    }
    if (value != m_maxHistory) {
        m_maxHistory = value;
        m_minima.assign(value, 0.0);
        m_maxima.assign(value, 0.0);
        ClearHistory();
        Changed();
    }
}

// Appends to a ring of extremes. With MaxHistory 3, pushes a, b, c, d leave the slots as d, b, c
// with a fill count of 3. The index wraps before writing, so after a write it may equal the size
// until the next push.
void TZemScopeAutoScaling::PushHistory(double minimum, double maximum) {
    // A zero-sized history records nothing, and `ComputeRange` then uses the data range alone.
    if (m_maxHistory == 0) {
        return;
    }
    if (m_writeIndex >= m_maxHistory) {
        m_writeIndex = 0;
    }
    m_minima[m_writeIndex] = minimum;
    m_maxima[m_writeIndex] = maximum;
    ++m_writeIndex;
    m_fillCount = std::min(m_fillCount + 1, m_maxHistory);
}

// Only the counters reset; old values stay in the buffers but lie beyond the fill count, where
// `ComputeRange` never reads.
void TZemScopeAutoScaling::ClearHistory() {
    m_writeIndex = 0;
    m_fillCount = 0;
}

// Builds the autoscaled range: history extremes replace the data range when any are stored, each
// side is widened by half its `Space` percentage, and a side that would move inward by a small
// amount stays where it was last time. Outward moves are always taken.
TZemRealRange TZemScopeAutoScaling::ComputeRange(double dataMin, double dataMax) {
    double lower = dataMin;
    double upper = dataMax;
    if (m_maxHistory > 0 && m_fillCount > 0) {
        lower = *std::min_element(m_minima.begin(), m_minima.begin() + m_fillCount);
        upper = *std::max_element(m_maxima.begin(), m_maxima.begin() + m_fillCount);
    }

    const double spaceBelow = m_spaceBelow->GetSpace();
    const double thresholdBelow = m_spaceBelow->GetThreshold();
    if (spaceBelow != 0.0) {
        // The lower space is measured against the current data maximum. Data 0…100, Space 20:
        // lower = 0 − 100 × 20 / 200 = −10; the upper side likewise gives 110.
        lower -= (dataMax - lower) * spaceBelow / 200.0;
    }
    // The range shrinks only by more than half the threshold percentage of the range.
    if (thresholdBelow != 0.0 && m_hasLastLower && m_lastLower < lower &&
        lower < m_lastLower + (dataMax - lower) * thresholdBelow / 200.0) {
        // Example: last lower −10, new data 2…100 gives lower 2 − 98 × 0.1 = −7.8. The margin is
        // (100 + 7.8) × 10 / 200 ≈ 5.39, so −7.8 lies below −4.61 and the lower end stays at −10.
        lower = m_lastLower;
    }

    const double spaceAbove = m_spaceAbove->GetSpace();
    const double thresholdAbove = m_spaceAbove->GetThreshold();
    if (spaceAbove != 0.0) {
        upper += (upper - dataMin) * spaceAbove / 200.0;
    }
    if (thresholdAbove != 0.0 && m_hasLastUpper && m_lastUpper > upper &&
        upper > m_lastUpper - (upper - dataMin) * thresholdAbove / 200.0) {
        upper = m_lastUpper;
    }

    // Limits beyond doubles are not remembered: the axis falls back to its fixed range then.
    if (std::isfinite(lower)) {
        m_lastLower = lower;
        m_hasLastLower = true;
    }
    if (std::isfinite(upper)) {
        m_lastUpper = upper;
        m_hasLastUpper = true;
    }
    return TZemRealRange{lower, upper};
}

const TVokClassInfo& TZemDisplayAxisCursorSettings::ClassInfo() {
    using T = TZemDisplayAxisCursorSettings;
    static const TVokClassInfo info(
        "TZemDisplayAxisCursorSettings", nullptr, nullptr,
        {TVokProp::Bool("SnapToSample", &T::GetSnapToSample, &T::SetSnapToSample, false)});
    return info;
}

void TZemDisplayAxisCursorSettings::SetSnapToSample(bool value) {
    if (value != m_snapToSample) {
        m_snapToSample = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

// ---- X range settings --------------------------------------------------------------------------

const TVokClassInfo& TZemBasicScopeAxisValue::ClassInfo() {
    using T = TZemBasicScopeAxisValue;
    // Published as `AutoScale` (default true) and `Value` (default 0); the X axis reads these for
    // its range ends and their ticks.
    static const TVokClassInfo info(
        "TZemBasicScopeAxisValue", nullptr, nullptr,
        {
            TVokProp::Bool("AutoScale", &T::GetAutoScale, &T::SetAutoScale, true),
            TVokProp::Float("Value", &T::GetValue, &T::SetValue, 0.0),
        });
    return info;
}

void TZemBasicScopeAxisValue::SetAutoScale(bool value) {
    if (value != m_autoScale) {
        m_autoScale = value;
        Changed();
    }
}

// Non-finite values are rejected before comparison, so NaN never reaches `m_value`, where it would
// compare unequal to every value and notify on each set.
void TZemBasicScopeAxisValue::SetValue(double value) {
    detail::ZemRequireFinite(value, "XAxis range Value");
    if (value != m_value) {
        m_value = value;
        Changed();
    }
}

const TVokClassInfo& TZemMaxScopeTickValue::ClassInfo() {
    using T = TZemBasicScopeAxisValue;
    // Publishes the same `Value` accessors of the base class with a default of 1024 instead of 0;
    // the max tick uses it.
    static const TVokClassInfo info("TZemMaxScopeTickValue", &TZemBasicScopeAxisValue::ClassInfo(),
                                    nullptr,
                                    {TVokProp::Float("Value", &T::GetValue, &T::SetValue, 1024.0)});
    return info;
}

// Builds a plain tick object with the same callback and value, so a change to the range value or
// to its tick notifies the same owner.
TZemScopeAxisValue::TZemScopeAxisValue(std::function<void()> onChange, double value)
    : TZemScopeAxisValue(onChange, value,
                         std::make_unique<TZemBasicScopeAxisValue>(onChange, value)) {
}

TZemScopeAxisValue::TZemScopeAxisValue(std::function<void()> onChange, double value,
                                       std::unique_ptr<TZemBasicScopeAxisValue> tick)
    : TZemBasicScopeAxisValue(std::move(onChange), value), m_tick(std::move(tick)) {
}

TZemScopeAxisValue::~TZemScopeAxisValue() = default;

const TVokClassInfo& TZemScopeAxisValue::ClassInfo() {
    using T = TZemScopeAxisValue;
    static const TVokClassInfo info("TZemScopeAxisValue", &TZemBasicScopeAxisValue::ClassInfo(),
                                    nullptr, {TVokProp::Object("Tick", &T::GetTick)});
    return info;
}

// The maximum end starts at 1024 and gets a max tick, whose `Value` defaults to 1024 too.
TZemMaxScopeAxisValue::TZemMaxScopeAxisValue(std::function<void()> onChange)
    : TZemScopeAxisValue(onChange, 1024.0, std::make_unique<TZemMaxScopeTickValue>(onChange)) {
}

const TVokClassInfo& TZemMaxScopeAxisValue::ClassInfo() {
    using T = TZemMaxScopeAxisValue;
    using B = TZemBasicScopeAxisValue;
    // Republishes `Value` with the 1024 default and adds `Mode`: with `mamOffset` the maximum is
    // `Value` added to the minimum rather than an absolute value.
    static const TVokClassInfo info(
        "TZemMaxScopeAxisValue", &TZemScopeAxisValue::ClassInfo(), nullptr,
        {
            TVokProp::Float("Value", &B::GetValue, &B::SetValue, 1024.0),
            TVokProp::Enum("Mode", {"mamValue", "mamOffset"}, &T::GetMode, &T::SetMode, mamValue),
        });
    return info;
}

void TZemMaxScopeAxisValue::SetMode(TZemMaxAxisMode value) {
    // Values beyond `mamOffset` are rejected before anything changes.
    if (value > mamOffset) {
        throw std::invalid_argument("XAxis Max Mode " + std::to_string(static_cast<int>(value)) +
                                    " is out of range: expected mamValue or mamOffset");
    }
    if (value != m_mode) {
        m_mode = value;
        Changed();
    }
}

const TVokClassInfo& TZemScopeMaxSample::ClassInfo() {
    using T = TZemScopeMaxSample;
    // `Autosize` (default true) lets the X axis take the sample count reported by channels; when
    // off, `Value` (default 1024) is the count.
    static const TVokClassInfo info(
        "TZemScopeMaxSample", nullptr, nullptr,
        {
            TVokProp::Bool("Autosize", &T::GetAutosize, &T::SetAutosize, true),
            TVokProp::Integer("Value", &T::GetValue, &T::SetValue, 1024),
        });
    return info;
}

void TZemScopeMaxSample::SetAutosize(bool value) {
    if (value != m_autosize) {
        m_autosize = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

void TZemScopeMaxSample::SetValue(uint32_t value) {
    if (value != m_value) {
        m_value = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

const TVokClassInfo& TZemScopeXAxisUnitScale::ClassInfo() {
    using T = TZemScopeXAxisUnitScale;
    static const TVokClassInfo info(
        "TZemScopeXAxisUnitScale", nullptr, nullptr,
        {
            TVokProp::Bool("AutoScale", &T::GetAutoScale, &T::SetAutoScale, true),
            TVokProp::Integer("Exponent", &T::GetExponent, &T::SetExponent, 0),
        });
    return info;
}

void TZemScopeXAxisUnitScale::SetAutoScale(bool value) {
    if (value != m_autoScale) {
        m_autoScale = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

// Clamping happens before the comparison, so setting 500 and then 400 both store 300 and notify
// once.
void TZemScopeXAxisUnitScale::SetExponent(int32_t value) {
    // 10^E must stay a finite, non-zero double.
    value = std::clamp(value, -300, 300);
    if (value != m_exponent) {
        m_exponent = value;
        if (m_onChange) {
            m_onChange();
        }
    }
}

// ---- TZemScopeYAxis ----------------------------------------------------------------------------

TZemScopeYAxis::TZemScopeYAxis(TZemDataChart* chart)
    : TZemDisplayYAxis(chart), m_autoScaling(std::make_unique<TZemScopeAutoScaling>([this] {
          // Autoscaling changes move the visible range, so cached values go first, then the
          // settings-changed path that also drops the tick step.
          InvalidateValues();
          SettingsChanged();
      })),
      m_cursorSettings(std::make_unique<TZemDisplayAxisCursorSettings>([this] {
          // Cursor settings only matter to a data chart; on any other display the change does
          // nothing.
          if (auto* chart = dynamic_cast<TZemDataChart*>(m_display)) {
              chart->ReapplyCursorPositions();
          }
      })) {
    GetAxisLabel()->SetText("Y Axis");
}

TZemScopeYAxis::~TZemScopeYAxis() = default;

const TVokClassInfo& TZemScopeYAxis::ClassInfo() {
    using T = TZemScopeYAxis;
    // Published with defaults Precision 3, FixedPrecision false and Logarithmic false; AutoScaling
    // and CursorSettings are nested objects.
    static const TVokClassInfo info(
        "TZemScopeYAxis", &TZemDisplayYAxis::ClassInfo(), nullptr,
        {
            TVokProp::Integer("Precision", &T::GetPrecision, &T::SetPrecision, 3),
            TVokProp::Bool("FixedPrecision", &T::GetFixedPrecision, &T::SetFixedPrecision, false),
            TVokProp::Object("AutoScaling", &T::GetAutoScaling),
            TVokProp::Object("CursorSettings", &T::GetCursorSettings),
            TVokProp::Bool("Logarithmic", &T::GetLogarithmic, &T::SetLogarithmic, false),
        });
    return info;
}

// Assumes the display is a data chart, as the constructor receives one; callers still test for
// null.
TZemDataChart* TZemScopeYAxis::Chart() const {
    return static_cast<TZemDataChart*>(m_display);
}

// Non-finite limits are rejected first; a real change drops the cached ranges, since the fixed
// range is the fallback for both.
void TZemScopeYAxis::SetMin(double value) {
    detail::ZemRequireFinite(value, "YAxis Min");
    if (value != m_min) {
        m_min = value;
        InvalidateValues();
        SettingsChanged();
    }
}

void TZemScopeYAxis::SetMax(double value) {
    detail::ZemRequireFinite(value, "YAxis Max");
    if (value != m_max) {
        m_max = value;
        InvalidateValues();
        SettingsChanged();
    }
}

// Precision is kept within 0…18 decimals.
void TZemScopeYAxis::SetPrecision(int32_t value) {
    value = std::clamp(value, 0, 18);
    if (value != m_precision) {
        m_precision = value;
        SettingsChanged();
    }
}

void TZemScopeYAxis::SetFixedPrecision(bool value) {
    if (value != m_fixedPrecision) {
        m_fixedPrecision = value;
        SettingsChanged();
    }
}

void TZemScopeYAxis::SetLogarithmic(bool value) {
    if (value != m_logarithmic) {
        m_logarithmic = value;
        InvalidateValues();
        SettingsChanged();
    }
}

void TZemScopeYAxis::SettingsChanged() {
    InvalidateStep();
    TZemDisplayYAxis::SettingsChanged();
}

// Besides the base caches, marks this axis's own data and visible ranges stale so the next
// `Compute…` call rebuilds them.
void TZemScopeYAxis::InvalidateValues() {
    TZemDisplayYAxis::InvalidateValues();
    m_dataRangeValid = false;
    m_visibleRangeValid = false;
}

// Builds the data range at most once per invalidation. It starts as the fixed Min…Max and is
// replaced by the chart's Y extremes over the X axis's visible samples when autoscaling is on and
// the chart reports a finite range. Without an X axis the whole index range up to INT32_MAX is
// asked for.
void TZemScopeYAxis::UpdateDataRange() {
    if (m_dataRangeValid) {
        return;
    }
    // Set before the chart is queried, so a re-entrant call during the query returns the fixed
    // range instead of recursing.
    m_dataRangeValid = true;
    m_dataRange = TZemRealRange{m_min, m_max};
    m_hasChannelData = false;
    TZemDataChart* chart = Chart();
    if (!m_autoScaling->GetEnabled() || chart == nullptr) {
        return;
    }
    int64_t first = 0;
    int64_t last = std::numeric_limits<int32_t>::max();
    if (TZemScopeXAxis* xAxis = chart->GetXAxis()) {
        first = xAxis->GetFirstVisibleSample();
        last = xAxis->GetLastVisibleSample();
    }
    double low = 0.0;
    double high = 0.0;
    if (chart->GetVisibleYRange(first, last, low, high) && std::isfinite(low) &&
        std::isfinite(high)) {
        // Flat data would give a zero span; all samples at 3 give 2.5…3.5 instead.
        if (low == high) {
            low -= 0.5;
            high += 0.5;
        }
        m_dataRange = TZemRealRange{std::min(low, high), std::max(low, high)};
        m_hasChannelData = true;
    }
}

// A zoom shows exactly its range; otherwise the data range, passed through autoscaling only when
// channel data decided it, so the fixed range is never autoscaled.
void TZemScopeYAxis::UpdateVisibleRange() {
    if (m_visibleRangeValid) {
        return;
    }
    m_visibleRangeValid = true;
    const TZemDataChart* chart = Chart();
    if (chart != nullptr && chart->IsZoomed()) {
        m_visibleRange = TZemRealRange{m_zoomMin, m_zoomMax};
        return;
    }
    UpdateDataRange();
    TZemRealRange range = m_dataRange;
    if (m_autoScaling->GetEnabled() && m_hasChannelData) {
        range = m_autoScaling->ComputeRange(m_dataRange.m_min, m_dataRange.m_max);
    }
    // Extremes near the end of doubles give a span (or spaces) beyond doubles: show the fixed
    // range instead of a picture that cannot be mapped.
    if (!std::isfinite(range.m_max - range.m_min)) {
        range = TZemRealRange{m_min, m_max};
    }
    m_visibleRange = range;
}

double TZemScopeYAxis::ComputeDataMin() {
    UpdateDataRange();
    return m_dataRange.m_min;
}

double TZemScopeYAxis::ComputeDataMax() {
    UpdateDataRange();
    return m_dataRange.m_max;
}

double TZemScopeYAxis::ComputeVisibleMin() {
    UpdateVisibleRange();
    return m_visibleRange.m_min;
}

double TZemScopeYAxis::ComputeVisibleMax() {
    UpdateVisibleRange();
    return m_visibleRange.m_max;
}

namespace {

/// Zooms a scope axis by `factor` about the centre of its tick-visible range (factor < 1 zooms
/// in); a factor that is not finite changes nothing.
template <class TAxis> void ZoomScopeAxisByFactor(TAxis& axis, double factor) {
    if (!std::isfinite(factor)) {
        return;
    }
    const double low = axis.GetTickVisibleMin();
    const double high = axis.GetTickVisibleMax();
    const double range = high - low;
    const double delta = (range * factor - range) / 2.0;
    axis.SetZoomRange(low - delta, high + delta);
}

/// Zooms a scope axis to [first, second], saving the display's zoom state first when asked.
template <class TAxis>
void ZoomScopeAxisTo(TAxis& axis, TZemDataDisplay* display, bool saveHistory, double first,
                     double second) {
    // The zoom state is saved before the range changes, so the saved state is the one before this
    // zoom.
    if (saveHistory && display != nullptr) {
        display->SaveZoomState(false);
    }
    axis.SetZoomRange(first, second);
    if (display != nullptr) {
        display->RedrawDisplay();
    }
}

} // namespace

// Label decimals follow the span currently visible, so zooming in shows more digits.
std::string TZemScopeYAxis::FormatValue(double value) {
    return detail::ZemFormatScopeLabel(value, m_precision, m_fixedPrecision,
                                       GetVisibleMax() - GetVisibleMin());
}

// A rejected range (non-finite end) leaves the zoom and the caches untouched.
void TZemScopeYAxis::SetZoomRange(double a, double b) {
    if (NormaliseZoomRange(a, b, m_zoomMin, m_zoomMax)) {
        InvalidateValues();
    }
}

void TZemScopeYAxis::ZoomByFactor(double factor) {
    ZoomScopeAxisByFactor(*this, factor);
}

void TZemScopeYAxis::GetZoomRange(double& minimum, double& maximum) {
    minimum = m_zoomMin;
    maximum = m_zoomMax;
}

void TZemScopeYAxis::ZoomAxisTo(bool saveHistory, double first, double second) {
    ZoomScopeAxisTo(*this, m_display, saveHistory, first, second);
}

// Called once per refresh step: pushes the current data extremes into the autoscale history,
// unless history is off, there is no chart or nothing visible has data. Only visible values are
// dropped; the data range stays cached, as the new entry came from it.
void TZemScopeYAxis::HistoryStep() {
    TZemDataChart* chart = Chart();
    if (m_autoScaling->GetMaxHistory() == 0 || chart == nullptr || !chart->HasVisibleData()) {
        return;
    }
    m_autoScaling->PushHistory(GetDataMin(), GetDataMax());
    m_visibleRangeValid = false;
    InvalidateValue(kVisibleMin);
    InvalidateValue(kVisibleMax);
    InvalidateValue(kTickVisibleMin);
    InvalidateValue(kTickVisibleMax);
}

void TZemScopeYAxis::ClearHistory() {
    m_autoScaling->ClearHistory();
    m_visibleRangeValid = false;
    InvalidateValue(kVisibleMin);
    InvalidateValue(kVisibleMax);
    InvalidateValue(kTickVisibleMin);
    InvalidateValue(kTickVisibleMax);
}

void TZemScopeYAxis::DefineProperties(TVokFiler& filer) {
    TZemDisplayYAxis::DefineProperties(filer);
    filer.DefineProperty(
        "MinMax",
        [this](TVokReader& reader) {
            // Both numbers are read before either is stored, so a malformed list leaves Min and
            // Max unchanged. The order is not checked here.
            reader.ReadListBegin();
            const double minimum = detail::ZemReadFormNumber(reader, "YAxis.MinMax");
            const double maximum = detail::ZemReadFormNumber(reader, "YAxis.MinMax");
            reader.ReadListEnd();
            m_min = minimum;
            m_max = maximum;
            InvalidateValues();
            SettingsChanged();
        },
        [this](TVokWriter& writer) {
            writer.WriteListBegin();
            writer.WriteFloat(m_min);
            writer.WriteFloat(m_max);
            writer.WriteListEnd();
        },
        true);
    // A read-only form property: its value goes to AutoScaling.Enabled and its writer writes
    // nothing, so saved forms keep the setting only through the AutoScaling object.
    filer.DefineProperty(
        "AutoScale", [this](TVokReader& reader) { m_autoScaling->SetEnabled(reader.ReadBool()); },
        [](TVokWriter&) {}, false);
}

void TZemScopeYAxis::MouseDown(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                               int y) {
    TZemDisplayYAxis::MouseDown(button, shift, inside, x, y);
    // A press the axis tool bar handled never starts a pan.
    if (!ToolBarTookPress()) {
        StartDrag(m_drag, *this, Chart(), button, inside, x, y);
    }
}

void TZemScopeYAxis::MouseMove(TZemShiftState shift, int x, int y) {
    TZemDisplayYAxis::MouseMove(shift, x, y);
    TZemDataChart* chart = Chart();
    if (!m_drag.m_active || chart == nullptr) {
        return;
    }
    // Pixels grow downwards (or leftwards for a vertical display) as values grow upwards.
    const double shiftValue = DragShift(m_drag, *this, x, y) * (GetReversed() ? -1.0 : 1.0);
    SetZoomRange(m_drag.m_startMin + shiftValue, m_drag.m_startMax + shiftValue);
    PanApplied(chart);
}

void TZemScopeYAxis::MouseUp(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                             int y) {
    TZemDisplayYAxis::MouseUp(button, shift, inside, x, y);
    // Any button release ends the pan, wherever the pointer is.
    m_drag.m_active = false;
}

// ---- TZemScopeXAxis ----------------------------------------------------------------------------

TZemScopeXAxis::TZemScopeXAxis(TZemDataChart* chart)
    : TZemDisplayXAxis(chart),
      m_cursorSettings(std::make_unique<TZemDisplayAxisCursorSettings>([this] {
          if (auto* chart = dynamic_cast<TZemDataChart*>(m_display)) {
              chart->ReapplyCursorPositions();
          }
      })),
      m_minValue(std::make_unique<TZemScopeAxisValue>([this] { ValuesChanged(); }, 0.0)),
      m_maxValue(std::make_unique<TZemMaxScopeAxisValue>([this] { ValuesChanged(); })),
      m_maxSample(std::make_unique<TZemScopeMaxSample>([this] { ValuesChanged(); })),
      m_unitScale(std::make_unique<TZemScopeXAxisUnitScale>([this] { ValuesChanged(); })) {
}

TZemScopeXAxis::~TZemScopeXAxis() = default;

const TVokClassInfo& TZemScopeXAxis::ClassInfo() {
    using T = TZemScopeXAxis;
    static const TVokClassInfo info(
        "TZemScopeXAxis", &TZemDisplayXAxis::ClassInfo(), nullptr,
        {
            TVokProp::Integer("Precision", &T::GetPrecision, &T::SetPrecision, 3),
            TVokProp::Bool("FixedPrecision", &T::GetFixedPrecision, &T::SetFixedPrecision, false),
            TVokProp::Enum("TicksMode",
                           {"atmAuto", "atmBufferSamples", "atmFrequency", "atmIntensity",
                            "atmTime", "atmManual"},
                           &T::GetTicksMode, &T::SetTicksMode, atmAuto),
            TVokProp::Object("CursorSettings", &T::GetCursorSettings),
            TVokProp::Object("Min", &T::GetMin),
            TVokProp::Object("Max", &T::GetMax),
            TVokProp::Object("MaxSample", &T::GetMaxSample),
            TVokProp::Object("UnitScale", &T::GetUnitScale),
        });
    return info;
}

TZemDataChart* TZemScopeXAxis::Chart() const {
    return static_cast<TZemDataChart*>(m_display);
}

bool TZemScopeXAxis::IsZoomed() const {
    // Zoom belongs to the display; an axis without one is never zoomed.
    return m_display != nullptr && m_display->IsZoomed();
}

// Drops cached values and the tick step, then the chart's time and frequency caches, before
// reporting, so that anything redrawn from the report reads fresh ends.
void TZemScopeXAxis::ValuesChanged() {
    InvalidateValues();
    InvalidateStep();
    if (TZemDataChart* chart = Chart()) {
        // The chart's time and frequency ends depend on the sample count and the unit.
        chart->InvalidateScales();
    }
    SettingsChanged();
}

void TZemScopeXAxis::SetPrecision(int32_t value) {
    value = std::clamp(value, 0, 18);
    if (value != m_precision) {
        m_precision = value;
        SettingsChanged();
    }
}

void TZemScopeXAxis::SetFixedPrecision(bool value) {
    if (value != m_fixedPrecision) {
        m_fixedPrecision = value;
        SettingsChanged();
    }
}

void TZemScopeXAxis::SetTicksMode(TZemDisplayAxisTicksMode value) {
    // Values beyond `atmManual` are rejected before anything changes.
    if (value > atmManual) {
        throw std::invalid_argument("XAxis TicksMode " + std::to_string(static_cast<int>(value)) +
                                    " is out of range: expected atmAuto … atmManual");
    }
    if (value != m_ticksMode) {
        m_ticksMode = value;
        ValuesChanged();
    }
}

detail::TZemXAxisDataKind TZemScopeXAxis::GetDataKind() {
    TZemDataChart* chart = Chart();
    // The chart is asked about spectrum and intensity channels only in `atmAuto`, and about
    // intensity only when there is no spectrum, matching the priority of `ZemXAxisDataKind`.
    const bool automatic = m_ticksMode == atmAuto && chart != nullptr;
    const bool spectrum = automatic && chart->HasSpectrumChannel();
    const bool intensity = automatic && !spectrum && chart->HasIntensityChannel();
    return detail::ZemXAxisDataKind(m_ticksMode, spectrum, intensity);
}

int TZemScopeXAxis::GetUnitExponent() {
    // With unit autoscaling off, the published exponent is used as is; with it on but no chart,
    // the rate 0 gives exponent 0.
    if (!m_unitScale->GetAutoScale()) {
        return m_unitScale->GetExponent();
    }
    TZemDataChart* chart = Chart();
    const double sampleRate = chart != nullptr ? chart->GetSampleRate() : 0.0;
    return detail::ZemXUnitExponent(GetDataKind(), sampleRate, GetSampleCount());
}

std::string TZemScopeXAxis::GetCaption() {
    const std::string& text = GetAxisLabel()->GetText();
    if (!text.empty()) {
        return text;
    }
    // Manual ticks, and automatic ticks at design time, have no data kind to name, so the generic
    // caption is shown.
    if (m_ticksMode == atmManual || (m_ticksMode == atmAuto && IsDesigning())) {
        return "X Axis";
    }
    return detail::ZemXAxisCaption(GetDataKind(), GetUnitExponent());
}

// Channel reports of zero or less count as 1024. The report is stored even when MaxSample is
// fixed, but caches are dropped only if the effective count changes: with Autosize off and Value
// 512, a report of 2000 changes nothing visible.
void TZemScopeXAxis::SetSampleCount(int count) {
    const int reported = count > 0 ? count : 1024;
    if (reported == m_sampleCount) {
        return;
    }
    const int before = GetSampleCount();
    m_sampleCount = reported;
    if (GetSampleCount() != before) {
        InvalidateValues();
        if (TZemDataChart* chart = Chart()) {
            chart->InvalidateTimeScale();
        }
        SettingsChanged();
    }
}

int TZemScopeXAxis::GetSampleCount() const {
    if (m_maxSample->GetAutosize()) {
        return m_sampleCount;
    }
    // The fixed count is capped at INT32_MAX so it fits the int result.
    return static_cast<int>(
        std::min<uint32_t>(m_maxSample->GetValue(), std::numeric_limits<int32_t>::max()));
}

// Time and frequency axes start at 0. Otherwise the chart's smallest sample X is used once there
// is more than one sample, and the published Min value before that.
double TZemScopeXAxis::AutoDataMin() {
    const detail::TZemXAxisDataKind kind = GetDataKind();
    if (kind == detail::xdkTime || kind == detail::xdkFrequency) {
        return 0.0;
    }
    TZemDataChart* chart = Chart();
    if (GetSampleCount() > 1 && chart != nullptr) {
        return chart->GetDataXMin();
    }
    return m_minValue->GetValue();
}

double TZemScopeXAxis::AutoDataMax() {
    TZemDataChart* chart = Chart();
    const detail::TZemXAxisDataKind kind = GetDataKind();
    if (chart != nullptr && kind == detail::xdkTime) {
        return chart->GetTimeMax();
    }
    if (chart != nullptr && kind == detail::xdkFrequency) {
        return chart->GetFrequencyMax();
    }
    const int count = GetSampleCount();
    if (count > 1 && chart != nullptr) {
        return chart->GetDataXMax();
    }
    // Without usable data the published Max is used, unless it is not above Min; then one unit per
    // sample is assumed: Min 0, Max 0, count 1024 gives 1023.
    if (m_maxValue->GetValue() <= m_minValue->GetValue()) {
        return m_minValue->GetValue() + count - 1.0;
    }
    return m_maxValue->GetValue();
}

double TZemScopeXAxis::ComputeDataMin() {
    return m_minValue->GetAutoScale() ? AutoDataMin() : m_minValue->GetValue();
}

double TZemScopeXAxis::ComputeDataMax() {
    if (m_maxValue->GetAutoScale()) {
        return AutoDataMax();
    }
    // Offset mode counts from the data minimum: Min 100 and Max Value 50 give 150.
    if (m_maxValue->GetMode() == mamOffset) {
        return GetDataMin() + m_maxValue->GetValue();
    }
    return m_maxValue->GetValue();
}

double TZemScopeXAxis::ComputeVisibleMin() {
    const double dataMin = GetDataMin();
    if (!IsZoomed()) {
        return dataMin;
    }
    const double dataMax = GetDataMax();
    // The zoom is clamped into the data range whichever way round the data ends lie.
    return std::clamp(m_zoomMin, std::min(dataMin, dataMax), std::max(dataMin, dataMax));
}

double TZemScopeXAxis::ComputeVisibleMax() {
    const double dataMax = GetDataMax();
    if (!IsZoomed()) {
        return dataMax;
    }
    const double dataMin = GetDataMin();
    return std::clamp(m_zoomMax, std::min(dataMin, dataMax), std::max(dataMin, dataMax));
}

// Manual ticks, or a tick with AutoScale off, use the tick's own value; otherwise ticks follow the
// data range.
double TZemScopeXAxis::ComputeTickMin() {
    const TZemBasicScopeAxisValue* tick = m_minValue->GetTick();
    if (m_ticksMode == atmManual || !tick->GetAutoScale()) {
        return tick->GetValue();
    }
    return GetDataMin();
}

double TZemScopeXAxis::ComputeTickMax() {
    const TZemBasicScopeAxisValue* tick = m_maxValue->GetTick();
    if (m_ticksMode == atmManual || !tick->GetAutoScale()) {
        return tick->GetValue();
    }
    if (m_maxValue->GetAutoScale()) {
        return GetDataMax();
    }
    // In offset mode the tick maximum is counted from the tick minimum, mirroring
    // `ComputeDataMax`.
    if (m_maxValue->GetMode() == mamOffset) {
        return GetTickMin() + m_maxValue->GetValue();
    }
    return m_maxValue->GetValue();
}

// Like the tick ends, but automatic values come from `AutoDataMin`/`AutoDataMax`, ignoring the
// published Min and Max values.
double TZemScopeXAxis::ComputeUnitMin() {
    const TZemBasicScopeAxisValue* tick = m_minValue->GetTick();
    if (m_ticksMode == atmManual || !tick->GetAutoScale()) {
        return tick->GetValue();
    }
    return AutoDataMin();
}

double TZemScopeXAxis::ComputeUnitMax() {
    const TZemBasicScopeAxisValue* tick = m_maxValue->GetTick();
    if (m_ticksMode == atmManual || !tick->GetAutoScale()) {
        return tick->GetValue();
    }
    return AutoDataMax();
}

// Maps a visible value into tick units by the ratio of the tick span to the data span. Ticks 0…1
// over data 0…1000 turn a visible 250…500 into 0.25…0.5.
double TZemScopeXAxis::TickVisible(bool maximum) {
    // The tick ends first: a moved tick minimum moves the zoom range, so the visible value read
    // afterwards is the moved one.
    const double tickSpan = GetTickMax() - GetTickMin();
    const double dataMin = GetDataMin();
    const double dataMax = GetDataMax();
    // Equal data ends would divide by zero; the visible ends are then widened by 1 each side
    // without scaling.
    if (dataMin == dataMax) {
        return maximum ? GetVisibleMax() + 1.0 : GetVisibleMin() - 1.0;
    }
    const double visible = maximum ? GetVisibleMax() : GetVisibleMin();
    return tickSpan * visible / (dataMax - dataMin);
}

double TZemScopeXAxis::ComputeTickVisibleMin() {
    return TickVisible(false);
}

double TZemScopeXAxis::ComputeTickVisibleMax() {
    return TickVisible(true);
}

// Keeps a zoomed window over the same ticks when the tick minimum moves; unzoomed, the visible
// range follows the data range anyway.
void TZemScopeXAxis::TickMinMoved(double delta) {
    if (!IsZoomed()) {
        return;
    }
    m_zoomMin += delta;
    m_zoomMax += delta;
    InvalidateValue(kVisibleMin);
    InvalidateValue(kVisibleMax);
    InvalidateValue(kTickVisibleMin);
    InvalidateValue(kTickVisibleMax);
}

// Decimals follow the tick-visible span, since labels are printed in tick units.
std::string TZemScopeXAxis::FormatValue(double value) {
    return detail::ZemFormatScopeLabel(value, m_precision, m_fixedPrecision,
                                       GetTickVisibleMax() - GetTickVisibleMin());
}

// Turns a range end into a sample index between 0 and the count. Zoomed: count × zoom value / data
// span, e.g. 1000 samples over data 0…2000 with zoom 500 gives 250. Unzoomed with AutoScale the
// given default is used; otherwise the published value, clamped into the visible range, is scaled
// by count / visible span.
int TZemScopeXAxis::VisibleSample(double zoomValue, bool autoScale, double value, int autoResult) {
    const int count = GetSampleCount();
    double sample = 0.0;
    if (IsZoomed()) {
        sample = count * zoomValue / (GetDataMax() - GetDataMin());
    } else if (autoScale) {
        return autoResult;
    } else {
        const double low = GetVisibleMin();
        const double high = GetVisibleMax();
        const double clamped = std::clamp(value, std::min(low, high), std::max(low, high));
        sample = count * clamped / (high - low);
    }
    // A zero span gives ±∞ or NaN, which the rounding and the clamp turn into a sample index.
    return std::clamp(ZemRound(sample), 0, count);
}

int TZemScopeXAxis::GetFirstVisibleSample() {
    return VisibleSample(m_zoomMin, m_minValue->GetAutoScale(), m_minValue->GetValue(), 0);
}

int TZemScopeXAxis::GetLastVisibleSample() {
    return VisibleSample(m_zoomMax, m_maxValue->GetAutoScale(), m_maxValue->GetValue(),
                         GetSampleCount());
}

void TZemScopeXAxis::SetZoomRange(double a, double b) {
    if (NormaliseZoomRange(a, b, m_zoomMin, m_zoomMax)) {
        InvalidateValues();
    }
}

void TZemScopeXAxis::ZoomByFactor(double factor) {
    ZoomScopeAxisByFactor(*this, factor);
}

void TZemScopeXAxis::GetZoomRange(double& minimum, double& maximum) {
    minimum = m_zoomMin;
    maximum = m_zoomMax;
}

void TZemScopeXAxis::ZoomAxisTo(bool saveHistory, double first, double second) {
    ZoomScopeAxisTo(*this, m_display, saveHistory, first, second);
}

void TZemScopeXAxis::DefineProperties(TVokFiler& filer) {
    TZemDisplayXAxis::DefineProperties(filer);
    const auto noWriter = [](TVokWriter&) {};
    // Read-only form property: its two numbers set the tick ends of Min and Max, and nothing is
    // written back.
    filer.DefineProperty(
        "MinMax",
        [this](TVokReader& reader) {
            reader.ReadListBegin();
            const double minimum = detail::ZemReadFormNumber(reader, "XAxis.MinMax");
            const double maximum = detail::ZemReadFormNumber(reader, "XAxis.MinMax");
            reader.ReadListEnd();
            m_minValue->GetTick()->SetValue(minimum);
            m_maxValue->GetTick()->SetValue(maximum);
        },
        noWriter, false);
    // Read-only form property setting the Min and Max range values; both numbers are read before
    // either is stored.
    filer.DefineProperty(
        "MinMaxScale",
        [this](TVokReader& reader) {
            reader.ReadListBegin();
            const double minimum = detail::ZemReadFormNumber(reader, "XAxis.MinMaxScale");
            const double maximum = detail::ZemReadFormNumber(reader, "XAxis.MinMaxScale");
            reader.ReadListEnd();
            m_minValue->SetValue(minimum);
            m_maxValue->SetValue(maximum);
        },
        noWriter, false);
    // Read-only form property: one flag sets AutoScale on both range ends.
    filer.DefineProperty(
        "AutoScale",
        [this](TVokReader& reader) {
            const bool value = reader.ReadBool();
            m_minValue->SetAutoScale(value);
            m_maxValue->SetAutoScale(value);
        },
        noWriter, false);
}

void TZemScopeXAxis::MouseDown(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                               int y) {
    TZemDisplayXAxis::MouseDown(button, shift, inside, x, y);
    if (!ToolBarTookPress()) {
        StartDrag(m_drag, *this, Chart(), button, inside, x, y);
    }
}

void TZemScopeXAxis::MouseMove(TZemShiftState shift, int x, int y) {
    TZemDisplayXAxis::MouseMove(shift, x, y);
    TZemDataChart* chart = Chart();
    if (!m_drag.m_active || chart == nullptr) {
        return;
    }
    // Values grow with the pixels, so the window moves against the pointer.
    const double shiftValue = DragShift(m_drag, *this, x, y) * (GetReversed() ? 1.0 : -1.0);
    double low = m_drag.m_startMin + shiftValue;
    double high = m_drag.m_startMax + shiftValue;
    const double dataMin = std::min(GetDataMin(), GetDataMax());
    const double dataMax = std::max(GetDataMin(), GetDataMax());
    // The window is pushed back inside the data range and keeps its width where possible: data
    // 0…100 with a window moved to 90…110 becomes 80…100. A window wider than the data is cut at
    // the data minimum.
    if (low < dataMin) {
        high += dataMin - low;
        low = dataMin;
    }
    if (high > dataMax) {
        low = std::max(dataMin, low - (high - dataMax));
        high = dataMax;
    }
    SetZoomRange(low, high);
    PanApplied(chart);
}

void TZemScopeXAxis::MouseUp(TZemMouseButton button, TZemShiftState shift, bool inside, int x,
                             int y) {
    TZemDisplayXAxis::MouseUp(button, shift, inside, x, y);
    m_drag.m_active = false;
}
