// Building new slide content: background, text boxes, pictures.
#include <fstream>

#include "ooxml/copy/output.hpp"
#include "ooxml/platform/platform.hpp"

namespace ooxml {

Slide::Slide(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Slide::~Slide() = default;

const std::string& Slide::part_name() const { return impl_->part.str(); }

// Counts the tree's element children except the group's own property elements and extLst. A tree
// of nvGrpSpPr, grpSpPr, one sp and one pic gives 2, and a slide without a tree gives 0.
std::size_t Slide::shape_count() const {
    std::size_t n = 0;
    if (!impl_->sp_tree) return n;
    for (xmlNode* c = impl_->sp_tree->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        auto name = xml::local_name(c);
        if (xml::in_p(c) && (name == "nvGrpSpPr" || name == "grpSpPr" || name == "extLst")) continue;
        ++n;
    }
    return n;
}

namespace {

// Looks up a namespace already in scope at the root and declares nothing itself. The result is
// null when href is not bound there.
xmlNsPtr ns_of(xmlNode* root, const char* href) {
    return xmlSearchNsByHref(root->doc, root, xml::bad_cast(href));
}

xmlNode* add(xmlNode* parent, xmlNsPtr ns, const char* name) { return xmlNewChild(parent, ns, xml::bad_cast(name), nullptr); }

void set(xmlNode* node, const char* name, const std::string& value) {
    xmlSetProp(node, xml::bad_cast(name), xml::bad_cast(value.c_str()));
}

// Appends a shape to the tree, before its extLst when it has one.
void append_shape(xmlNode* tree, xmlNode* shape) {
    if (xmlNode* ext = xml::first_p(tree, "extLst")) xmlAddPrevSibling(ext, shape);
    else xmlAddChild(tree, shape);
}

// Skips ids already in use, then reserves the one it returns. With next_shape_id at 4 and ids 4
// and 5 taken, it returns 6 and leaves the counter at 7.
std::uint32_t take_shape_id(Slide::Impl& s) {
    while (s.shape_ids.count(s.next_shape_id)) ++s.next_shape_id;
    s.shape_ids.insert(s.next_shape_id);
    return s.next_shape_id++;
}

// Callers run this on an empty spPr, because the schema puts the transform first, then the
// geometry, then any fill.
void add_xfrm(xmlNode* sp_pr, xmlNsPtr a, const Rect& r) {
    xmlNode* xfrm = add(sp_pr, a, "xfrm");
    xmlNode* off = add(xfrm, a, "off");
    set(off, "x", std::to_string(r.left));
    set(off, "y", std::to_string(r.top));
    xmlNode* ext = add(xfrm, a, "ext");
    set(ext, "cx", std::to_string(r.width));
    set(ext, "cy", std::to_string(r.height));
    xmlNode* geom = add(sp_pr, a, "prstGeom");
    set(geom, "prst", "rect");
    add(geom, a, "avLst");
}

// Text may hold characters XML 1.0 cannot carry; they are dropped.
std::string xml_safe(const std::string& text) {
    std::string out;
    // The byte must be unsigned: UTF-8 multi-byte characters consist of bytes from 0x80 up, which
    // a signed char would make negative, and the test would drop them.
    for (unsigned char c : text)
        if (c >= 0x20 || c == '\t') out += static_cast<char>(c);
    return out;
}

}  // namespace

void Slide::set_background(Color color) {
    xmlNode* root = xmlDocGetRootElement(impl_->doc.get());
    xmlNsPtr p = ns_of(root, xml::NS_P), a = ns_of(root, xml::NS_A);
    xmlNode* c_sld = xml::first_p(root, "cSld");
    if (xmlNode* old = xml::first_p(c_sld, "bg")) {
        // Unlinking comes first, since xmlFreeNode does not detach the node and the tree would
        // keep a pointer to freed memory.
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNode* bg = xmlNewNode(p, xml::bad_cast("bg"));
    xmlNode* bg_pr = add(bg, p, "bgPr");
    xmlNode* fill = add(bg_pr, a, "solidFill");
    set(add(fill, a, "srgbClr"), "val", color.hex());
    // An empty effect list means no effects; the schema places it after the fill.
    add(bg_pr, a, "effectLst");
    // The background has to be the first child of cSld, ahead of the shape tree.
    if (c_sld->children) xmlAddPrevSibling(c_sld->children, bg);
    else xmlAddChild(c_sld, bg);
}

// Builds the shape detached and hangs it in the tree as the last step. From then on the slide's
// document owns the node that the returned TextBox works on.
TextBox Slide::add_text_box(Rect rect) {
    xmlNode* root = xmlDocGetRootElement(impl_->doc.get());
    xmlNsPtr p = ns_of(root, xml::NS_P), a = ns_of(root, xml::NS_A);
    // The visible name counts one lower than the id, so id 2 becomes "TextBox 1".
    std::uint32_t id = take_shape_id(*impl_);
    xmlNode* sp = xmlNewNode(p, xml::bad_cast("sp"));
    xmlNode* nv = add(sp, p, "nvSpPr");
    xmlNode* c_nv_pr = add(nv, p, "cNvPr");
    set(c_nv_pr, "id", std::to_string(id));
    set(c_nv_pr, "name", "TextBox " + std::to_string(id - 1));
    set(add(nv, p, "cNvSpPr"), "txBox", "1");
    add(nv, p, "nvPr");
    xmlNode* sp_pr = add(sp, p, "spPr");
    add_xfrm(sp_pr, a, rect);
    add(sp_pr, a, "noFill");
    // The schema fixes the order bodyPr, lstStyle, paragraphs, and asks for at least one
    // paragraph. The empty one also gives first_paragraph something to find before set_text is
    // called.
    xmlNode* body = add(sp, p, "txBody");
    xmlNode* body_pr = add(body, a, "bodyPr");
    set(body_pr, "wrap", "none");
    set(body_pr, "rtlCol", "0");
    add(body_pr, a, "spAutoFit");
    add(body, a, "lstStyle");
    add(body, a, "p");
    append_shape(impl_->sp_tree, sp);
    return TextBox(sp);
}

// Replaces the paragraphs but keeps bodyPr, so the wrap setting survives. The old paragraph nodes
// are freed: take first_paragraph again after this call, and format after setting text, because
// formatting is stored on the runs.
void TextBox::set_text(const std::string& text) {
    auto* sp = static_cast<xmlNode*>(node_);
    xmlNode* body = xml::first_p(sp, "txBody");
    xmlNsPtr a = xmlSearchNsByHref(sp->doc, sp, xml::bad_cast(xml::NS_A));
    // One paragraph: formatting the first paragraph then covers the whole text.
    for (xmlNode* old = xml::first_a(body, "p"); old; old = xml::first_a(body, "p")) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    xmlNode* para = add(body, a, "p");
    std::string line;
    auto flush_run = [&]() {
        // An empty line makes no run, only its break: "a\n\nb" becomes run, break, break, run.
        if (line.empty()) return;
        xmlNode* run = add(para, a, "r");
        set(add(run, a, "rPr"), "lang", "pl-PL");
        // xmlNewTextChild escapes markup characters, so "A & B" is kept as typed; xmlNewChild
        // would read the ampersand as the start of an entity.
        xmlNode* t = xmlNewTextChild(run, a, xml::bad_cast("t"), xml::bad_cast(xml_safe(line).c_str()));
        (void)t;
        line.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n' || c == '\v') {
            // A CR LF pair counts as one break, so "a\r\nb" gives two runs with a single br
            // between them.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flush_run();
            set(add(add(para, a, "br"), a, "rPr"), "lang", "pl-PL");
        } else {
            line += c;
        }
    }
    // The last line has no break after it to trigger the flush. endParaRPr must then close the
    // paragraph.
    flush_run();
    set(add(para, a, "endParaRPr"), "lang", "pl-PL");
}

void TextBox::set_word_wrap(bool wrap) {
    auto* sp = static_cast<xmlNode*>(node_);
    xmlNode* body_pr = xml::first_a(xml::first_p(sp, "txBody"), "bodyPr");
    set(body_pr, "wrap", wrap ? "square" : "none");
}

Paragraph TextBox::first_paragraph() {
    auto* sp = static_cast<xmlNode*>(node_);
    return Paragraph(xml::first_a(xml::first_p(sp, "txBody"), "p"));
}

namespace {

// The run properties of every run, break and the paragraph end, created where missing.
template <typename F>
void for_each_rpr(xmlNode* para, F&& f) {
    // New rPr elements reuse the namespace already in scope at the paragraph.
    xmlNsPtr a = xmlSearchNsByHref(para->doc, para, xml::bad_cast(xml::NS_A));
    for (xmlNode* c = para->children; c; c = c->next) {
        if (!xml::is_element(c)) continue;
        auto name = xml::local_name(c);
        if (name == "endParaRPr") {
            // endParaRPr holds the properties itself, so it goes to f directly instead of being
            // searched for an rPr child.
            f(c, a);
        } else if (name == "r" || name == "br" || name == "fld") {
            xmlNode* rpr = xml::first_a(c, "rPr");
            if (!rpr) {
                rpr = xmlNewNode(a, xml::bad_cast("rPr"));
                // rPr has to come before the run's text element.
                if (c->children) xmlAddPrevSibling(c->children, rpr);
                else xmlAddChild(c, rpr);
            }
            f(rpr, a);
        }
    }
}

}  // namespace

void Paragraph::set_centered() {
    auto* para = static_cast<xmlNode*>(node_);
    xmlNsPtr a = xmlSearchNsByHref(para->doc, para, xml::bad_cast(xml::NS_A));
    // An existing pPr is reused, so repeated calls leave one; a new one must be the paragraph's
    // first child.
    xmlNode* ppr = xml::first_a(para, "pPr");
    if (!ppr) {
        ppr = xmlNewNode(a, xml::bad_cast("pPr"));
        if (para->children) xmlAddPrevSibling(para->children, ppr);
        else xmlAddChild(para, ppr);
    }
    set(ppr, "algn", "ctr");
}

// The sz attribute is in hundredths of a point: 18 points are written as 1800.
void Paragraph::set_font_size(int points) {
    for_each_rpr(static_cast<xmlNode*>(node_), [points](xmlNode* rpr, xmlNsPtr) { set(rpr, "sz", std::to_string(points * 100)); });
}

// False is written out as "0" instead of removing the attribute, so bold inherited from a style is
// switched off too.
void Paragraph::set_bold(bool bold) {
    for_each_rpr(static_cast<xmlNode*>(node_), [bold](xmlNode* rpr, xmlNsPtr) { set(rpr, "b", bold ? "1" : "0"); });
}

void Paragraph::set_color(Color color) {
    for_each_rpr(static_cast<xmlNode*>(node_), [color](xmlNode* rpr, xmlNsPtr a) {
        // Earlier fills go first, so that calling this twice does not leave two in one rPr.
        for (xmlNode* old = xml::first_a(rpr, "solidFill"); old; old = xml::first_a(rpr, "solidFill")) {
            xmlUnlinkNode(old);
            xmlFreeNode(old);
        }
        // a:solidFill comes before the font elements in a:rPr.
        xmlNode* fill = xmlNewNode(a, xml::bad_cast("solidFill"));
        set(add(fill, a, "srgbClr"), "val", color.hex());
        if (rpr->children) xmlAddPrevSibling(rpr->children, fill);
        else xmlAddChild(rpr, fill);
    });
}

namespace {

struct ImageKind {
    const char* extension;
    const char* content_type;
};

// The picture's real format, from its first bytes.
std::optional<ImageKind> sniff_image(const std::filesystem::path& file) {
    // The file's extension plays no part: a JPEG named photo.png is stored as jpeg.
    std::ifstream in(file, std::ios::binary);
    unsigned char h[12] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    // Each test below checks this count first, so a short, empty or unopened file falls through to
    // nullopt.
    auto got = in.gcount();
    if (got >= 8 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G' && h[4] == 0x0D && h[5] == 0x0A)
        return ImageKind{"png", "image/png"};
    if (got >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF) return ImageKind{"jpeg", "image/jpeg"};
    if (got >= 6 && h[0] == 'G' && h[1] == 'I' && h[2] == 'F' && h[3] == '8' && (h[4] == '7' || h[4] == '9') && h[5] == 'a')
        return ImageKind{"gif", "image/gif"};
    if (got >= 2 && h[0] == 'B' && h[1] == 'M') return ImageKind{"bmp", "image/bmp"};
    return std::nullopt;
}

}  // namespace

// The path checks and the format test throw before a part, relationship or shape is added, so a
// rejected image leaves the slide as it was.
void Slide::add_picture(const std::filesystem::path& image, Rect rect) {
    Output& d = *impl_->owner;
    std::error_code ec;
    // The resolved path is the key for reuse, so one file reached through a relative path or a
    // symlink is recognised as the same picture.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(image), ec);
    if (ec || !std::filesystem::is_regular_file(canonical, ec))
        throw PackageError("Nie można odczytać obrazu: " + platform::text(image));
    if (!platform::readable(canonical)) throw PackageError("Brak uprawnień do odczytu obrazu: " + platform::text(image));

    PartName media;
    // A picture already stored in the output is shared; this call then adds just a relationship
    // and a shape.
    if (const PartName* stored = d.stored_picture(canonical.string())) {
        media = *stored;
    } else {
        auto kind = sniff_image(canonical);
        if (!kind)
            throw PackageError("Plik nie jest obrazem w obsługiwanym formacie (JPEG, PNG, BMP, GIF): " + platform::text(image));
        media = d.allocate_name("/ppt/media/", "image", kind->extension);
        OutputPart part;
        part.name = media;
        // The part records the path; apart from the first bytes, the picture is not read here.
        part.file = canonical;
        d.add_part(std::move(part));
        d.add_content_type(media, kind->content_type);
        d.remember_picture(canonical.string(), media);
    }
    // Each call gets a relationship of its own, even when the same picture appears twice on the
    // slide. The target is written relative to the slide's part.
    std::string rid = impl_->rels.next_id();
    impl_->rels.add({rid, std::string(REL_BASE) + "image", relative_target(impl_->part, media), false});

    xmlNode* root = xmlDocGetRootElement(impl_->doc.get());
    xmlNsPtr p = ns_of(root, xml::NS_P), a = ns_of(root, xml::NS_A), r = ns_of(root, xml::NS_R);
    std::uint32_t id = take_shape_id(*impl_);
    xmlNode* pic = xmlNewNode(p, xml::bad_cast("pic"));
    xmlNode* nv = add(pic, p, "nvPicPr");
    xmlNode* c_nv_pr = add(nv, p, "cNvPr");
    set(c_nv_pr, "id", std::to_string(id));
    set(c_nv_pr, "name", "Picture " + std::to_string(id - 1));
    set(c_nv_pr, "descr", image.filename().string());
    set(add(add(nv, p, "cNvPicPr"), a, "picLocks"), "noChangeAspect", "1");
    add(nv, p, "nvPr");
    xmlNode* blip_fill = add(pic, p, "blipFill");
    xmlNode* blip = add(blip_fill, a, "blip");
    // embed must be in the relationships namespace, hence xmlSetNsProp and not set(). Its value is
    // the id added to the slide's relationships above.
    xmlSetNsProp(blip, r, xml::bad_cast("embed"), xml::bad_cast(rid.c_str()));
    // Stretching to fillRect scales the picture to the whole of rect, even where the proportions
    // differ.
    add(add(blip_fill, a, "stretch"), a, "fillRect");
    add_xfrm(add(pic, p, "spPr"), a, rect);
    append_shape(impl_->sp_tree, pic);
}

}  // namespace ooxml
