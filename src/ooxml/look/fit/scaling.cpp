/*
 * Fits slide content designed for one slide size into a page of another. fit_between works out one
 * factor and the centring margins; place moves and scales boxes by them, and scale_text_and_lines
 * multiplies the lengths listed in the Measure tables, held to their ranges. Since that step sees
 * just the attributes that are written, make_defaults_explicit and state_tile_scales must first
 * write out what the format would assume. Shapes, control pictures, layouts, masters and themes
 * follow this path, while motion paths are rescaled as fractions of the page. The tree is changed
 * in place, so a second pass over the same nodes would scale them again.
 */
#include "ooxml/look/fit/scaling.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/package/xml.hpp"
#include "ooxml/package/xml_walk.hpp"

namespace ooxml {

namespace {

// Largest coordinate DrawingML accepts; a scaled value never leaves it.
constexpr std::int64_t kCoordinate = 27273042316900;
// Bound for measures that are held to 32 bits, as text insets, tab positions and tile scales are
// in the tables below.
constexpr std::int64_t kCoordinate32 = 2147483647;

// What the format assumes when a shape says nothing: text of 18 points, insets of 0.1 inch left and
// right and 0.05 inch above and below (cell margins alike).
constexpr const char* kDefaultFontSize = "1800";
constexpr std::int64_t kSideInset = 91440;
constexpr std::int64_t kEndInset = 45720;

// Gives a value when the whole text is one decimal integer that fits 64 bits. Empty text, a
// leading '+' or space, trailing characters and overflow give nullopt, which callers take as
// "leave the attribute alone" or replace with a default.
std::optional<std::int64_t> read_number(const xmlNode* n, const char* name) {
    if (!xml::has_attr(n, name)) return std::nullopt;
    std::string text = xml::attr(n, name);
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Universal measures ("2.5in") and other forms are left as written.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

void write_number(xmlNode* n, const char* name, std::int64_t v) {
    xmlSetProp(n, xml::bad_cast(name), xml::bad_cast(std::to_string(v).c_str()));
}

// Clamps before rounding, so llround gets a number it can represent. Halves round away from zero:
// 1350 at a factor of 0.75 is 1012.5 and becomes 1013. With a narrower range the limit wins: a
// font size of 100 at 0.5 stays 100 when `low` is 100.
std::int64_t scaled(std::int64_t v, double factor, std::int64_t low = -kCoordinate, std::int64_t high = kCoordinate) {
    double x = std::clamp(static_cast<double>(v) * factor, static_cast<double>(low), static_cast<double>(high));
    return std::llround(x);
}

// Children of a shape tree or group that are not shapes.
bool is_tree_property(const xmlNode* n) {
    if (!xml::in_p(n)) return false;
    auto name = xml::local_name(n);
    return name == "nvGrpSpPr" || name == "grpSpPr" || name == "extLst";
}

// The first child in the presentation namespace whose name starts with "nv" (nvSpPr, nvPicPr and
// the like) decides; later children are not looked at. A null shape is no placeholder.
bool is_placeholder(xmlNode* shape) {
    for (xmlNode* c = shape ? shape->children : nullptr; c; c = c->next)
        if (xml::is_element(c) && xml::in_p(c) && xml::local_name(c).substr(0, 2) == "nv")
            return xml::first_p(xml::first_p(c, "nvPr"), "ph") != nullptr;
    return false;
}

// Inserts a new element named `name` (in `ns`) into `parent` before the first child for which
// `after_it` is true, or at the end.
template <typename Pred>
xmlNode* insert_child(xmlNode* parent, xmlNs* ns, const char* name, Pred after_it) {
    // The schema fixes the order of children, so callers describe what has to follow the new
    // element. The predicate is asked about elements alone; whitespace text between them is passed
    // over.
    xmlNode* fresh = xmlNewNode(ns, xml::bad_cast(name));
    for (xmlNode* c = parent->children; c; c = c->next)
        if (xml::is_element(c) && after_it(c)) return xmlAddPrevSibling(c, fresh);
    return xmlAddChild(parent, fresh);
}

// --- boxes --------------------------------------------------------------------------------------

xmlNode* box_of(xmlNode* shape) {
    // The transform sits in a different place for each kind of shape. Null means that the kind is
    // not one of these or that it states no box, and place then finds no offset to move.
    if (!xml::in_p(shape)) return nullptr;
    auto name = xml::local_name(shape);
    if (name == "sp" || name == "pic" || name == "cxnSp") return xml::first_a(xml::first_p(shape, "spPr"), "xfrm");
    if (name == "grpSp") return xml::first_a(xml::first_p(shape, "grpSpPr"), "xfrm");
    if (name == "graphicFrame") return xml::first_p(shape, "xfrm");
    if (name == "contentPart")  // its transform comes from the 2010 vocabulary
        for (xmlNode* c = shape->children; c; c = c->next)
            if (xml::is_element(c) && xml::local_name(c) == "xfrm") return c;
    return nullptr;
}

// Declared ahead because place and place_children call each other: groups and markup-compatibility
// branches can nest.
void place(xmlNode* shape, const Fit& fit);

void place_children(xmlNode* parent, const Fit& fit) {
    for (xmlNode* c = parent->children; c; c = c->next)
        if (xml::is_element(c) && !is_tree_property(c)) place(c, fit);
}

// Moves and scales the box of one shape. The far edge is scaled rather than the extent, so a box
// that ended within the old slide ends within the new one whatever the rounding.
void place(xmlNode* shape, const Fit& fit) {
    // The branches are alternatives for different readers, so the shapes of each are placed;
    // whichever branch a reader picks then stands in the same spot.
    if (xml::is_alternate_content(shape)) {
        for (xmlNode* branch = shape->children; branch; branch = branch->next)
            if (xml::is_element(branch)) place_children(branch, fit);
        return;
    }
    const bool group = xml::is_p(shape, "grpSp");
    xmlNode* xfrm = box_of(shape);
    xmlNode* off = xml::first_a(xfrm, "off");
    auto x = read_number(off, "x"), y = read_number(off, "y");
    if (!x || !y) {
        // A group without a box of its own holds its children in slide coordinates.
        if (group) place_children(shape, fit);
        return;
    }
    xmlNode* ext = xml::first_a(xfrm, "ext");
    auto cx = read_number(ext, "cx"), cy = read_number(ext, "cy");
    // Children of a group with a box are not visited: their coordinates are mapped from
    // chOff/chExt onto off/ext, so changing the group's box carries them along. The child
    // coordinates therefore have to be the group's old numbers, taken from the values read above
    // and not from the fitted ones.
    if (group && cx && cy) {
        // Without child coordinates the children share the group's; written out, they stay put
        // in the group while its box changes.
        xmlNode* ch_off = xml::first_a(xfrm, "chOff");
        if (!ch_off) {
            ch_off = xmlAddNextSibling(ext, xmlNewNode(ext->ns, xml::bad_cast("chOff")));
            write_number(ch_off, "x", *x);
            write_number(ch_off, "y", *y);
        }
        // Goes right after chOff, as the schema orders the four: off, ext, chOff, chExt.
        if (!xml::first_a(xfrm, "chExt")) {
            xmlNode* ch_ext = xmlAddNextSibling(ch_off, xmlNewNode(ext->ns, xml::bad_cast("chExt")));
            write_number(ch_ext, "cx", *cx);
            write_number(ch_ext, "cy", *cy);
        }
    }
    // Kept without the margin, because the extents below are differences between scaled edges; dx
    // and dy are added to the offset alone.
    const std::int64_t left = scaled(*x, fit.factor), top = scaled(*y, fit.factor);
    write_number(off, "x", left + fit.dx);
    write_number(off, "y", top + fit.dy);
    if (cx && cy) {
        // With x = 1, cx = 2 and a factor of 0.75, left is 1 and the far edge 2.25 rounds to 2, so
        // the width is 1. Scaling the extent by itself would give 2 and end the box at 3. The
        // floor of 0 keeps a negative extent from being written.
        write_number(ext, "cx", std::max<std::int64_t>(0, scaled(*x + *cx, fit.factor) - left));
        write_number(ext, "cy", std::max<std::int64_t>(0, scaled(*y + *cy, fit.factor) - top));
    }
    // An embedded object's picture for readers that cannot show the object (in its markup-compatibility
    // fallback) states a box of its own on the slide, which the frame's does not move.
    if (xml::is_p(shape, "graphicFrame")) {
        std::vector<xmlNode*> pictures;
        walk_within(shape, [&](xmlNode* n) {
            if (xml::is_p(n, "pic") && n->parent && xml::is_p(n->parent, "oleObj")) pictures.push_back(n);
        });
        for (xmlNode* pic : pictures) place(pic, fit);
    }
}

// --- defaults made explicit -----------------------------------------------------------------------

xmlNode* level_properties(xmlNode* list, int level) {
    const std::string name = "lvl" + std::to_string(level) + "pPr";
    if (xmlNode* existing = xml::first_a(list, name)) return existing;
    // defPPr, lvl1pPr .. lvl9pPr, extLst
    return insert_child(list, list->ns, name.c_str(), [&](xmlNode* c) {
        // Levels are a single digit, so comparing the fourth character is enough: lvl3pPr goes
        // before an existing lvl5pPr but after lvl1pPr. The six-letter defPPr fails the length
        // test and stays in front.
        auto n = xml::local_name(c);
        if (n == "extLst") return true;
        return n.size() == 7 && n.substr(0, 3) == "lvl" && n[3] - '0' > level;
    });
}

void give_default_size(xmlNode* level) {
    xmlNode* run = xml::first_a(level, "defRPr");
    // The new defRPr must stand before extLst. A size already stated is kept, so this can be
    // called on a level that is partly filled in.
    if (!run) run = insert_child(level, level->ns, "defRPr", [](xmlNode* c) { return xml::local_name(c) == "extLst"; });
    if (!xml::has_attr(run, "sz")) xmlSetProp(run, xml::bad_cast("sz"), xml::bad_cast(kDefaultFontSize));
}

// Text that takes its size from nowhere in the shape gets the default size at each level it uses.
void give_default_sizes(xmlNode* text_body) {
    xmlNode* body_pr = xml::first_a(text_body, "bodyPr");
    if (!body_pr) return;
    xmlNode* list = xml::first_a(text_body, "lstStyle");
    // The list style has to follow bodyPr directly. Sizes put there rank below those stated on a
    // paragraph's runs, so text with its own size keeps it.
    if (!list) list = xmlAddNextSibling(body_pr, xmlNewNode(body_pr->ns, xml::bad_cast("lstStyle")));
    // Indexed by the number in the element name, 1 to 9, while a paragraph's lvl counts from 0:
    // lvl="2" marks used[3] and leads to lvl3pPr. A missing or unreadable lvl counts as 0, and
    // levels outside 0 to 8 are ignored.
    bool used[10] = {};
    for (xmlNode* p = text_body->children; p; p = p->next) {
        if (!xml::is_a(p, "p")) continue;
        auto lvl = read_number(xml::first_a(p, "pPr"), "lvl").value_or(0);
        if (lvl >= 0 && lvl <= 8) used[lvl + 1] = true;
    }
    for (int level = 1; level <= 9; ++level)
        if (used[level]) give_default_size(level_properties(list, level));
}

// A margin that is present is kept even when read_number could not read it, so a universal measure
// is not replaced by the default.
void give_default_margins(xmlNode* node, std::initializer_list<const char*> sides, std::initializer_list<const char*> ends) {
    for (const char* name : sides)
        if (!xml::has_attr(node, name)) write_number(node, name, kSideInset);
    for (const char* name : ends)
        if (!xml::has_attr(node, name)) write_number(node, name, kEndInset);
}

// Tiles left at the picture's own size are drawn at it, which does not follow the fit: their scale
// is written out, and a picture fill that names no mode, tiled so, gets its tile.
void state_tile_scales(xmlNode* node) {
    // Holds every a:blipFill met, tiled or not; state_implicit_tile sorts out which need a tile.
    // They are gathered first because adding a tile during the walk would change the children
    // being walked.
    std::vector<xmlNode*> untiled;
    walk_within(node, [&](xmlNode* n) {
        if (xml::is_a(n, "tile")) {
            for (const char* scale : {"sx", "sy"})
                if (!xml::has_attr(n, scale)) write_number(n, scale, 100000);
        } else if (xml::is_a(n, "blipFill")) {
            untiled.push_back(n);
        }
    });
    for (xmlNode* fill : untiled) state_implicit_tile(fill);
}

// Has to run before scale_text_and_lines: an inset left unsaid would stay at 91440, whereas one
// written out becomes 68580 at a factor of 0.75.
void make_defaults_explicit(xmlNode* shape, bool placeholders_inherit) {
    walk_within(shape, [&](xmlNode* n) {
        if (xml::is_p(n, "txBody")) {
            const bool placeholder = is_placeholder(n->parent);
            // A placeholder that inherits takes its insets from the layout or master, and a
            // default written here would override them. On a master nothing stands above it, so
            // its insets are stated. Its font size is left out in both cases, since that comes
            // from inherited styles, which fit_design_part completes for masters.
            if (!placeholder || !placeholders_inherit)
                if (xmlNode* body_pr = xml::first_a(n, "bodyPr")) give_default_margins(body_pr, {"lIns", "rIns"}, {"tIns", "bIns"});
            if (!placeholder) give_default_sizes(n);
        } else if (xml::is_a(n, "tc")) {
            give_default_sizes(cell_text_body_made(n));
            xmlNode* cell = xml::first_a(n, "tcPr");
            // Cell properties follow the cell's text and precede extLst.
            if (!cell) cell = insert_child(n, n->ns, "tcPr", [](xmlNode* c) { return xml::local_name(c) == "extLst"; });
            give_default_margins(cell, {"marL", "marR"}, {"marT", "marB"});
        }
    });
    state_tile_scales(shape);
}

// --- sizes ---------------------------------------------------------------------------------------

struct Measure {
    // `attr` is the attribute to scale; the result is held between `low` and `high`, both
    // included, in the attribute's own unit.
    const char* attr;
    std::int64_t low, high;
};

// Hundredths of a point, so sz="1800" is 18 points. Spacing between letters may be negative, as
// may a paragraph's indent below, which is how a hanging indent is written.
constexpr Measure kRun[] = {{"sz", 100, 400000}, {"kern", 0, 400000}, {"spc", -400000, 400000}};
constexpr Measure kParagraph[] = {{"marL", 0, 51206400}, {"marR", 0, 51206400}, {"indent", -51206400, 51206400},
                                  {"defTabSz", -kCoordinate32, kCoordinate32}};
constexpr Measure kTab[] = {{"pos", -kCoordinate32, kCoordinate32}};
constexpr Measure kPoints[] = {{"val", 0, 158400}};
constexpr Measure kBulletPoints[] = {{"val", 100, 400000}};
// In EMU, 12700 to the point: the upper limit is 1584 points.
constexpr Measure kLine[] = {{"w", 0, 20116800}};
constexpr Measure kBody[] = {{"lIns", -kCoordinate32, kCoordinate32}, {"tIns", -kCoordinate32, kCoordinate32},
                             {"rIns", -kCoordinate32, kCoordinate32}, {"bIns", -kCoordinate32, kCoordinate32},
                             {"spcCol", 0, kCoordinate32}};
constexpr Measure kCell[] = {{"marL", -kCoordinate32, kCoordinate32}, {"marR", -kCoordinate32, kCoordinate32},
                             {"marT", -kCoordinate32, kCoordinate32}, {"marB", -kCoordinate32, kCoordinate32}};
constexpr Measure kColumn[] = {{"w", 0, kCoordinate}};
constexpr Measure kRow[] = {{"h", 0, kCoordinate}};
// For the effects just lengths are listed. Angles and percentages describe proportions and keep
// their meaning at another size.
constexpr Measure kShadow[] = {{"blurRad", 0, kCoordinate}, {"dist", 0, kCoordinate}};
constexpr Measure kRadius[] = {{"rad", 0, kCoordinate}};
constexpr Measure kBevel[] = {{"w", 0, kCoordinate}, {"h", 0, kCoordinate}};
constexpr Measure kDepth[] = {{"extrusionH", 0, kCoordinate}, {"contourW", 0, kCoordinate}};
// A tiled picture: its offset, and its scale of the picture's own size (thousandths of a percent).
constexpr Measure kTile[] = {{"tx", -kCoordinate, kCoordinate}, {"ty", -kCoordinate, kCoordinate},
                             {"sx", -kCoordinate32, kCoordinate32}, {"sy", -kCoordinate32, kCoordinate32}};

// Compares local names without a namespace, so the caller must have checked that the element is
// DrawingML. Unlisted names give an empty span and nothing is scaled; that covers spcPct and
// buSzPct, which are relative to text that is itself scaled. The spans point at the constant
// tables above and stay valid.
std::span<const Measure> measures_of(std::string_view element) {
    if (element == "rPr" || element == "defRPr" || element == "endParaRPr") return kRun;
    if (element == "pPr" || element == "defPPr" ||
        (element.size() == 7 && element.substr(0, 3) == "lvl" && element.substr(4) == "pPr"))
        return kParagraph;
    if (element == "tab") return kTab;
    if (element == "spcPts") return kPoints;
    if (element == "buSzPts") return kBulletPoints;
    for (std::string_view line : {"ln", "uLn", "lnL", "lnR", "lnT", "lnB", "lnTlToBr", "lnBlToTr"})
        if (element == line) return kLine;
    if (element == "bodyPr") return kBody;
    if (element == "tcPr") return kCell;
    if (element == "gridCol") return kColumn;
    if (element == "tr") return kRow;
    if (element == "outerShdw" || element == "innerShdw" || element == "prstShdw" || element == "reflection") return kShadow;
    if (element == "glow" || element == "softEdge") return kRadius;
    if (element == "bevelT" || element == "bevelB") return kBevel;
    if (element == "sp3d") return kDepth;
    if (element == "tile") return kTile;
    return {};
}

}  // namespace

// Returns the new tile, or null when the fill is not an a:blipFill, has no picture or already
// names a mode. The values written are the unscaled ones; scaling them is left to the caller, as
// fit_background_picture does through fit_tiles.
xmlNode* state_implicit_tile(xmlNode* blip_fill) {
    if (!xml::is_a(blip_fill, "blipFill") || !xml::first_a(blip_fill, "blip")) return nullptr;
    if (xml::first_a(blip_fill, "tile") || xml::first_a(blip_fill, "stretch")) return nullptr;
    xmlNode* tile = xmlNewNode(blip_fill->ns, xml::bad_cast("tile"));
    for (const auto& [name, value] : {std::pair{"tx", "0"}, {"ty", "0"}, {"sx", "100000"}, {"sy", "100000"}, {"flip", "none"},
                                      {"algn", "tl"}})
        xmlSetProp(tile, xml::bad_cast(name), xml::bad_cast(value));
    // After the picture and its source rectangle, the last children the fill can have.
    xmlAddChild(blip_fill, tile);
    return tile;
}

std::optional<Fit> fit_between(SlideSize from, SlideSize to) {
    // Sizes that are not positive are refused here, before they are divided by.
    if (from == to || from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0) return std::nullopt;
    Fit fit;
    // The smaller ratio lets the whole slide fit. From 9144000 x 6858000 to 12192000 x 6858000 the
    // ratios are 1.333 and 1, so the factor is 1, dx is 1524000 and dy is 0. A fit can thus move
    // without scaling, which is why callers test for a factor of 1 separately.
    fit.factor = std::min(static_cast<double>(to.width) / static_cast<double>(from.width),
                          static_cast<double>(to.height) / static_cast<double>(from.height));
    fit.dx = std::max<std::int64_t>(0, (to.width - scaled(from.width, fit.factor)) / 2);
    fit.dy = std::max<std::int64_t>(0, (to.height - scaled(from.height, fit.factor)) / 2);
    return fit;
}

// Multiplies what is written now, so it must run once per subtree: a size of 1800 at 0.75 becomes
// 1350, and a second run would make it 1013.
void scale_text_and_lines(xmlNode* node, double factor) {
    walk_within(node, [&](xmlNode* n) {
        if (!xml::in_a(n)) return;
        for (const Measure& m : measures_of(xml::local_name(n)))
            if (auto v = read_number(n, m.attr)) write_number(n, m.attr, scaled(*v, factor, m.low, m.high));
    });
}

void fit_shape(xmlNode* shape, const Fit& fit, bool placeholders_inherit) {
    // The box is placed even at a factor of 1, since the margins may still move it; the rest of
    // the work concerns sizes and can then be skipped.
    place(shape, fit);
    if (fit.factor == 1.0) return;
    make_defaults_explicit(shape, placeholders_inherit);
    scale_text_and_lines(shape, fit.factor);
}

void fit_control_pictures(xmlNode* controls, const Fit& fit) {
    // Gathered before fitting, because fit_shape can insert elements into the tree that is being
    // walked.
    std::vector<xmlNode*> pictures;
    for (xmlNode* c = controls ? controls->children : nullptr; c; c = c->next)
        walk_within(c, [&](xmlNode* n) {
            if (xml::is_p(n, "pic")) pictures.push_back(n);
        });
    for (xmlNode* pic : pictures) fit_shape(pic, fit);
}

void fit_design_part(xmlDoc* layout_or_master, const Fit& fit) {
    xmlNode* root = xmlDocGetRootElement(layout_or_master);
    if (!root) return;
    const auto kind = xml::local_name(root);
    // Placeholders on a master have nothing to inherit from, so their insets are written out
    // below; those of a layout inherit from its master.
    const bool master = kind == "sldMaster" || kind == "notesMaster" || kind == "handoutMaster";
    if (xmlNode* tree = xml::first_p(xml::first_p(root, "cSld"), "spTree")) {
        for (xmlNode* c = tree->children; c; c = c->next) {
            if (!xml::is_element(c) || is_tree_property(c)) continue;
            place(c, fit);
            if (fit.factor == 1.0) continue;
            make_defaults_explicit(c, !master);
            scale_text_and_lines(c, fit.factor);
        }
    }
    fit_control_pictures(xml::first_p(xml::first_p(root, "cSld"), "controls"), fit);
    if (fit.factor == 1.0) return;
    // A level of a master's style that sets no size has the default one, which shrinks or grows too.
    auto styles = [&](xmlNode* list) {
        for (xmlNode* level = list ? list->children : nullptr; level; level = level->next) {
            auto name = xml::local_name(level);
            // Restricted to the lvlNpPr elements: defPPr gets no default size, though sizes it
            // does state are scaled with the rest.
            if (xml::is_element(level) && name.size() == 7 && name.substr(0, 3) == "lvl") give_default_size(level);
        }
        scale_text_and_lines(list, fit.factor);
    };
    // Title, body and other text styles belong to a slide master, notesStyle to a notes master; on
    // a root without them these steps find nothing.
    if (xmlNode* tx = xml::first_p(root, "txStyles"))
        for (xmlNode* list = tx->children; list; list = list->next)
            if (xml::is_element(list) && xml::in_p(list) && xml::local_name(list) != "extLst") styles(list);
    styles(xml::first_p(root, "notesStyle"));
}

void fit_theme_styles(xmlDoc* theme, double factor) {
    xmlNode* root = theme ? xmlDocGetRootElement(theme) : nullptr;
    if (!root || factor == 1.0) return;
    xmlNode* scheme = xml::first_a(xml::first_a(root, "themeElements"), "fmtScheme");
    // Shapes refer to these lists by index, so a line whose shape states no width takes its width
    // from here and has to be scaled here. Tile scales are stated first, for the same reason as in
    // shapes.
    for (const char* list : {"fillStyleLst", "lnStyleLst", "effectStyleLst", "bgFillStyleLst"})
        if (xmlNode* styles = xml::first_a(scheme, list)) {
            state_tile_scales(styles);
            scale_text_and_lines(styles, factor);
        }
}

void fit_motion_paths(xmlNode* timing, SlideSize from, SlideSize to) {
    auto fit = fit_between(from, to);
    if (!fit) return;
    // Motion is given in fractions of the slide, so a fraction of the old width is turned into one
    // of the new page. From 9144000 x 6858000 to 12192000 x 6858000, sx is 0.75 and sy is 1: "M 0
    // 0 L 0.4 0.2" becomes "M 0 0 L 0.3 0.2". The margins play no part, as distances are scaled
    // and not positions.
    const double sx = static_cast<double>(from.width) * fit->factor / static_cast<double>(to.width);
    const double sy = static_cast<double>(from.height) * fit->factor / static_cast<double>(to.height);
    walk_within(timing, [&](xmlNode* n) {
        if (!xml::is_p(n, "animMotion")) return;
        if (xml::has_attr(n, "path")) {
            // Commands (M, L, C, Z, E) and numbers, the numbers alternately across and down.
            std::istringstream words(xml::attr(n, "path"));
            std::string word, path;
            // Carried over from one command to the next. This works because M, L and C take whole
            // pairs of numbers, so each command begins with an across value again; a word that is
            // not a number leaves it unchanged.
            bool across = true;
            while (words >> word) {
                double v = 0;
                auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
                if (ec == std::errc() && end == word.data() + word.size()) {
                    char text[32];
                    // Six significant digits, written with a point whatever the locale. to_chars
                    // adds no terminating zero, hence the end pointer in the assignment below.
                    auto written = std::to_chars(text, text + sizeof text, v * (across ? sx : sy), std::chars_format::general, 6);
                    word.assign(text, written.ptr);
                    across = !across;
                }
                path += (path.empty() ? "" : " ") + word;
            }
            xmlSetProp(n, xml::bad_cast("path"), xml::bad_cast(path.c_str()));
        }
        // A move by so much of the slide, and the centre of a turn.
        for (const char* name : {"by", "rCtr"})
            if (xmlNode* point = xml::first_p(n, name)) {
                // Integers in thousandths of a percent of the slide, so the same ratios apply:
                // x="50000" becomes 37500 at an sx of 0.75.
                if (auto x = read_number(point, "x")) write_number(point, "x", scaled(*x, sx));
                if (auto y = read_number(point, "y")) write_number(point, "y", scaled(*y, sy));
            }
    });
}

}  // namespace ooxml
