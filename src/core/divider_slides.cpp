// Divider slides of the file-level engine.
#include "core/divider.hpp"
#include "core/log.hpp"
#include "core/merger_core.hpp"
#include "ooxml/document.hpp"

namespace core {

namespace {

constexpr std::int64_t kTextBoxHeight = 1828800;  // two inches

}  // namespace

// The index counts from 0, so layout 6 needs at least seven layouts; a document with fewer gets
// its first one.
std::size_t Merger::_blank_layout(const ooxml::Document& document) { return document.layout_count() > 6 ? 6 : 0; }

void Merger::_add_divider_slide(ooxml::Document& target, const Divider& divider) {
    ooxml::Slide& slide = target.add_slide(_blank_layout(target));
    if (divider.is_empty_slide()) {
        _create_empty_slide(slide, divider, target);
        log::info("Dodano pustą przekładkę: '" + divider.text.value_or("") + "'");
    } else {
        _create_image_slide(slide, divider, target);
        // Dereferenced without a test because the Divider constructor refuses an image divider
        // that has no path.
        log::info("Dodano przekładkę z obrazem: " + divider.image_path->filename().string());
    }
}

void Merger::_create_empty_slide(ooxml::Slide& slide, const Divider& divider, const ooxml::Document& presentation) {
    Rgb rgb = hex_to_rgb(divider.background_color);
    slide.set_background({rgb.red, rgb.green, rgb.blue});
    // The background is already set at this point, so a divider without text ends as a plain
    // coloured slide with no text box.
    if (!divider.text || divider.text->empty()) return;

    const ooxml::SlideSize size = presentation.slide_size();
    const double w = static_cast<double>(size.width);
    const double h = static_cast<double>(size.height);
    // The box takes 80% of the slide's width and is centred both ways. On a slide of 12192000 by
    // 6858000 the width is 9753600, left is 1219200 and top is 2514600.
    const auto width = static_cast<std::int64_t>(w * 0.8);
    const auto left = static_cast<std::int64_t>((w - static_cast<double>(width)) / 2);
    const auto top = static_cast<std::int64_t>((h - static_cast<double>(kTextBoxHeight)) / 2);

    ooxml::TextBox box = slide.add_text_box({left, top, width, kTextBoxHeight});
    box.set_text(*divider.text);
    box.set_word_wrap(true);
    ooxml::Paragraph paragraph = box.first_paragraph();
    paragraph.set_centered();
    paragraph.set_font_size(divider.font_size);
    paragraph.set_bold(divider.font_bold);
    // Chosen from the same colour that fills the background: 1F3864 has a luminance of about 0.21,
    // so its text is white.
    paragraph.set_color(is_dark_color(divider.background_color) ? ooxml::Color{255, 255, 255} : ooxml::Color{0, 0, 0});
}

void Merger::_create_image_slide(ooxml::Slide& slide, const Divider& divider, const ooxml::Document& presentation) {
    const ooxml::SlideSize size = presentation.slide_size();
    // Stretched over the whole slide; the picture's own aspect ratio is not kept.
    slide.add_picture(*divider.image_path, {0, 0, size.width, size.height});
}

}  // namespace core
