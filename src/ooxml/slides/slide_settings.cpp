// What a slide carries beyond its shapes: attributes, its own background, transition, animations,
// custom data and extensions.
#include <sstream>

#include "ooxml/slides/comments.hpp"
#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/look/fit/fitted_gradient.hpp"
#include "ooxml/look/fit/fitted_picture.hpp"
#include "ooxml/copy/output.hpp"
#include "ooxml/look/fit/scaling.hpp"
#include "ooxml/look/theme/slide_design.hpp"
#include "ooxml/source/source_internal.hpp"

namespace ooxml {

namespace {

xmlNode* copy_into(xmlDoc* doc, xmlNode* original) {
    xmlNode* copy = xmlDocCopyNode(original, doc, 1);
    if (!copy) throw PackageError("Brak pamięci przy kopiowaniu elementu " + std::string(xml::local_name(original)));
    return copy;
}

void append(xmlNode* parent, xmlNode* child, xmlNode* original) {
    xmlAddChild(parent, child);
    adopt_copied_element(child, original);
}

bool is_mc_element(const xmlNode* n, std::string_view name) {
    return xml::is_element(n) && xml::local_name(n) == name && xml::ns_href(n) == xml::NS_MC;
}

// An element of the slide's root that holds a transition, bare or inside markup compatibility.
bool holds_transition(xmlNode* n) {
    if (xml::is_p(n, "transition")) return true;
    if (!is_mc_element(n, "AlternateContent")) return false;
    for (xmlNode* c = n->children; c; c = c->next)
        for (xmlNode* g = xml::is_element(c) ? c->children : nullptr; g; g = g->next)
            if (xml::is_p(g, "transition")) return true;
    return false;
}

// --- background ----------------------------------------------------------------------------------

// The fill a p:bgRef stands for: entry idx of the theme's fill style lists (1..999 the fill styles,
// 1001.. the background fill styles), with the placeholder colour phClr replaced by the reference's
// own colour. Nothing when the theme has no such entry.
xmlNode* resolve_background_reference(xmlDoc* target, xmlNode* bg_ref, xmlDoc* theme) {
    long idx = std::strtol(xml::attr(bg_ref, "idx").c_str(), nullptr, 10);
    xmlNode* fmt = xml::first_a(xml::first_a(xmlDocGetRootElement(theme), "themeElements"), "fmtScheme");
    xmlNode* list = nullptr;
    long position = 0;
    if (idx >= 1001) {
        list = xml::first_a(fmt, "bgFillStyleLst");
        position = idx - 1001;
    } else if (idx >= 1 && idx <= 999) {
        list = xml::first_a(fmt, "fillStyleLst");
        position = idx - 1;
    } else {
        return xmlNewNode(nullptr, xml::bad_cast("noFill"));  // 0 and 1000: no background
    }
    xmlNode* style = nullptr;
    for (xmlNode* c = list ? list->children : nullptr; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        if (position-- == 0) {
            style = c;
            break;
        }
    }
    if (!style) return nullptr;
    xmlNode* fill = copy_into(target, style);
    xmlNode* colour = nullptr;
    for (xmlNode* c = bg_ref->children; c && !colour; c = c->next)
        if (xml::is_element(c)) colour = c;
    std::vector<xmlNode*> placeholders;
    walk_within(fill, [&](xmlNode* n) {
        if (xml::is_a(n, "schemeClr") && xml::attr(n, "val") == "phClr") placeholders.push_back(n);
    });
    for (xmlNode* ph : placeholders) {
        if (!colour) continue;
        xmlNode* replacement = copy_into(target, colour);
        // The style's own transforms (tint, shade, ...) apply on top of the reference's colour.
        while (xmlNode* t = ph->children) {
            xmlUnlinkNode(t);
            xmlAddChild(replacement, t);
        }
        xmlReplaceNode(ph, replacement);
        xmlFreeNode(ph);
    }
    return fill;
}

// Defines on the new slide, now, every relationship that references in `node` name on the source
// part `owner` (a layout, master or theme, whose relationships the slide's own walk does not see).
// Throws PackageError when one cannot be carried.
void carry_references_now(Output& d, SourceCopy& src, const PartName& owner, Slide::Impl& t, xmlNode* node) {
    const Relationships& owner_rels = src.package->rels(owner);
    std::vector<std::pair<xmlNode*, xmlAttr*>> refs;
    walk_within(node, [&](xmlNode* n) {
        for (xmlAttr* a = n->properties; a; a = a->next)
            if (xml::is_r_namespace(a->ns)) refs.emplace_back(n, a);
    });
    for (auto [n, a] : refs) {
        xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
        std::string id = xml::to_string(v);
        xmlFree(v);
        const Relationship* rel = owner_rels.find(id);
        std::string now = rel ? d.carry_relationship(src, owner, *rel, t.part, t.rels) : std::string();
        if (now.empty()) throw PackageError("odwołanie " + id + " części " + src.package->describe(owner));
        xmlSetNsProp(n, a->ns, a->name, xml::bad_cast(now.c_str()));
    }
}

// --- animations ----------------------------------------------------------------------------------

bool has_ancestor(const xmlNode* n, std::string_view name) {
    for (const xmlNode* p = n->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent)
        if (xml::is_p(p, name)) return true;
    return false;
}

// The time node that stands or falls with a shape it names: the p:par of one effect (its p:cTn names a
// preset or an effect node type), or the interactive sequence whose trigger the shape is.
xmlNode* effect_of(xmlNode* n) {
    for (xmlNode* p = n->parent; p && p->type == XML_ELEMENT_NODE; p = p->parent) {
        const bool par = xml::is_p(p, "par");
        if (!par && !xml::is_p(p, "seq")) continue;
        xmlNode* ctn = xml::first_p(p, "cTn");
        std::string type = xml::attr(ctn, "nodeType");
        if (par && (xml::has_attr(ctn, "presetClass") || type == "clickEffect" || type == "withEffect" || type == "afterEffect"))
            return p;
        if (!par && type == "interactiveSeq") return p;
    }
    return nullptr;
}

bool has_element_children(const xmlNode* n) {
    for (const xmlNode* c = n->children; c; c = c->next)
        if (xml::is_element(c)) return true;
    return false;
}

// Removes `node`, then every time container left without children above it.
void remove_time_node(xmlNode* node) {
    xmlNode* parent = node->parent;
    remove_element(node);
    while (parent && xml::is_p(parent, "childTnLst") && !has_element_children(parent)) {
        xmlNode* ctn = parent->parent;
        xmlNode* container = ctn ? ctn->parent : nullptr;  // p:par or p:seq
        if (!container || !(xml::is_p(container, "par") || xml::is_p(container, "seq"))) break;
        parent = container->parent;
        remove_element(container);
    }
}

bool names_a_shape(const std::string& spid, const Slide::Impl& t) {
    char* end = nullptr;
    unsigned long id = std::strtoul(spid.c_str(), &end, 10);
    return !spid.empty() && !*end && t.shape_ids.count(static_cast<std::uint32_t>(id));
}

// The first element whose spid attribute names no shape of the copied slide.
xmlNode* next_dangling_target(xmlNode* timing, const Slide::Impl& t) {
    xmlNode* found = nullptr;
    walk_within(timing, [&](xmlNode* n) {
        if (!found && xml::has_attr(n, "spid") && !names_a_shape(xml::attr(n, "spid"), t)) found = n;
    });
    return found;
}

// Shape references of the animations follow the copies' ids; an effect or build entry whose shape is
// not on the copied slide is dropped. Returns false when no animation is left.
bool fix_animation_targets(xmlNode* timing, const Slide::Impl& t, std::size_t& dropped) {
    walk_within(timing, [&](xmlNode* n) {
        if (!xml::has_attr(n, "spid")) return;
        if (auto it = t.renamed_shape_ids.find(xml::attr(n, "spid")); it != t.renamed_shape_ids.end())
            xmlSetProp(n, xml::bad_cast("spid"), xml::bad_cast(it->second.c_str()));
    });
    while (xmlNode* n = next_dangling_target(timing, t)) {
        ++dropped;
        if (has_ancestor(n, "bldLst")) {
            xmlNode* entry = n;
            while (entry->parent && !xml::is_p(entry->parent, "bldLst")) entry = entry->parent;
            xmlNode* list = entry->parent;
            remove_element(entry);
            if (list && !has_element_children(list)) remove_element(list);
        } else if (xmlNode* effect = effect_of(n)) {
            remove_time_node(effect);
        } else {
            return false;  // a reference outside any effect: the tree cannot be mended
        }
    }
    xmlNode* tn_list = xml::first_p(timing, "tnLst");
    return tn_list ? has_element_children(tn_list) : has_element_children(timing);
}

// The extension that relates a slide to its threaded comments is written by the comment copier, which
// carries the comments with their authors; a raw copy here would carry the part a second time. Returns
// false when the list is left empty (and removed).
bool drop_comment_reference(xmlNode* ext_list) {
    for (xmlNode* c = ext_list->children; c;) {
        xmlNode* next = c->next;
        if (xml::is_p(c, "ext") && xml::attr(c, "uri") == kCommentRelExtension) remove_element(c);
        c = next;
    }
    if (has_element_children(ext_list)) return true;
    remove_element(ext_list);
    return false;
}

}  // namespace

PartName theme_of_slide(SourcePresentation::Impl& pres, const PartName& slide) {
    PartName master = pres.master_of(pres.layout_of(slide));
    if (master.empty()) return {};
    const Relationship* rel = pres.package->rels(master).find_type("theme");
    if (!rel || rel->external) return {};
    auto target = resolve_target(master, rel->target);
    return target && pres.package->has_part(*target) ? *target : PartName();
}

CarryReport Document::copy_slide_settings(Slide& target, const SourceSlide& source) {
    CarryReport report;
    Output& d = *impl_;
    Slide::Impl& t = target.impl();
    SourceSlide::Impl& s = source.impl();
    SourcePresentation::Impl& pres = s.presentation->impl();
    SourceCopy& src = d.copying_from(*s.presentation);
    const std::string where = pres.package->describe(s.part);

    xmlDoc* doc = t.doc.get();
    xmlNode* root = xmlDocGetRootElement(doc);
    xmlNode* src_root = xmlDocGetRootElement(s.doc.get());
    xmlNode* c_sld = xml::first_p(root, "cSld");
    xmlNode* src_c_sld = xml::first_p(src_root, "cSld");

    for (const char* name : {"show", "showMasterSp", "showMasterPhAnim"})
        if (xml::has_attr(src_root, name)) xmlSetProp(root, xml::bad_cast(name), xml::bad_cast(xml::attr(src_root, name).c_str()));
    if (xml::has_attr(src_c_sld, "name"))
        xmlSetProp(c_sld, xml::bad_cast("name"), xml::bad_cast(xml::attr(src_c_sld, "name").c_str()));

    // The background the slide shows, its own or the one its layout or master gives it: a slide that
    // keeps its design has taken its own as it is, and a plain colour of its own is set by the engine.
    if (!t.keep_source) {
        SlideDesign design = design_of(pres, s.part);
        for (const std::string& problem : design.problems)
            if (src.design_warnings.insert(problem).second) report.warnings.push_back(problem);
        ShownBackground shown = shown_background(src_root, s.part, design);
        xmlNode* src_bg = shown.bg;
        xmlNode* bg_pr = xml::first_p(src_bg, "bgPr");
        xmlNode* bg_ref = xml::first_p(src_bg, "bgRef");
        const bool own = shown.owner == s.part;
        xmlNode* bg = nullptr;
        try {
            const xmlNode* own_solid = own && bg_pr ? xml::first_a(bg_pr, "solidFill") : nullptr;
            if (!src_bg || (own_solid && is_opaque_fill(own_solid))) {
                // None anywhere, or a plain colour of the slide's own, which the engine has set.
            } else if (bg_pr) {
                bg = copy_into(doc, src_bg);
                // Fitted while it still names its picture by the relationships of the part it came from.
                if (t.fit)
                    fit_background_picture(bg, s.presentation->slide_size(), d.slide_size(),
                                           pictures_of(*pres.package, shown.owner));
                // A picture of the layout's or master's background is among their relationships.
                if (!own) carry_references_now(d, src, shown.owner, t, bg);
            } else if (bg_ref) {
                // The merged document's theme would give another fill: the source theme's is written out.
                if (!design.theme_doc) throw PackageError("brak motywu");
                xmlNode* fill = resolve_background_reference(doc, bg_ref, design.theme_doc);
                if (!fill) throw PackageError("motyw nie ma stylu tła " + xml::attr(bg_ref, "idx"));
                xmlNsPtr p_ns = xmlSearchNsByHref(doc, root, xml::bad_cast(xml::NS_P));
                xmlNsPtr a_ns = xmlSearchNsByHref(doc, root, xml::bad_cast(xml::NS_A));
                bg = xmlNewDocNode(doc, p_ns, xml::bad_cast("bg"), nullptr);  // of the slide, like the fill put in it
                xmlNode* pr = xmlNewChild(bg, p_ns, xml::bad_cast("bgPr"), nullptr);
                xmlAddChild(pr, fill);
                if (!fill->ns) xmlSetNs(fill, a_ns);
                xmlNewChild(pr, a_ns, xml::bad_cast("effectLst"), nullptr);
                if (t.fit)
                    fit_background_picture(bg, s.presentation->slide_size(), d.slide_size(),
                                           pictures_of(*pres.package, design.theme));
                // Pictures of the style are the theme's relationships, carried here at once.
                carry_references_now(d, src, design.theme, t, fill);
            }
        } catch (const PackageError& e) {
            if (bg) xmlFreeNode(bg);
            bg = nullptr;
            report.warnings.push_back("Tło slajdu " + where + " pominięte: " + e.what());
        }
        if (bg) {
            if (xmlNode* old = xml::first_p(c_sld, "bg")) remove_element(old);
            if (c_sld->children) xmlAddPrevSibling(c_sld->children, bg);
            else xmlAddChild(c_sld, bg);
            adopt_copied_element(bg, bg_pr ? src_bg : bg_ref);
            freeze_theme_references(bg, s.colors);
            if (t.fit) fit_background_gradient(bg, s.presentation->slide_size(), d.slide_size());
            if (bg_pr && own) t.copied.push_back(bg);
        }
    }

    // Custom data, controls and extensions of the common slide data follow the shape tree.
    for (xmlNode* c = src_c_sld ? src_c_sld->children : nullptr; c; c = c->next) {
        if (!(xml::is_p(c, "custDataLst") || xml::is_p(c, "controls") || xml::is_p(c, "extLst"))) continue;
        xmlNode* copy = copy_into(doc, c);
        append(c_sld, copy, c);
        if (t.fit && xml::is_p(c, "controls")) fit_control_pictures(copy, *t.fit);
        t.copied.push_back(copy);
    }

    // Root markup compatibility: what the copies may ignore stays ignorable.
    if (xmlChar* ignorable = xmlGetNsProp(src_root, xml::bad_cast("Ignorable"), xml::bad_cast(xml::NS_MC))) {
        std::istringstream words(xml::to_string(ignorable));
        xmlFree(ignorable);
        std::string word, kept;
        while (words >> word) {
            xmlNs* original = xmlSearchNs(s.doc.get(), src_root, xml::bad_cast(word.c_str()));
            if (!original || !original->href) continue;
            if (!xmlSearchNs(doc, root, xml::bad_cast(word.c_str())))
                xmlNewNs(root, original->href, xml::bad_cast(word.c_str()));
            kept += (kept.empty() ? "" : " ") + word;
        }
        if (!kept.empty()) {
            xmlNs* mc = xmlSearchNsByHref(doc, root, xml::bad_cast(xml::NS_MC));
            if (!mc) mc = xmlNewNs(root, xml::bad_cast(xml::NS_MC), xml::bad_cast("mc"));
            xmlSetNsProp(root, mc, xml::bad_cast("Ignorable"), xml::bad_cast(kept.c_str()));
        }
    }

    // Transition, animations and the slide's extensions, in the order the schema gives them.
    for (xmlNode* c = src_root->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        const bool timing = xml::is_p(c, "timing");
        if (!(holds_transition(c) || timing || xml::is_p(c, "extLst"))) continue;
        xmlNode* copy = copy_into(doc, c);
        append(root, copy, c);
        if (xml::is_p(c, "extLst") && !drop_comment_reference(copy)) continue;
        if (timing) {
            std::size_t dropped = 0;
            bool left = fix_animation_targets(copy, t, dropped);
            if (dropped)
                report.warnings.push_back("Animacje slajdu " + where + " odwołują się do kształtów, których nie ma (" +
                                          std::to_string(dropped) + "); pominięto je");
            if (!left) {
                remove_element(copy);
                continue;
            }
            // Motion paths are drawn in fractions of the slide: a slide fitted into another size redraws them.
            if (t.fit) fit_motion_paths(copy, s.presentation->slide_size(), d.slide_size());
        }
        if (!t.keep_source) freeze_theme_references(copy, s.colors);
        t.copied.push_back(copy);
    }
    return report;
}

}  // namespace ooxml
