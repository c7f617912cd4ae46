#pragma once
// Stand-in for the window toolkit's controls. Nothing is drawn on this system:
// a control is the set of values a window would show, kept for whoever reads
// them (the update window's progress bar, status line and panel caption).

#include <cstdint>
#include <string>

#include "platform/rtl/Classes.h"

namespace vcl {

using TNotifyEvent = rtl::TNotifyEvent;

// Colour values as the toolkit stores them: 0x00BBGGRR for plain colours, the
// system colours as 0xFF000000 + the system colour index.
using TColor = std::int32_t;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWindowText = static_cast<TColor>(0xFF000008);
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);
inline constexpr TColor clGrayText = static_cast<TColor>(0xFF000011);

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

struct TFont {
    std::string Name = "Tahoma";
    int Height = -11;  // negative: character height in pixels
    TColor Color = clWindowText;
};

class TControl : public rtl::TComponent {
public:
    explicit TControl(rtl::TComponent* owner = nullptr) : rtl::TComponent(owner) {}
    std::string ClassName() const override { return "TControl"; }

    TControl* Parent = nullptr;
    TAlign Align = TAlign::alNone;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    TColor Color = clBtnFace;
    TFont Font;
};

class TPanel : public TControl {
public:
    using TControl::TControl;
    std::string ClassName() const override { return "TPanel"; }
    std::string Caption;
    TBevelCut BevelOuter = TBevelCut::bvRaised;
};

// The picture itself is not kept: nothing would ever display it.
class TImage : public TControl {
public:
    using TControl::TControl;
    std::string ClassName() const override { return "TImage"; }
    bool Center = false;
    bool Stretch = false;
    TNotifyEvent OnClick;
    // What a mouse click on the image does.
    void Click() {
        if (OnClick) OnClick(this);
    }
};

class TProgressBar : public TControl {
public:
    using TControl::TControl;
    std::string ClassName() const override { return "TProgressBar"; }
    int Min = 0;
    int Max = 100;
    int Position = 0;
};

class TStatusBar : public TControl {
public:
    using TControl::TControl;
    std::string ClassName() const override { return "TStatusBar"; }
    bool SimplePanel = false;  // one text over the whole bar instead of panels
    std::string SimpleText;
};

}  // namespace vcl
