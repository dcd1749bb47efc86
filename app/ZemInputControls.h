#pragma once

// The window's input controls: push button, option button, slider and edit box. Each keeps
// its published state itself and mirrors it into its Qt widget; what the user does in the
// widget comes back through the same setters, so state and widget never disagree. Events run
// guarded (`ZemFireEvent`) and never while a description is being read. GUI thread only.

#include "app/ZemControls.h"

#include <string>

class QSlider;

/// A push button.
///
/// Published: `Caption` (""), `OnClick`; `TabStop` defaults to true.
class TButton : public TZemWinControl {
  public:
    explicit TButton(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& value);
    const TZemNamedHandler& GetOnClick() const { return m_onClick; }
    void SetOnClick(TZemNamedHandler value) { m_onClick = std::move(value); }

    /// Raises `OnClick` as a press of the button does (only while it is enabled).
    void Click();

  protected:
    QWidget* CreateWidget() override;

  private:
    std::string m_caption;
    TZemNamedHandler m_onClick;
};

/// An option button: of the option buttons with the same parent, at most one is checked.
///
/// Checking one (by the user, or by setting `Checked` outside of reading) clears the others
/// and raises `OnClick`.
///
/// Published: `Caption` (""), `Checked` (false), `OnClick`.
class TRadioButton : public TZemWinControl {
  public:
    explicit TRadioButton(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    const std::string& GetCaption() const { return m_caption; }
    void SetCaption(const std::string& value);
    bool GetChecked() const { return m_checked; }
    void SetChecked(bool value);
    const TZemNamedHandler& GetOnClick() const { return m_onClick; }
    void SetOnClick(TZemNamedHandler value) { m_onClick = std::move(value); }

  protected:
    QWidget* CreateWidget() override;

  private:
    /// Sets the state without events or clearing the siblings, and shows it.
    void StoreChecked(bool value);

    std::string m_caption;
    bool m_checked = false;
    TZemNamedHandler m_onClick;
};

enum TZemTrackBarOrientation : uint8_t { trHorizontal, trVertical };

/// A slider over the whole numbers `Min` … `Max`. A vertical slider has its minimum at the top.
///
/// `Min` above `Max` raises `Max` to it (and `Max` below `Min` lowers `Min`); `Position` stays
/// within them. A change of `Position` (by the user or by the setter outside of reading)
/// raises `OnChange`.
///
/// Published: `Frequency` (1, the tick spacing), `LineSize` (1), `Max` (10), `Min` (0),
/// `Orientation` (trHorizontal), `PageSize` (2), `Position` (0), `OnChange`; `TabStop`
/// defaults to true.
class TTrackBar : public TZemWinControl {
  public:
    explicit TTrackBar(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    int GetFrequency() const { return m_frequency; }
    void SetFrequency(int value);
    int GetLineSize() const { return m_lineSize; }
    void SetLineSize(int value);
    int GetMax() const { return m_max; }
    void SetMax(int value);
    int GetMin() const { return m_min; }
    void SetMin(int value);
    TZemTrackBarOrientation GetOrientation() const { return m_orientation; }
    void SetOrientation(TZemTrackBarOrientation value);
    int GetPageSize() const { return m_pageSize; }
    void SetPageSize(int value);
    int GetPosition() const { return m_position; }
    void SetPosition(int value);
    const TZemNamedHandler& GetOnChange() const { return m_onChange; }
    void SetOnChange(TZemNamedHandler value) { m_onChange = std::move(value); }

  protected:
    QWidget* CreateWidget() override;

  private:
    void ApplyToWidget();
    /// Shows the published state in `slider` (without signals).
    void Configure(QSlider& slider) const;

    int m_frequency = 1;
    int m_lineSize = 1;
    int m_max = 10;
    int m_min = 0;
    TZemTrackBarOrientation m_orientation = trHorizontal;
    int m_pageSize = 2;
    int m_position = 0;
    TZemNamedHandler m_onChange;
};

/// A one-line edit box. A change of `Text` (typed, or by the setter outside of reading) raises
/// `OnChange`.
///
/// Published: `Text` (""), `OnChange`; `TabStop` defaults to true.
class TEdit : public TZemWinControl {
  public:
    explicit TEdit(TVokComponent* owner);

    static const TVokClassInfo& ClassInfo();
    const TVokClassInfo& GetClassInfo() const override { return ClassInfo(); }

    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& value);
    const TZemNamedHandler& GetOnChange() const { return m_onChange; }
    void SetOnChange(TZemNamedHandler value) { m_onChange = std::move(value); }

  protected:
    QWidget* CreateWidget() override;

  private:
    std::string m_text;
    TZemNamedHandler m_onChange;
};

/// Registers the window's control classes for the form reader: `TPanel`, `TGroupBox`,
/// `TSplitter`, `TButton`, `TRadioButton`, `TTrackBar`, `TEdit`. Idempotent.
void RegisterControlClasses();
