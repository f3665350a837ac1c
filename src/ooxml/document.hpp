#pragma once
// The merged presentation being written: created from the built-in template, slides appended,
// saved once. The package is written as the document grows: a slide when the next one is begun,
// a part copied from a source package when it is copied, so a source is needed only while its
// slides are being copied.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/source/color.hpp"
#include "ooxml/source/source_presentation.hpp"

namespace ooxml {

class SourceSlide;

struct Rect {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The paragraph of a text box that formatting applies to; covers every run and break in it.
class Paragraph {
public:
    void set_centered();
    void set_font_size(int points);
    void set_bold(bool bold);
    void set_color(Color color);

    struct Impl;
    explicit Paragraph(void* node) : node_(node) {}

private:
    void* node_;  // the a:p element
};

class TextBox {
public:
    // Line breaks become breaks inside the one paragraph.
    void set_text(const std::string& text);
    void set_word_wrap(bool wrap);
    Paragraph first_paragraph();

    explicit TextBox(void* node) : node_(node) {}

private:
    void* node_;  // the p:sp element
};

class Slide {
public:
    ~Slide();
    const std::string& part_name() const;
    std::size_t shape_count() const;

    void set_background(Color color);
    TextBox add_text_box(Rect rect);
    // Embeds the picture; its type comes from the file's bytes (JPEG, PNG, GIF, BMP).
    void add_picture(const std::filesystem::path& image, Rect rect);
    // Deep copy of one shape of `source` at the end of the shape tree (before its extLst),
    // relationship ids as they stand (Document::carry_relationships defines them afterwards).
    void copy_shape(const SourceSlide& source, std::size_t shape_index);

    struct Impl;
    Impl& impl() { return *impl_; }
    explicit Slide(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// What happened to the relationships of one copied slide, for the caller to log.
struct CarryReport {
    std::vector<std::string> image_failures;  // image relationships of the source slide that point nowhere
    std::vector<std::string> warnings;        // references that had to be dropped
    std::vector<std::string> left_out;        // whole pieces of the slide left out, each a complete log line
};

class Document {
public:
    static std::unique_ptr<Document> create_from_template();
    ~Document();

    SlideSize slide_size() const;
    void set_slide_size(SlideSize size);
    std::size_t layout_count() const;
    std::size_t slide_count() const;

    // Appends a slide on the layout at `layout_index` (0-based, in the master's order).
    Slide& add_slide(std::size_t layout_index);
    // Appends the slide that will hold the copy of `source`: it takes the part name reserved for
    // that source slide, so links between slides of one deck can point at copies not yet made.
    Slide& add_slide_for(const SourceSlide& source, std::size_t layout_index);
    // Appends the slide that will hold the copy of `source` keeping its design: it relates to a copy of
    // its own layout, which comes with its master, all the master's layouts and its theme (stored once
    // per distinct design), and copied shapes keep inheriting from them. Throws PackageError naming
    // the part at fault when that design cannot be kept; nothing is added then.
    Slide& add_slide_with_design(const SourceSlide& source);
    // Slides from position `first_slide` (0-based) on, up to the next section's start, form a section
    // named `name`. Without any, the presentation has no sections.
    void start_section(const std::string& name, std::size_t first_slide);
    // Removes the last slide appended while it is still being built (a copy that failed half-way).
    void remove_last_slide();

    // Prepares copying from `source`: reserves a part name for each of its slides, or with `chosen`
    // for the slides at those positions only, so that links to the others are dropped. The source
    // begun before is let go.
    void begin_source(SourcePresentation& source, const std::vector<std::size_t>* chosen = nullptr);

    // Defines on `target` every relationship that the shapes copied from `source` refer to,
    // copying the parts they lead to (with the parts those relate to in turn).
    CarryReport carry_relationships(Slide& target, const SourceSlide& source);

    // Carries what belongs to the source slide beyond its shapes: hidden flag, name and the other slide
    // attributes, a background that is not a plain colour, transition, animations (their shape
    // references following the copies), custom data and extensions. Called after the shapes are
    // copied and before carry_relationships, which defines what these refer to.
    CarryReport copy_slide_settings(Slide& target, const SourceSlide& source);
    // Gives `target` a copy of the source slide's notes slide, related to the merged notes master.
    // Called after carry_relationships.
    CarryReport carry_notes(Slide& target, const SourceSlide& source);
    // Carries the comments of `source` (either kind) onto `target`, their authors joining the one
    // author list of the document. A comment list that cannot be carried is left out and reported.
    CarryReport carry_comments(Slide& target, const SourceSlide& source);

    // Writes the package from now on into a temporary file beside `output`, so that save(output)
    // ends with a rename. Without it, the package is written in the system's temporary folder and
    // copied beside the output by save(). Failures show at save().
    void write_to(const std::filesystem::path& output);
    // Completes the package and puts it in place of `output` only when complete; a failure leaves
    // an existing output untouched and no temporary file. Once only.
    void save(const std::filesystem::path& output);

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Document();
    std::unique_ptr<Impl> impl_;
};

}  // namespace ooxml
