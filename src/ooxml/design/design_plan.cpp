// Reading and checking one master of a source deck with its layouts and theme, and the digest that
// tells whether the same design is stored already: each part's XML in canonical form with relationship
// ids replaced by the digest of what they lead to, recursively, so that names, ids and the order a tool
// writes attributes in never matter.
#include <algorithm>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/design/design_internal.hpp"
#include "ooxml/design/sha256.hpp"

namespace ooxml::design {

namespace {

// Larger media are told apart by size and checksum; their bytes are still checked before copying.
constexpr std::uint64_t kDigestedBytes = 16ull * 1024 * 1024;

// Relationship types that lead into the presentation's structure; from a design part only the
// master's layouts and theme and a layout's master are followed.
bool leads_into_structure(std::string_view type) {
    return is_structural_relationship(type) || type_is(type, "slide");
}

enum class Role { Master, Layout, Theme };

class Digester {
public:
    Digester(DesignStore& store, DeckDesign& deck, Package& pkg, MasterPlan& plan)
        : store_(store), deck_(deck), pkg_(pkg), plan_(plan) {}

    std::string master() { return structural(plan_.master, Role::Master); }
    std::string theme() { return structural(plan_.theme, Role::Theme); }

private:
    // What a relationship of a design part stands for in the digest.
    std::string token(const PartName& from, const Relationship& r, Role role) {
        if (r.external) return "ext " + transitional_type(r.type) + " " + r.target;
        auto target = resolve_target(from, r.target);
        if (!target || !pkg_.has_part(*target)) return "missing";
        if (type_is(r.type, "slide")) return "slide " + deck_.label + " " + target->key();
        if (role == Role::Master && type_is(r.type, "slideLayout")) {
            for (PlannedPart& layout : plan_.layouts)
                if (layout.name == *target) return "layout " + structural(layout, Role::Layout);
            return "-";
        }
        if (role == Role::Master && type_is(r.type, "theme")) return "theme " + plan_.theme_digest;
        if (role == Role::Layout && type_is(r.type, "slideMaster")) return "master";
        if (leads_into_structure(r.type)) return "-";
        return transitional_type(r.type) + " " + resource(*target);
    }

    // The digest depends on the part's tree and on what its relationship ids stand for; the tree
    // follows from the bytes, so a part of the same bytes and tokens has the digest made before.
    std::string structural(PlannedPart& part, Role role) {
        if (auto it = deck_.digests.find(part.name.key()); it != deck_.digests.end()) return it->second;
        enter(part.name);
        const char* heading = role == Role::Master ? "master\n" : role == Role::Layout ? "layout\n" : "theme\n";
        std::map<std::string, std::string> tokens;
        for (const Relationship& r : pkg_.rels(part.name).all()) tokens[r.id] = token(part.name, r, role);
        // Every id and token with its length first: texts from the deck cannot make two keys alike.
        std::string memo_key = heading + part.hash;
        for (const auto& [id, t] : tokens)
            memo_key += "\n" + std::to_string(id.size()) + ":" + id + std::to_string(t.size()) + ":" + t;
        std::string digest;
        if (auto it = store_.part_digests.find(memo_key); it != store_.part_digests.end()) {
            digest = it->second;
        } else {
            if (!part.doc) part.doc = xml::parse(part.bytes, pkg_.describe(part.name));
            xml::DocPtr copy(xmlCopyDoc(part.doc.get(), 1));
            walk(xmlDocGetRootElement(copy.get()), [&](xmlNode* n) {
                for (xmlAttr* a = n->properties; a; a = a->next) {
                    if (!xml::is_r_namespace(a->ns)) continue;
                    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
                    auto it = tokens.find(xml::to_string(v));
                    xmlFree(v);
                    const std::string value = it == tokens.end() ? "?" : it->second;
                    xmlSetNsProp(n, a->ns, a->name, xml::bad_cast(value.c_str()));
                }
                // Master and layout ids are given afresh in the output.
                if (role == Role::Master && xml::is_p(n, "sldLayoutId")) xmlUnsetProp(n, xml::bad_cast("id"));
            });
            digest = Sha256().update(heading).update(same_form(xmlDocGetRootElement(copy.get()))).hex();
            store_.part_digests.emplace(std::move(memo_key), digest);
        }
        leave(part.name);
        deck_.digests.emplace(part.name.key(), digest);
        return digest;
    }

    std::string resource(const PartName& part) {
        if (auto it = deck_.digests.find(part.key()); it != deck_.digests.end()) return it->second;
        enter(part);
        const ZipReader::Entry* entry = pkg_.zip().find(part);
        Sha256 h;
        h.update("part\n").update(pkg_.content_type(part)).update("\n");
        if (entry->size <= kDigestedBytes) {
            h.update(sha256_hex(pkg_.zip().read(*entry, entry->size)));
        } else {
            h.update("size " + std::to_string(entry->size) + " crc " + std::to_string(entry->crc));
        }
        std::vector<std::pair<std::string, std::string>> tokens;
        for (const Relationship& r : pkg_.rels(part).all()) {
            if (r.external) {
                tokens.emplace_back(r.id, "ext " + transitional_type(r.type) + " " + r.target);
                continue;
            }
            auto target = resolve_target(part, r.target);
            if (!target || !pkg_.has_part(*target)) tokens.emplace_back(r.id, "missing");
            else if (type_is(r.type, "slide")) tokens.emplace_back(r.id, "slide " + deck_.label + " " + target->key());
            else if (leads_into_structure(r.type)) tokens.emplace_back(r.id, "-");
            else tokens.emplace_back(r.id, transitional_type(r.type) + " " + resource(*target));
        }
        std::sort(tokens.begin(), tokens.end());
        for (const auto& [id, t] : tokens) h.update("\n" + id + " " + t);
        std::string digest = h.hex();
        leave(part);
        deck_.digests.emplace(part.key(), digest);
        return digest;
    }

    void enter(const PartName& part) {
        if (std::find(stack_.begin(), stack_.end(), part.key()) != stack_.end())
            throw PackageError("Relacje części " + pkg_.describe(part) + " tworzą cykl");
        stack_.push_back(part.key());
    }
    void leave(const PartName&) { stack_.pop_back(); }

    DesignStore& store_;
    DeckDesign& deck_;
    Package& pkg_;
    MasterPlan& plan_;
    std::vector<std::string> stack_;
};

// The target of the first relationship of `part` of the given type, or an empty name.
PartName related(Package& pkg, const PartName& part, const char* type) {
    const Relationship* r = pkg.rels(part).find_type(type);
    if (!r || r->external) return {};
    auto target = resolve_target(part, r->target);
    return target && pkg.has_part(*target) ? *target : PartName();
}

// Reads a design part and what its tree shows: the facts of an earlier part of the same bytes, or
// those of its tree, parsed now (and kept in `part`).
const PartFacts& read_planned(DesignStore& store, DeckDesign& deck, Package& pkg, PlannedPart& part) {
    part.bytes = pkg.read_part(part.name);
    auto known = deck.hashes.find(part.name.key());
    if (known == deck.hashes.end()) {
        auto last = store.last_hashes.find(part.bytes);
        known = deck.hashes.emplace(part.name.key(), last != store.last_hashes.end() ? last->second : sha256_hex(part.bytes)).first;
    }
    part.hash = known->second;
    if (auto it = store.facts.find(part.hash); it != store.facts.end()) return it->second;
    part.doc = xml::parse(part.bytes, pkg.describe(part.name));
    xmlNode* root = xmlDocGetRootElement(part.doc.get());
    PartFacts facts;
    facts.is_master = xml::is_p(root, "sldMaster");
    facts.is_layout = xml::is_p(root, "sldLayout");
    facts.is_theme = xml::local_name(root) == "theme";
    for (xmlNode* n = xml::first_p(xml::first_p(root, "sldLayoutIdLst"), "sldLayoutId"); n; n = n->next)
        if (xml::is_p(n, "sldLayoutId")) facts.layout_ids.push_back(xml::r_attr(n, "id"));
    return store.facts.emplace(part.hash, std::move(facts)).first->second;
}

// The layouts a master lists, in order.
std::vector<PartName> listed_layouts(Package& pkg, const PartName& master, const PartFacts& facts) {
    std::vector<PartName> out;
    const Relationships& rels = pkg.rels(master);
    for (const std::string& id : facts.layout_ids) {
        const Relationship* r = rels.find(id);
        if (!r || r->external || !type_is(r->type, "slideLayout"))
            throw PackageError("Lista układów wzorca " + pkg.describe(master) + " wskazuje coś, co nie jest układem");
        out.push_back(pkg.target_of(master, *r));
    }
    return out;
}

// Which masters of the deck list each layout, to find a layout claimed by two.
void index_listings(DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres) {
    if (!deck.listed_by.empty()) return;
    Package& pkg = *pres.package;
    for (const Relationship& r : pkg.rels(pres.presentation).all()) {
        if (r.external || !type_is(r.type, "slideMaster")) continue;
        auto master = resolve_target(pres.presentation, r.target);
        if (!master || !pkg.has_part(*master)) continue;
        try {
            PlannedPart part{*master, {}, {}, {}};
            const PartFacts& facts = read_planned(store, deck, pkg, part);
            for (const PartName& layout : listed_layouts(pkg, *master, facts)) deck.listed_by[layout.key()].push_back(*master);
        } catch (const PackageError&) {
            // A master that cannot be read fails the slides that use it, when they are copied.
        }
    }
    deck.listed_by.emplace("", std::vector<PartName>{});  // read once, even when nothing is listed
}

void check_copyable_all(DeckDesign& deck, Package& pkg, const PartName& part) {
    for (const Relationship& r : pkg.rels(part).all()) {
        if (r.external || leads_into_structure(r.type)) continue;
        auto target = resolve_target(part, r.target);
        if (target && pkg.has_part(*target)) check_part_copyable(*deck.copy, *target);
    }
}

}  // namespace

MasterPlan plan_master(DesignStore& store, DeckDesign& deck, SourcePresentation::Impl& pres, const PartName& layout) {
    Package& pkg = *pres.package;
    MasterPlan plan;
    plan.master.name = related(pkg, layout, "slideMaster");
    const PartName& master = plan.master.name;
    if (master.empty()) throw PackageError("Układ " + pkg.describe(layout) + " nie ma wzorca slajdów");
    const PartFacts& master_facts = read_planned(store, deck, pkg, plan.master);
    if (!master_facts.is_master) throw PackageError("Część " + pkg.describe(master) + " nie jest wzorcem slajdów");
    const std::vector<PartName> layouts = listed_layouts(pkg, master, master_facts);
    if (std::find(layouts.begin(), layouts.end(), layout) == layouts.end())
        throw PackageError("Układu " + pkg.describe(layout) + " nie ma na liście układów swojego wzorca " + master.str());

    index_listings(store, deck, pres);
    std::set<std::string> seen;
    for (const PartName& l : layouts) {
        if (!seen.insert(l.key()).second)
            throw PackageError("Wzorzec " + pkg.describe(master) + " wymienia układ " + l.str() + " dwukrotnie");
        auto listed = deck.listed_by.find(l.key());
        if (listed != deck.listed_by.end() && listed->second.size() > 1)
            throw PackageError("Układ " + pkg.describe(l) + " należy do dwóch wzorców");
        if (!(related(pkg, l, "slideMaster") == master))
            throw PackageError("Układ " + pkg.describe(l) + " wskazuje inny wzorzec niż ten, który go wymienia");
        PlannedPart part{l, {}, {}, {}};
        if (!read_planned(store, deck, pkg, part).is_layout)
            throw PackageError("Część " + pkg.describe(l) + " nie jest układem slajdu");
        plan.layouts.push_back(std::move(part));
    }

    plan.theme.name = related(pkg, master, "theme");
    if (plan.theme.name.empty()) throw PackageError("Wzorzec " + pkg.describe(master) + " nie ma motywu");
    if (!read_planned(store, deck, pkg, plan.theme).is_theme)
        throw PackageError("Część " + pkg.describe(plan.theme.name) + " nie jest motywem");

    // Every part the design leads to must be sound before any of it goes into the output.
    check_copyable_all(deck, pkg, master);
    for (const PartName& l : layouts) check_copyable_all(deck, pkg, l);
    check_copyable_all(deck, pkg, plan.theme.name);

    Digester digester(store, deck, pkg, plan);
    plan.theme_digest = digester.theme();  // first: the master's digest names it
    plan.digest = digester.master();

    store.last_hashes.clear();
    store.last_hashes.emplace(plan.master.bytes, plan.master.hash);
    for (const PlannedPart& l : plan.layouts) store.last_hashes.emplace(l.bytes, l.hash);
    store.last_hashes.emplace(plan.theme.bytes, plan.theme.hash);
    return plan;
}

void parse_planned(MasterPlan& plan, Package& pkg) {
    auto parse = [&](PlannedPart& part) {
        if (!part.doc) part.doc = xml::parse(part.bytes, pkg.describe(part.name));
    };
    parse(plan.master);
    for (PlannedPart& layout : plan.layouts) parse(layout);
    parse(plan.theme);
}

}  // namespace ooxml::design
