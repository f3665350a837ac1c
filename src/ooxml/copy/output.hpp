#pragma once
// The output as the copiers see it: the inner state of the document being written (its parts, part
// names, the package being written, each source deck's copying state) and the services that carry
// source parts into it. Implemented here (output.cpp, carry.cpp) and by document/, which owns it.
#include <deque>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ooxml/package/content_types.hpp"
#include "ooxml/document.hpp"
#include "ooxml/package/package.hpp"
#include "ooxml/source/theme_colors.hpp"
#include "ooxml/package/relationships.hpp"
#include "ooxml/look/parts/part_look.hpp"
#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/package/output_package.hpp"
#include "ooxml/package/xml.hpp"

namespace ooxml {

// Authors and comment parts gathered while slides are copied; defined in slides/comment_state.hpp.
struct CommentState;
struct CommentStateDeleter {
    void operator()(CommentState* state) const;
};
using CommentStatePtr = std::unique_ptr<CommentState, CommentStateDeleter>;

namespace design {
struct DesignStore;
struct DeckDesign;
}

// A part of the output waiting to be written, and where its bytes come from.
struct OutputPart {
    PartName name;
    std::string data;                    // XML or small bytes held in memory, or
    std::filesystem::path file;          // a file on disk (divider pictures)
};

class Output;

struct Slide::Impl {
    Output* owner = nullptr;
    PartName part;
    xml::DocPtr doc;  // held while the slide is built; serialised when the next slide starts
    xmlNode* sp_tree = nullptr;
    Relationships rels;
    std::vector<xmlNode*> copied;  // shapes copied from a source slide, for the relationship walk
    std::uint32_t next_shape_id = 2;
    std::set<std::uint32_t> shape_ids;
    std::map<std::string, std::string> renamed_shape_ids;  // source p:cNvPr id -> id on this slide
    std::optional<Fit> fit;  // set when the source slide was made for another slide size
    // Keeps its source's design: shapes are copied as they are, without pinning or freezing.
    bool keep_source = false;
    const design::DeckDesign* design_deck = nullptr;  // what the copies of its shapes take from their deck
    // The source slide's theme, looked up with its first shape; empty when it has none that can be read
    // (then `theme_warning` says why, once).
    std::optional<SourceTheme> source_theme;
    bool theme_looked_up = false;
    std::string theme_warning;
    // The text defaults its text boxes state, looked up with its first shape.
    const xmlNode* text_defaults = nullptr;
    bool text_defaults_looked_up = false;
    // Those its tables state, looked up with its first table.
    xml::DocPtr table_text_defaults;
    bool table_text_defaults_looked_up = false;
};

// Per source deck: its package and the part names given to its slides and parts.
struct SourceCopy {
    std::shared_ptr<Package> package;
    std::map<std::string, PartName> slide_names;   // source slide key -> reserved output slide
    std::map<std::string, PartName> copied_parts;  // source part key -> output part
    std::set<std::string> checked;                 // source part keys found fit to copy (themselves)
    std::optional<bool> office2007;                // read from the deck's properties at its first chart
    std::set<std::string> design_warnings;         // missing or broken design parts, each reported once
    // References taken out of parts copied with a slide (to parts that cannot come), for it to report.
    std::vector<std::string> references_left_out;
    // How charts and SmartArt met while carrying one slide's relationships are written; a part shared
    // by several slides is copied once, as the first of them needs it.
    const PartLook* look = nullptr;
};

// Moves what copying parts took out (SourceCopy::references_left_out) into `warnings`, each after `prefix`.
inline void take_references_left_out(SourceCopy& src, std::vector<std::string>& warnings, const std::string& prefix = {}) {
    for (const std::string& text : src.references_left_out) warnings.push_back(prefix + text);
    src.references_left_out.clear();
}

// What the copiers of slides (slides/) need of the output they write into, and all they reach of it:
// part names, parts and content types added, a source deck's copying state and the relationships
// carried with it, the template's theme and text defaults, the one notes master, comments, divider
// pictures. Document::Impl implements it.
class Output {
public:
    // A free part name in `folder`: `stem`, a number and `extension` (image1.png, image2.jpeg, ...).
    virtual PartName allocate_name(const std::string& folder, const std::string& stem, const std::string& extension) = 0;
    // Marks a fixed name as taken, so that allocate_name never gives it.
    virtual void take_name(const PartName& name) = 0;
    // A part to be written once the slide being built is finished, and the content type of a part.
    virtual void add_part(OutputPart part) = 0;
    virtual void add_content_type(const PartName& part, const std::string& content_type) = 0;
    // The copying state of `source`'s deck, begun when the deck is new.
    virtual SourceCopy& copying_from(SourcePresentation& source) = 0;
    // Defines on part `to` the relationship `rel` of the source part `from`, copying what it leads to.
    // Returns the id it got, or an empty text when it is not carried (structure of the source, a
    // slide outside the merge). Throws PackageError when its part cannot be copied.
    virtual std::string carry_relationship(SourceCopy& src, const PartName& from, const Relationship& rel,
                                           const PartName& to, Relationships& to_rels) = 0;
    // The template's theme, parsed on first use.
    virtual xmlDoc* template_theme() = 0;
    // The colours and fonts theme references take on the template's master, read on first use.
    virtual const ColorContext& template_colors() = 0;
    // The type of each placeholder on the template's master by its index ("body" when it states no
    // type), read on first use.
    virtual const std::map<std::string, std::string>& template_placeholder_types() = 0;
    // The merged presentation's text defaults (p:defaultTextStyle), null without them.
    virtual xmlNode* default_text_style() = 0;
    // The style of other text (p:otherStyle) of the template's master, which tables take their text
    // from; null without one.
    virtual xmlNode* other_text_style() = 0;
    // The merged document's slide size, as presentation.xml states it.
    virtual SlideSize slide_size() const = 0;
    // The notes master notes slides relate to (empty when the template has none), and that some did.
    virtual const PartName& notes_master_part() const = 0;
    virtual void use_notes_master() = 0;
    // The comments carried so far: empty until the first comment is carried, which begins them.
    virtual CommentStatePtr& carried_comments() = 0;
    // The part a divider picture (by canonical path) was stored as, null before it was.
    virtual const PartName* stored_picture(const std::string& path) const = 0;
    virtual void remember_picture(const std::string& path, const PartName& part) = 0;
    // Adds a table style (a tblStyle element) to the merged document's table style part under an id
    // made from its content, once, and returns that id; empty when it cannot be carried (it needs
    // parts of its own, or the merged document has no table style part).
    virtual std::string store_table_style(const xmlNode* style) = 0;

protected:
    ~Output() = default;
};

// What the copiers of kept designs (design/) need beyond what a slide's copier does, and all they
// reach of the document: a source part carried as it is, the merged presentation.xml whose lists a
// kept design adds to, the template's parts that the kept designs may leave out or add to, the slides
// still on the template's layouts, and the store of kept designs. Document::Impl implements it.
class DesignOutput : public Output {
public:
    // The name in the output of a source part, copied with all it leads to once per deck. Throws
    // PackageError when it cannot be copied.
    virtual PartName copy_part(SourceCopy& src, const PartName& part) = 0;
    // The merged presentation.xml as it is being built, and its part name.
    virtual xmlDoc* presentation_tree() = 0;
    virtual const PartName& presentation_name() const = 0;
    // The template's parts as they will be written (all but presentation.xml, its relationships and
    // the content types), and the content type of a part.
    virtual const std::vector<OutputPart>& template_files() const = 0;
    virtual std::string content_type(const PartName& part) const = 0;
    // The template's table style part, written with what it holds at save; null without one.
    virtual OutputPart* template_table_styles() = 0;
    // Leaves out the template's parts of these keys, with their content types.
    virtual void drop_template_parts(const std::set<std::string>& keys) = 0;
    // Whether the merged document has slides, how many of them relate to a layout of the template,
    // and that one of them (a slide that keeps its design) no longer does.
    virtual bool has_slides() const = 0;
    virtual std::size_t slides_on_template() const = 0;
    virtual void slide_leaves_template() = 0;
    // The kept designs: empty until the first slide keeps its design, which begins them.
    virtual std::shared_ptr<design::DesignStore>& design_store() = 0;

protected:
    ~DesignOutput() = default;
};

// Slides from `first_slide` (position in the slide list) on, up to the next mark, form a section.
struct SectionMark {
    std::string name;
    std::size_t first_slide = 0;
};

struct Document::Impl final : DesignOutput {
    ContentTypes content_types;
    xml::DocPtr presentation;
    PartName presentation_part;
    Relationships presentation_rels;
    std::vector<PartName> layouts;
    std::vector<OutputPart> template_parts;  // everything of the template but presentation.xml, its rels and content types

    // A slide is let go once it is written: only its part name stays, with its relationships to
    // comments when it has any (for the comment parts written at save).
    struct SlideEntry {
        std::unique_ptr<Slide> slide;  // while it is being built
        // Once written, its part name: N of /ppt/slides/slideN.xml, as nearly all are named, or the name.
        std::uint32_t number = 0;
        std::string entry;
        std::unique_ptr<Relationships> comment_rels;
        PartName part() const;
    };
    std::deque<SlideEntry> slides;  // a deque: no doubling of thousands of entries on the way
    std::set<std::string> slide_parts;  // keys of the part names of the slides made since the deck began
    std::size_t slides_on_template_layouts = 0;  // slides related to a layout of the template

    std::vector<OutputPart> parts;                  // added parts not written yet
    // The package being written: finished slides and parts go into it at once.
    std::filesystem::path planned_output;
    std::unique_ptr<OutputPackage> output;
    bool saved = false;
    ZipWriter& zip();
    void write_finished_parts();
    // Source parts copied as they are, by (size, crc), to store identical bytes once. Their names are
    // read back from the package when a candidate matches.
    std::multimap<std::pair<std::uint64_t, std::uint32_t>, ZipWriter::Stored> binaries;
    std::set<std::string> used_names;               // keys of every part name taken
    std::map<std::string, unsigned> name_counters;  // "folder/stem.ext" -> next number to try
    std::vector<std::unique_ptr<SourceCopy>> sources;
    SourceCopy* current = nullptr;
    std::map<std::string, PartName> pictures_by_path;  // divider pictures, by canonical path
    CommentStatePtr comments;                          // made with the first comment carried
    std::shared_ptr<design::DesignStore> design;       // kept source designs, when any
    std::vector<SectionMark> sections;
    xml::DocPtr shown_theme;  // the template's theme, parsed when a copy is first compared with it
    xml::DocPtr shown_master;  // the template's master, parsed when its colour map or placeholders are first asked for
    xmlDoc* template_master();
    xmlDoc* template_theme() override;
    std::optional<ColorContext> shown_colors;  // the template master's, read with the first text box
    const ColorContext& template_colors() override;
    std::optional<std::map<std::string, std::string>> master_placeholders;  // the template master's, by index
    const std::map<std::string, std::string>& template_placeholder_types() override;

    SlideSize slide_size() const override;

    PartName allocate_name(const std::string& folder, const std::string& stem, const std::string& extension) override;
    PartName allocate_like(const PartName& source);
    void finish_open_slide();
    Slide& new_slide(PartName part, std::size_t layout_index, const std::set<std::string>& avoid_ids);
    PartName copy_part(SourceCopy& src, const PartName& part) override;
    void begin_source(SourcePresentation& source, const std::vector<std::size_t>* chosen = nullptr);
    SourceCopy& copying_from(SourcePresentation& source) override;
    std::string carry_relationship(SourceCopy& src, const PartName& from, const Relationship& rel, const PartName& to,
                                   Relationships& to_rels) override;

    void take_name(const PartName& name) override { used_names.insert(name.key()); }
    void add_part(OutputPart part) override { parts.push_back(std::move(part)); }
    void add_content_type(const PartName& part, const std::string& content_type) override {
        content_types.add(part, content_type);
    }
    xmlNode* default_text_style() override;
    xmlNode* other_text_style() override;
    const PartName& notes_master_part() const override { return notes_master; }
    void use_notes_master() override { notes_used = true; }
    CommentStatePtr& carried_comments() override { return comments; }
    const PartName* stored_picture(const std::string& path) const override;
    void remember_picture(const std::string& path, const PartName& part) override;
    std::string store_table_style(const xmlNode* style) override;

    xmlDoc* presentation_tree() override { return presentation.get(); }
    const PartName& presentation_name() const override { return presentation_part; }
    const std::vector<OutputPart>& template_files() const override { return template_parts; }
    std::string content_type(const PartName& part) const override { return content_types.lookup(part); }
    OutputPart* template_table_styles() override;
    void drop_template_parts(const std::set<std::string>& keys) override;
    bool has_slides() const override { return !slides.empty(); }
    std::size_t slides_on_template() const override { return slides_on_template_layouts; }
    void slide_leaves_template() override { --slides_on_template_layouts; }
    std::shared_ptr<design::DesignStore>& design_store() override { return design; }

    // The built-in notes master and its theme: written only when some slide has notes.
    PartName notes_master;
    std::vector<OutputPart> notes_master_parts;
    bool notes_used = false;
    void add_notes_master_if_used();
};

// The id of the slide at `index` in presentation.xml's slide list.
inline std::size_t slide_list_id(std::size_t index) { return 256 + index; }

// Throws unless `part` and every part it leads to can be copied by copy_part.
void check_part_copyable(SourceCopy& src, const PartName& part);

}  // namespace ooxml
