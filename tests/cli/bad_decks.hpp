#pragma once
// Broken and hostile decks for the bad-input tests: the folder each case runs in, what a case is, and
// the pieces its decks are made of. The cases themselves: the decks every command refuses
// (bad_decks_refused.cpp) and the decks a merge survives (bad_decks_survived.cpp).
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hostile_support.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

namespace baddeck {

namespace fs = std::filesystem;
using core::Dict;
using hostile::Result;
using hostile::run_bounded;
using testsupport::DeckSpec;
using testsupport::TempDir;

inline constexpr const char* kSecret = "SEKRET-7f3a9c-nie-do-czytania";
inline constexpr const char* kXmlDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline const std::string kPresentationPart = "ppt/presentation.xml";
inline const std::string kSlidePart = "ppt/slides/slide1.xml";

// The folder of one case: a secret the program must never read, a valid deck, the bad file, an
// older output that a failing merge must leave as it is, and the configuration.
struct Scene {
    TempDir dir;
    fs::path secret = dir / "sekret.txt";
    fs::path good = dir / "dobra.pptx";
    fs::path bad = dir / "zla.pptx";
    fs::path output = dir / "wynik.pptx";
    fs::path config = dir / "config.json";

    Scene() {
        testsupport::write_file(secret, std::string(kSecret) + "\n");
        testsupport::write_minimal_deck(good);
        testsupport::write_file(output, "stary wynik, który ma przetrwać nieudane scalanie");
    }
    void write_config(const Dict& items) {
        Dict config = Dict::object();
        config["items"] = items;
        testsupport::write_file(this->config, config.dump());
    }
    void write_config_for_bad(bool keep_source = false) {
        Dict items = Dict::array();
        items.push_back({{"type", "presentation"}, {"path", good.string()}, {"slides", 1}, {"order", 0}});
        items.push_back({{"type", "presentation"}, {"path", bad.string()}, {"slides", 1}, {"order", 1}});
        write_config(items);
        if (!keep_source) return;
        Dict config = Dict::object();
        config["keepSourceFormatting"] = true;
        config["items"] = items;
        testsupport::write_file(this->config, config.dump());
    }
    Result merge() { return run_bounded({"merge", config.string(), output.string()}); }
};

// Every entry of a ZIP archive, inflated and joined, to look for text that must not be there.
std::string all_entries(const fs::path& file);
// Masters the merged presentation lists.
int hostile_design_masters(const fs::path& file);
std::string slide_xml(const std::string& doctype, const std::string& shapes);
std::string picture(int id, const std::string& attribute);
std::string relationship(const std::string& id, const std::string& type, const std::string& target, bool external = false);
// A target that climbs from /ppt/slides/ far enough to reach the secret if taken as a file path.
std::string climbing_to(const fs::path& file);
void write_entries(const fs::path& file, std::vector<testsupport::ZipEntry> entries);
std::vector<testsupport::ZipEntry> without(std::vector<testsupport::ZipEntry> entries, const std::string& name);
std::vector<testsupport::ZipEntry> replaced(std::vector<testsupport::ZipEntry> entries, const std::string& name,
                                            const std::string& data);
// A billion-laughs prolog: ten levels of ten references each.
std::string laughs_doctype(const std::string& root);

// Where the file's fault is found: when the package is opened (all three commands refuse it), when
// its slides are read (validate and merge refuse it; info counts slides without reading them), or
// nowhere that stops a merge (the merge succeeds and drops what it cannot carry).
enum class Found { AtOpening, InASlide, Nowhere };

struct BadDeck {
    std::string name;
    std::function<void(Scene&)> make;  // writes scene.bad
    Found found;
    std::vector<std::string> pieces;  // the error text holds one of them (the package reader's words)
    // Extra checks of a successful merge.
    std::function<void(const Scene&, const Result&)> merged = {};
    // validate's prefix where the fault is found before the file is opened.
    std::string validate_prefix = "Nie można otworzyć prezentacji: ";
    // Merged keeping source formatting.
    bool keep_source = false;
};

inline void PrintTo(const BadDeck& c, std::ostream* os) { *os << c.name; }

// Decks the package reader or the slide reader refuses: every command that reads that far says why.
std::vector<BadDeck> decks_refused();
// Decks whose faults a merge survives: what cannot be carried is dropped, the rest is merged.
std::vector<BadDeck> decks_survived();

}  // namespace baddeck
