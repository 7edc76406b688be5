#pragma once
// Widgets on a GUI with a pointer, a small image font built here, a
// recording render device and the engine timer driven by hand
// (DrawableFixture). The colour table gets a distinct colour per
// appearance, so a widget's colour tells which appearance it shows.
// RecordingDirector keeps every notification it receives.

#include "quellario/gui/gui.h"
#include "quellario/gui/guiwidget.h"

#include "vexlor/drawablefixture.h"
#include "vexlor/font.h"
#include "vexlor/imageproducer.h"
#include "vexlor/sprite.h"
#include "vexlor/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace test {

// One notification as a director received it.
struct Notice {
    enum Kind { kButtonOff, kButton, kListOff, kList, kEdit, kFocus };
    Kind kind;
    const void* sender;     // the widget or list box passed
    std::int64_t value;     // index, character (as unsigned byte) or direction; 0 for buttons

    bool operator==(const Notice& other) const
    {
        return kind == other.kind && sender == other.sender && value == other.value;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Notice& notice)
{
    static const char* const names[] = {"on_button_off", "on_button", "on_list_off", "on_list", "on_edit", "on_focus"};
    return out << names[notice.kind] << "(" << notice.sender << ", " << notice.value << ")";
}

class RecordingDirector : public GUIDirector {
public:
    explicit RecordingDirector(GUI& gui) : GUIDirector(&gui) {}

    void on_button_off(GUIWidget* widget) override { notices.push_back({Notice::kButtonOff, widget, 0}); }
    void on_button(GUIWidget* widget) override { notices.push_back({Notice::kButton, widget, 0}); }
    void on_list_off(GUIListBox* list, std::uint32_t index) override
    {
        notices.push_back({Notice::kListOff, list, index});
    }
    void on_list(GUIListBox* list, std::uint32_t index) override { notices.push_back({Notice::kList, list, index}); }
    void on_edit(GUIWidget* widget, char c) override
    {
        notices.push_back({Notice::kEdit, widget, static_cast<unsigned char>(c)});
    }
    void on_focus(GUIWidget* widget, int direction) override
    {
        notices.push_back({Notice::kFocus, widget, direction});
    }

    std::vector<Notice> notices;
};

// The image of an image font: six bands of ten glyph cells (the 60 glyphs
// of the engine's fonts in their order), each cell 8 pixels wide and 8 rows
// high with its borders, so every glyph advances about 0.54 of its height.
class SmallFontImage : public vlx::ImageProducer {
public:
    static constexpr int kColumns = 10;
    static constexpr int kBands = 6;
    static constexpr int kCell = 8;
    static constexpr int kWidth = kColumns * (kCell + 1) + 1;
    static constexpr int kHeight = kBands * kCell + 1;

    SmallFontImage() : _pixels(std::size_t(kWidth) * kHeight, kInk)
    {
        for (int band = 0; band <= kBands; ++band)  // separator rows open and close the bands
            std::fill_n(&_pixels[std::size_t(band) * kCell * kWidth], kWidth, kMarker);
        for (int band = 0; band < kBands; ++band) {  // cell borders, one marker pixel each
            std::uint32_t* row = &_pixels[(std::size_t(band) * kCell + 1) * kWidth];
            for (int column = 0; column <= kColumns; ++column)
                row[column * (kCell + 1)] = kMarker;
        }
    }

    void get_info(vlx::ImageInfo& info) const override { info = level(); }
    void read_level(void* destination, const vlx::ImageInfo& request) override
    {
        vlx::deliver_level(_pixels.data(), level(), destination, request);
    }

private:
    static constexpr std::uint32_t kMarker = 0xFFFF00FFu;
    static constexpr std::uint32_t kInk = 0xFFFFFFFFu;

    static vlx::ImageInfo level()
    {
        vlx::ImageInfo info;
        info.format = vlx::A8R8G8B8;
        info.width = kWidth;
        info.height = kHeight;
        return info;
    }

    std::vector<std::uint32_t> _pixels;
};

class GUIToolkitFixture : public DrawableFixture {
protected:
    void SetUp() override
    {
        font.emplace(font_image);
        ASSERT_GT(font->glyph_box('A').bottom, font->glyph_box('A').top);
        for (int i = 0; i < GUI::kColourCount; ++i)
            gui.colours[i] = colour(i);
        for (int i = 0; i < GUI::kImageCount; ++i)
            gui.images[i] = &images[i];
        gui.set_pointer(&pointer);
    }

    // Distinct colours per table entry: red = entry / 10.
    static GUIColour colour(int entry) { return {float(entry) / 10.0f, 0.5f, 0.25f, 1.0f}; }

    // Which table entry a colour is, or -1.
    static int entry_of(const float rgba[4])
    {
        for (int i = 0; i < GUI::kColourCount; ++i) {
            const GUIColour c = colour(i);
            if (std::equal(c.begin(), c.end(), rgba))
                return i;
        }
        return -1;
    }
    static int appearance_of(const vlx::Text& text)
    {
        // The four corner colours must agree with the colour.
        const int entry = entry_of(text.colour);
        for (const auto& corner : text.corner_colours) {
            if (entry_of(corner) != entry)
                return -2;
        }
        return entry;
    }
    static int appearance_of(const vlx::Sprite& sprite) { return entry_of(sprite.square().colour); }

    // Mouse input as the front end delivers it: y grows upwards.
    void click_at(GUIPoint down) { gui.mouse_click(GUIPoint{down.x, -down.y}); }
    void move_to(GUIPoint down) { gui.mouse_move(GUIPoint{down.x, -down.y}); }

    // The atoms the GUI queued in one scene, in submission order.
    std::vector<const vlx::RenderAtom*> render_gui()
    {
        device.forget_drawn();
        device.begin_scene();
        gui.render(device);
        device.end_scene();
        return device.submitted;
    }

    SmallFontImage font_image;
    std::optional<vlx::ImageFont> font;
    std::array<vlx::SimpleTexture, GUI::kImageCount> images;
    vlx::Sprite pointer;
    GUI gui;
    RecordingDirector director{gui};
};

}  // namespace test
