// The services of the output that the copiers use: part names, the package being written, the
// copying state of each source deck, the template's theme and parts.
#include "ooxml/copy/output.hpp"

#include <algorithm>

#include "ooxml/package/xml_walk.hpp"
#include "ooxml/source/source_internal.hpp"
#include "ooxml/source/template.hpp"

namespace ooxml {

namespace {

bool plain_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

PartName Document::Impl::allocate_name(const std::string& folder, const std::string& stem, const std::string& extension) {
    // One counter per folder and stem, whatever the extension: image1.png, image2.jpeg, ... Names made
    // here never meet one another (a stem does not end in a digit, and each counter only goes up), so
    // they are checked against the names taken otherwise (the template's, fixed ones) but not
    // recorded: a merge of thousands of slides would hold every one of them.
    std::string pattern = ascii_lower(folder + stem);
    unsigned& n = name_counters[pattern];
    if (n == 0) n = 1;
    for (;; ++n) {
        PartName candidate = PartName::from_entry(folder + stem + std::to_string(n) + (extension.empty() ? "" : "." + extension));
        if (!used_names.count(candidate.key())) {
            ++n;
            return candidate;
        }
    }
}

PartName Document::Impl::allocate_like(const PartName& source) {
    std::string file = source.file_name();
    std::string ext;
    if (auto dot = file.rfind('.'); dot != std::string::npos) {
        ext = file.substr(dot + 1);
        file = file.substr(0, dot);
    }
    while (!file.empty() && file.back() >= '0' && file.back() <= '9') file.pop_back();
    // New names stay plain ASCII, so relationship targets need no escaping; the folder is kept.
    std::erase_if(file, [](char c) { return !plain_char(c); });
    std::erase_if(ext, [](char c) { return !plain_char(c); });
    // Digits bared by the filter go too: the stem must not end in one (see allocate_name).
    while (!file.empty() && file.back() >= '0' && file.back() <= '9') file.pop_back();
    if (file.empty()) file = "part";
    std::string folder = source.folder();
    // An unusual folder name is not worth escaping.
    if (!std::all_of(folder.begin(), folder.end(), [](char c) { return c == '/' || plain_char(c); })) folder = "/ppt/media/";
    return allocate_name(folder, file, ext);
}
PartName Document::Impl::SlideEntry::part() const {
    if (slide) return slide->impl().part;
    return PartName::from_entry(number ? "ppt/slides/slide" + std::to_string(number) + ".xml" : entry);
}

SlideSize Document::Impl::slide_size() const {
    xmlNode* sz = xml::first_p(xmlDocGetRootElement(presentation.get()), "sldSz");
    return {std::stoll(xml::attr(sz, "cx")), std::stoll(xml::attr(sz, "cy"))};
}

xmlNode* Document::Impl::default_text_style() {
    return xml::first_p(xmlDocGetRootElement(presentation.get()), "defaultTextStyle");
}

xmlNode* Document::Impl::other_text_style() {
    xmlDoc* master = template_master();
    return master ? xml::first_p(xml::first_p(xmlDocGetRootElement(master), "txStyles"), "otherStyle") : nullptr;
}

const PartName* Document::Impl::stored_picture(const std::string& path) const {
    auto it = pictures_by_path.find(path);
    return it == pictures_by_path.end() ? nullptr : &it->second;
}

void Document::Impl::remember_picture(const std::string& path, const PartName& part) {
    pictures_by_path.emplace(path, part);
}

OutputPart* Document::Impl::template_table_styles() {
    const Relationship* rel = presentation_rels.find_type("tableStyles");
    auto name = rel ? resolve_target(presentation_part, rel->target) : std::nullopt;
    if (!name) return nullptr;
    for (OutputPart& p : template_parts)
        if (p.name == *name) return &p;
    return nullptr;
}

void Document::Impl::drop_template_parts(const std::set<std::string>& keys) {
    std::erase_if(template_parts, [&](const OutputPart& p) {
        if (!keys.count(p.name.key())) return false;
        content_types.remove(p.name);
        return true;
    });
}

ZipWriter& Document::Impl::zip() {
    if (!output) output = std::make_unique<OutputPackage>(planned_output);
    return output->zip();
}
void Document::Impl::write_finished_parts() {
    if (parts.empty()) return;
    ZipWriter& out = zip();
    for (const OutputPart& p : parts) {
        if (!p.file.empty()) out.add_file(p.name.entry(), p.file);
        else out.add(p.name.entry(), p.data);
    }
    std::vector<OutputPart>().swap(parts);
}
void Document::Impl::begin_source(SourcePresentation& source, const std::vector<std::size_t>* chosen) {
    // The deck before is done with: its parts are in the output, so its package is let go (and its
    // file closed once the caller lets go of it too); only its small per-deck records stay.
    if (current) {
        write_finished_parts();
        current->package.reset();
        std::map<std::string, PartName>().swap(current->slide_names);
        std::map<std::string, PartName>().swap(current->copied_parts);
        std::set<std::string>().swap(current->checked);
    }
    // Only a deck's own reserved names can be taken twice, by a deck that lists a slide twice.
    std::set<std::string>().swap(slide_parts);
    auto copy = std::make_unique<SourceCopy>();
    copy->package = source.impl().package;
    // A slide chosen twice keeps the name for its first copy, which links to it then reach.
    const auto reserve = [&](const PartName& slide) {
        if (!copy->slide_names.count(slide.key()))
            copy->slide_names.emplace(slide.key(), allocate_name("/ppt/slides/", "slide", "xml"));
    };
    if (chosen) {
        for (std::size_t i : *chosen) reserve(source.impl().slides.at(i));
    } else {
        for (const auto& slide : source.impl().slides) reserve(slide);
    }
    sources.push_back(std::move(copy));
    current = sources.back().get();
}

SourceCopy& Document::Impl::copying_from(SourcePresentation& source) {
    if (!current || current->package != source.impl().package) begin_source(source);
    return *current;
}
xmlDoc* Document::Impl::template_theme() {
    if (!shown_theme) {
        for (const auto& file : builtin_template::files_list())
            if (file.name == "ppt/theme/theme1.xml") shown_theme = xml::parse(file.data, "ppt/theme/theme1.xml");
        // Compared entry by entry with the themes of source decks, which are read without their
        // indentation: the template's own must be too, or no entry would ever be the same.
        if (shown_theme) drop_indentation(xmlDocGetRootElement(shown_theme.get()));
    }
    return shown_theme.get();
}

xmlDoc* Document::Impl::template_master() {
    if (!shown_master)
        for (const auto& file : builtin_template::files_list())
            if (file.name == "ppt/slideMasters/slideMaster1.xml") shown_master = xml::parse(file.data, std::string(file.name));
    return shown_master.get();
}

const ColorContext& Document::Impl::template_colors() {
    if (!shown_colors) {
        ColorContext colors;
        xmlDoc* theme = template_theme();
        colors.scheme = read_color_scheme(theme);
        colors.fonts = read_font_scheme(theme);
        if (xmlDoc* master = template_master())
            colors.color_map = read_color_map(xml::first_p(xmlDocGetRootElement(master), "clrMap"));
        shown_colors = std::move(colors);
    }
    return *shown_colors;
}

const std::map<std::string, std::string>& Document::Impl::template_placeholder_types() {
    if (!master_placeholders) {
        std::map<std::string, std::string> types;
        xmlDoc* master = template_master();
        xmlNode* tree = master ? xml::first_p(xml::first_p(xmlDocGetRootElement(master), "cSld"), "spTree") : nullptr;
        for (xmlNode* shape = tree ? tree->children : nullptr; shape; shape = shape->next) {
            if (!xml::is_element(shape)) continue;
            for (xmlNode* c = shape->children; c; c = c->next) {
                if (!xml::is_element(c) || xml::local_name(c).substr(0, 2) != "nv") continue;
                xmlNode* ph = xml::first_p(xml::first_p(c, "nvPr"), "ph");
                if (ph && !xml::attr(ph, "idx").empty()) {
                    const std::string type = xml::attr(ph, "type");
                    types.emplace(xml::attr(ph, "idx"), type.empty() ? "body" : type);
                }
                break;
            }
        }
        master_placeholders = std::move(types);
    }
    return *master_placeholders;
}

}  // namespace ooxml
