#pragma once
// Keeping source formatting: the layouts, masters and themes of source decks carried into the merged
// document, each distinct design stored once. Internal to the package layer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ooxml/copy/output.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml::design {

inline constexpr const char* CT_MASTER = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
inline constexpr const char* CT_LAYOUT = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
inline constexpr const char* CT_THEME = "application/vnd.openxmlformats-officedocument.theme+xml";

// A design part as read from its deck: its bytes, their SHA-256, and the tree, parsed only when it
// is needed (a part whose bytes were read and digested before is not parsed again).
struct PlannedPart {
    PartName name;
    std::string bytes;
    std::string hash;
    xml::DocPtr doc;
};

// One master of a source deck with everything that belongs to it, read and checked, before any of
// it is copied.
struct MasterPlan {
    PlannedPart master;
    std::vector<PlannedPart> layouts;  // in the order of the master's layout list
    PlannedPart theme;
    std::string digest;        // the master with everything it leads to
    std::string theme_digest;  // the theme alone
};

// What the parsed tree of a design part showed, kept by the SHA-256 of its bytes.
struct PartFacts {
    bool is_master = false;  // a p:sldMaster
    bool is_layout = false;  // a p:sldLayout
    bool is_theme = false;   // an element named theme
    std::vector<std::string> layout_ids;  // relationship ids of its layout list, in order
};

// A font embedded in a source deck, carried into the merged presentation's font list.
struct EmbeddedFont {
    std::string typeface;
    xml::DocPtr entry;                                 // a p:embeddedFont element, relationship ids as in `parts`
    std::vector<std::pair<std::string, PartName>> parts;  // style element name -> output font part
};

// What is known about the design of one source deck.
struct DeckDesign {
    SourceCopy* copy = nullptr;
    std::string label;  // the deck's file, for messages
    std::map<std::string, std::string> digests;              // source part key -> digest
    std::map<std::string, std::string> hashes;               // source part key -> SHA-256 of its bytes
    std::map<std::string, std::vector<PartName>> listed_by;  // layout key -> masters that list it
    std::map<std::string, PartName> layouts;                 // source layout key -> output layout
    std::map<std::string, std::string> failures;             // source layout key -> why its design cannot be kept
    // The deck's presentation-wide text defaults where they differ from the merged document's.
    xml::DocPtr text_defaults_doc;
    xmlNode* text_defaults = nullptr;
    // What the date, footer and number placeholders of its masters and layouts state of them: the
    // same, and on a deck of another size its defaults even where they are the merged document's,
    // since those do not follow the fit as what the design states does.
    xmlNode* field_defaults = nullptr;
    bool application_text_defaults = false;  // the deck states none: the application's apply
    std::string variant;  // what, besides the parts, makes this deck's copies differ (size, text defaults)
    // Table styles of the deck stored under another id, since the merged document has another style of
    // that id: old id -> new id.
    std::map<std::string, std::string> table_style_renames;
    std::optional<SlideSize> size_from;  // the deck's slide size, where it is not the merged document's
    SlideSize size_to;
};

// A master copied into the output, with its layouts.
struct CopiedMaster {
    PartName master;
    std::vector<PartName> layouts;  // in the order of its layout list
    std::uint32_t id = 0;           // its sldMasterId
    PartName theme;
};

struct DesignStore {
    std::vector<std::unique_ptr<DeckDesign>> decks;
    std::map<std::string, std::size_t> by_digest;  // master digest and variant -> index in `masters`
    std::vector<CopiedMaster> masters;              // in the order they were copied
    std::uint32_t next_id = 0;                      // next free sldMasterId / sldLayoutId
    std::vector<EmbeddedFont> fonts;
    // Table styles of the kept decks that the merged document lacks (first definition of an id wins).
    xml::DocPtr table_styles;
    std::map<std::string, std::string> table_style_ids;  // id -> the style, serialised
    std::map<std::string, std::string> table_style_forms;  // a stored style in canonical form -> its id
    std::string template_text_defaults;  // the merged document's p:defaultTextStyle, serialised
    // Design parts read so far, by the SHA-256 of their bytes, and the digests made of them (by role,
    // bytes and what each relationship id stood for): decks of the same design are parsed once.
    std::map<std::string, PartFacts> facts;
    std::map<std::string, std::string> part_digests;
    // The bytes of the design parts planned last, with their SHA-256: the next deck is most often of
    // the same design, and comparing bytes costs less than hashing them.
    std::map<std::string, std::string> last_hashes;
};

// The store of `d`, created on first use.
DesignStore& store_of(DesignOutput& d);
DeckDesign& deck_of(DesignOutput& d, DesignStore& store, SourceCopy& copy, SourcePresentation::Impl& pres);

// For a slide that keeps its design: the copy of its layout in the merged document, its master and
// theme copied with it when they are new; `kept` is set to the deck's design. Throws PackageError
// when the design cannot be copied (and again for every later slide on the same layout).
PartName copy_design_of(DesignOutput& d, const SourceSlide& source, DeckDesign*& kept);
// Makes `slide`, just added for `source`, keep its design: related to `copied_layout`, with the
// source's own background and colour mapping.
void keep_design_on(DesignOutput& d, Slide& slide, const SourceSlide& source, DeckDesign& deck,
                    const PartName& copied_layout);

// Reads and checks the master of `layout` with all its layouts and its theme, and digests them.
// Throws PackageError naming the part at fault.
MasterPlan plan_master(DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres, const PartName& layout);
// Parses the parts of `plan` not parsed yet.
void parse_planned(MasterPlan& plan, Package& pkg);
// Copies a planned master (unless the same design is stored already); returns its index in the store.
std::size_t copy_master(DesignOutput& d, DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres,
                        MasterPlan& plan);

// Removes references in `root` to relationship ids that are not in `defined`; links left without a
// target go whole.
void drop_undefined_references(xmlNode* root, const std::set<std::string>& defined);

// Copies the fonts embedded in a deck (once per typeface).
void carry_embedded_fonts(DesignOutput& d, DesignStore& store, SourceCopy& copy, SourcePresentation::Impl& pres);

// Collects the deck's table styles the merged document does not have yet.
void collect_table_styles(DesignOutput& d, DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres);
// Adds a table style to the merged document's table style part under an id made from its content
// (once), and returns that id; empty when the style cannot be carried (it refers to parts of its own,
// or the merged document has no table style part).
std::string store_table_style(DesignOutput& d, DesignStore& store, const xmlNode* style);

// The element serialised without the whitespace that indents it, for comparing table styles (their
// stored ids are made from it).
std::string canonical(const xmlNode* node);
// The element as canonical XML without its indentation, for telling designs and text defaults alike
// whichever tool wrote them: attributes and namespace declarations come out in one order.
std::string same_form(const xmlNode* node);

// Layouts and masters of a deck of another slide size are fitted to the merged document's size;
// `source` is the part's name in `package`, where its background picture is found.
void fit_design_part(xmlDoc* part, SlideSize from, SlideSize to, const Package& package, const PartName& source);

// A copied background of part `source` of `package` fitted from `from` to `to`: gradient and picture.
void fit_background(xmlNode* bg, SlideSize from, SlideSize to, const Package& package, const PartName& source);

// Leaves out the template's master with its layouts and theme when no slide relates to them; the
// presentation's theme is then the first copied master's.
void drop_unused_template_design(DesignOutput& d, DesignStore& store, Relationships& pres_rels);

// Adds the copied masters and the embedded fonts to presentation.xml and its relationships.
void write_presentation_lists(DesignOutput& d, DesignStore& store, Relationships& pres_rels);

}  // namespace ooxml::design
