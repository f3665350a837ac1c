/*
 * Joins the ZIP reader, the content types and the relationships into one read-only view of a
 * package. open loads the content types at once, while relationships are parsed when a part is
 * first asked about and then kept in a mutable cache. Lookups go through PartName keys, and errors
 * name both the part and the package file.
 */
#include "ooxml/package/package.hpp"

#include "ooxml/package/package_error.hpp"
#include "ooxml/platform/platform.hpp"

namespace ooxml {

std::unique_ptr<Package> Package::open(const std::filesystem::path& path) {
    auto pkg = std::make_unique<Package>();
    pkg->zip_ = ZipReader::open(path);
    const ZipReader::Entry* ct = pkg->zip_->find(PartName::from_entry("[Content_Types].xml"));
    if (!ct) throw PackageError("Brak części [Content_Types].xml - to nie jest pakiet Office Open XML: " + platform::text(path));
    pkg->content_types_ = ContentTypes::parse(pkg->zip_->read(*ct, kMaxXmlPartBytes));
    return pkg;
}

std::string Package::describe(const PartName& part) const { return part.str() + " (" + platform::text(path()) + ")"; }

// A part without a .rels entry is cached too, as an empty list. The returned reference survives
// later calls, because a std::map does not move its elements, but forget_relationships ends its
// life.
const Relationships& Package::rels(const PartName& part) const {
    PartName rels_part = part.rels_part();
    auto it = rels_cache_.find(rels_part.key());
    if (it != rels_cache_.end()) return it->second;
    Relationships rels;
    if (const auto* e = zip_->find(rels_part)) rels = Relationships::parse(zip_->read(*e, kMaxXmlPartBytes), describe(rels_part));
    return rels_cache_.emplace(rels_part.key(), std::move(rels)).first->second;
}

// Meant for internal relationships: the external flag is not looked at, so an external target
// would be resolved as a part name.
PartName Package::target_of(const PartName& source, const Relationship& rel) const {
    auto target = resolve_target(source, rel.target);
    if (!target) throw PackageError("Relacja " + rel.id + " części " + describe(source) + " wskazuje poza pakiet: " + rel.target);
    if (!has_part(*target))
        throw PackageError("Relacja " + rel.id + " części " + describe(source) + " wskazuje na brakującą część " + target->str());
    return *target;
}

std::string Package::read_part(const PartName& part, std::uint64_t cap) const {
    const auto* e = zip_->find(part);
    if (!e) throw PackageError("Brak części " + describe(part));
    return zip_->read(*e, cap);
}

xml::DocPtr Package::read_xml(const PartName& part) const { return xml::parse(read_part(part), describe(part)); }

}  // namespace ooxml
