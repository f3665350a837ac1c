/*
 * Stands in for PowerPoint behind the automation::Object interface, so that a MergerCOM can run
 * without the real program and a test can compare the exact calls it made. The engine gets an
 * application object from the factory in make_engine and reaches presentations, slides and
 * sections through get and call, each returning further fakes. They all share one FakePowerPoint,
 * which holds the answers set by the test, the running slide count and the ordered call list.
 * Writes and calls pass through record, which is also where planned failures are thrown; plain
 * reads leave no trace. A test fills in the fake and its items, calls make_engine, merges, then
 * looks at the calls, the log records and the files left in the folder.
 */
#pragma once
// A fake PowerPoint that writes down every call it receives, and a fixture that runs the automation
// engine against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "automation/object.hpp"
#include "core/divider.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/merger_com.hpp"
#include "core/presentation_item.hpp"
#include "core/queue.hpp"
#include "support/fixtures.hpp"

namespace comtest {

namespace fs = std::filesystem;
using automation::Value;
using core::Divider;
using core::MergerCOM;
using core::PresentationItem;
using testsupport::TempDir;

// What the fake PowerPoint knows and what it was asked to do.
struct FakePowerPoint {
    // "object.Member(arguments)" for calls and "object.Property = value" for writes, in order.
    std::vector<std::string> calls;
    // Slide counts PowerPoint finds in the files, by path text.
    std::map<std::string, int> slides_in_file;
    // One size serves every opened file. The default is 16:9, while a new presentation starts at
    // 4:3 (720 by 540), so the two differ unless a test changes them.
    double source_width = 960;
    double source_height = 540;
    // A new presentation's size and slides before the engine touches it.
    double new_width = 720;
    double new_height = 540;
    // Copied into target_slides when a presentation is added; a value above zero imitates a new
    // presentation that already has slides.
    int new_slides = 0;
    // The live count behind the target's Slides.Count. Adding, inserting, pasting and deleting
    // change it.
    int target_slides = 0;
    // Sections PowerPoint finds in the files, by path text: name and number of slides, in order.
    std::map<std::string, std::vector<std::pair<std::string, int>>> sections_in_file;
    // What the source slides answer for FollowMasterBackground.
    bool follow_master_background = true;
    // A call or write whose line begins with the first text fails with the second.
    std::vector<std::pair<std::string, std::string>> failures;

    // The line is stored before the failures are checked, so a call that fails still shows up in
    // the list. The match is on the beginning of the line: "target.SaveAs" catches that call
    // whatever its arguments.
    void record(const std::string& line) {
        calls.push_back(line);
        for (const auto& [prefix, text] : failures)
            if (line.rfind(prefix, 0) == 0) throw automation::Error(text);
    }
};

// One class plays every object. The kind selects which members have an effect or a computed
// answer; any other member is just recorded or handed out as a plain child. Objects keep a
// reference to the shared state, which must outlive them.
class FakeObject : public automation::Object {
public:
    enum class Kind {
        Application, Presentations, Target, Source, TargetSlides, SourceSlides, SourceSections, FirstSlide, SourceSlide,
        Pasted, Plain
    };

    FakeObject(FakePowerPoint& world, std::string label, Kind kind, std::string path = {})
        : world_(world), label_(std::move(label)), kind_(kind), path_(std::move(path)) {}

    // Stored properties come first, so a value once written hides the computed answer of the same
    // name. A file with no entry in slides_in_file throws std::out_of_range when its slides are
    // counted.
    Value get(const std::string& name) override {
        if (const auto found = properties_.find(name); found != properties_.end()) return found->second;
        if (name == "Count" && kind_ == Kind::TargetSlides) return world_.target_slides;
        if (name == "Count" && kind_ == Kind::SourceSlides) return world_.slides_in_file.at(path_);
        if (name == "Count" && kind_ == Kind::SourceSections) return static_cast<int>(source_sections().size());
        if (name == "FollowMasterBackground" && kind_ == Kind::SourceSlide) return world_.follow_master_background;
        // Every other property is an object of its own, the same one each time it is read.
        Kind kind = Kind::Plain;
        if (kind_ == Kind::Application && name == "Presentations") kind = Kind::Presentations;
        if (kind_ == Kind::Target && name == "Slides") kind = Kind::TargetSlides;
        if (kind_ == Kind::Source && name == "Slides") kind = Kind::SourceSlides;
        if (kind_ == Kind::Source && name == "SectionProperties") kind = Kind::SourceSections;
        // The child inherits the path, which is how the Slides and SectionProperties of a source
        // find the data of their file. Its label grows with each step, as in "app.Presentations".
        auto child = std::make_shared<FakeObject>(world_, label_ + "." + name, kind, path_);
        properties_[name] = child;
        return child;
    }

    void set(const std::string& name, const Value& value) override {
        // An object written to a property is shown by its label, to see which one it was.
        const auto* object = value.is_object() ? dynamic_cast<const FakeObject*>(value.as_object().get()) : nullptr;
        // Recorded before it is stored: a write that is made to fail leaves the old value in
        // place.
        world_.record(label_ + "." + name + " = " + (object ? object->label_ : value.to_text()));
        properties_[name] = value;
    }

    Value call(const std::string& name, const automation::Args& args, const automation::NamedArgs& named) override {
        std::string line = label_ + "." + name + "(";
        for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i].to_text();
        // The first named argument needs a comma only when positional ones precede it: one of each
        // gives "(1, name=2)", a named one alone "(name=2)".
        for (std::size_t i = 0; i < named.size(); ++i)
            line += (i || !args.empty() ? ", " : "") + named[i].first + "=" + named[i].second.to_text();
        line += ")";

        if (kind_ == Kind::Target && name == "SaveAs") {
            // PowerPoint may have written part of the file before it fails.
            testsupport::write_file(fs::u8path(args.at(0).as_string()), "merged");
        }
        // Recording sits between the file written by SaveAs and the effects below, so a failing
        // save leaves a file behind, while a failing insert or delete leaves the slide count
        // unchanged.
        world_.record(line);

        if (kind_ == Kind::Presentations && name == "Add") {
            world_.target_slides = world_.new_slides;
            return presentation("target", Kind::Target, {}, world_.new_width, world_.new_height);
        }
        if (kind_ == Kind::Presentations && name == "Open") {
            const std::string path = args.at(0).as_string();
            // The label is the bare file name, which keeps recorded lines short; the full path is
            // kept separately for the lookups.
            return presentation(fs::u8path(path).filename().string(), Kind::Source, path, world_.source_width,
                                world_.source_height);
        }
        if (kind_ == Kind::TargetSlides && name == "InsertFromFile") {
            // With a first and last slide, only those; PowerPoint refuses a range outside the file.
            const int in_file = world_.slides_in_file.at(args.at(0).as_string());
            if (args.size() < 4) {
                world_.target_slides += in_file;
            } else {
                const auto first = args.at(2).as_int(), last = args.at(3).as_int();
                if (first < 1 || last < first || last > in_file) throw automation::Error("Nieprawidłowy zakres slajdów");
                // Both ends are included: slides 2 to 4 add 3.
                world_.target_slides += static_cast<int>(last - first + 1);
            }
        }
        if (kind_ == Kind::TargetSlides && name == "Add") {
            ++world_.target_slides;
            return std::make_shared<FakeObject>(world_, "slide" + args.at(0).to_text(), Kind::Plain);
        }
        if (kind_ == Kind::TargetSlides && name == "Item")
            return std::make_shared<FakeObject>(world_, label_ + ".Item(" + args.at(0).to_text() + ")",
                                                Kind::FirstSlide);
        if (kind_ == Kind::FirstSlide && name == "Delete") --world_.target_slides;
        if (kind_ == Kind::SourceSlides && name == "Item")
            return std::make_shared<FakeObject>(world_, label_ + ".Item(" + args.at(0).to_text() + ")", Kind::SourceSlide);
        if (kind_ == Kind::TargetSlides && name == "Paste") {
            ++world_.target_slides;
            return std::make_shared<FakeObject>(world_, "pasted" + args.at(0).to_text(), Kind::Pasted);
        }
        // Drops the six letters of "pasted", so the slide taken from "pasted3" is labelled
        // "slide3", just like one made by Add at that position.
        if (kind_ == Kind::Pasted && name == "Item")
            return std::make_shared<FakeObject>(world_, "slide" + label_.substr(6), Kind::Plain);
        if (kind_ == Kind::SourceSections) {
            const auto& sections = source_sections();
            // Section numbers start at 1, hence the index - 1 in the lookups.
            const auto index = static_cast<std::size_t>(args.at(0).as_int());
            if (name == "Name") return sections.at(index - 1).first;
            if (name == "SlidesCount") return sections.at(index - 1).second;
            if (name == "FirstSlide") {
                int first = 1;
                // Adds up the sections before the requested one: with sections of 2, 3 and 4
                // slides, the third starts at 1 + 2 + 3 = 6.
                for (std::size_t i = 0; i + 1 < index; ++i) first += sections[i].second;
                return first;
            }
        }
        if (name == "AddTextbox") return std::make_shared<FakeObject>(world_, "textbox", Kind::Plain);
        if (name == "AddPicture") return std::make_shared<FakeObject>(world_, "picture", Kind::Plain);
        return {};
    }

private:
    const std::vector<std::pair<std::string, int>>& source_sections() const {
        // Static because a reference is returned. A file without an entry simply has no sections,
        // unlike a missing slide count, which throws.
        static const std::vector<std::pair<std::string, int>> none;
        const auto found = world_.sections_in_file.find(path_);
        return found == world_.sections_in_file.end() ? none : found->second;
    }

    std::shared_ptr<FakeObject> presentation(const std::string& label, Kind kind, const std::string& path,
                                             double width, double height) {
        auto result = std::make_shared<FakeObject>(world_, label, kind, path);
        auto page_setup = std::make_shared<FakeObject>(world_, label + ".PageSetup", Kind::Plain);
        page_setup->properties_["SlideWidth"] = width;
        page_setup->properties_["SlideHeight"] = height;
        // Stored in advance so that get returns this object with its sizes instead of creating an
        // empty child. Later size writes are recorded under its label, such as
        // "target.PageSetup.SlideWidth".
        result->properties_["PageSetup"] = page_setup;
        return result;
    }

    FakePowerPoint& world_;
    std::string label_;
    Kind kind_;
    std::string path_;
    std::map<std::string, Value> properties_;
};

inline void write_deck(const fs::path& path, int slides) {
    testsupport::DeckSpec spec;
    spec.slides = slides;
    testsupport::write_minimal_deck(path, spec);
}

inline std::string quoted(const fs::path& path) { return '"' + path.string() + '"'; }

inline std::vector<std::string> starting_with(const std::vector<std::string>& lines,
                                       const std::vector<std::string>& prefixes) {
    std::vector<std::string> result;
    for (const auto& line : lines)
        for (const auto& prefix : prefixes)
            if (line.rfind(prefix, 0) == 0) {
                result.push_back(line);
                // Stops at the first match, so a line that fits two prefixes is kept once.
                break;
            }
    return result;
}

inline std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare reliably.
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the working directory, which one test changes to see relative picture paths made absolute.
class WorkingDirectory {
public:
    // The old directory is saved in the initialiser, before the body changes it.
    explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

class MergerComTest : public testing::Test {
protected:
    void SetUp() override {
        core::log::set_sink([this](core::log::Level level, std::string_view message) {
            records.push_back(std::string(core::log::level_name(level)) + ": " + std::string(message));
        });
    }
    void TearDown() override {
        // The engine goes first, while the sink and the fake it may still use are in place. The
        // sink captures this fixture, so it must be removed before the fixture is destroyed.
        engine.reset();
        core::log::set_sink({});
    }

    MergerCOM& make_engine() {
        engine = std::make_unique<MergerCOM>([this](const std::string& progid) {
            // Creation is recorded too, so a failure for "create" makes starting the application
            // fail.
            ppt.record("create " + progid);
            return std::make_shared<FakeObject>(ppt, "app", FakeObject::Kind::Application);
        });
        return *engine;
    }

    // A real small deck, which PowerPoint reports to hold `slides` slides.
    PresentationItem deck(const std::string& name, int slides, int order) {
        const fs::path path = dir / name;
        write_deck(path, slides);
        // The key is the path's text and must equal what the engine passes to Open or
        // InsertFromFile. A test may change this entry afterwards to make the fake disagree with
        // the item.
        ppt.slides_in_file[path.string()] = slides;
        return PresentationItem(path, slides, order);
    }

    fs::path picture(const std::string& name) {
        // Text is enough here, as the fake's AddPicture never opens the file.
        testsupport::write_file(dir / name, "not really a picture");
        return dir / name;
    }

    void merge_expecting_failure(const fs::path& output, const std::string& text) {
        try {
            // Needs make_engine beforehand, since engine is null until then. Exceptions other than
            // core::Error escape to the test.
            engine->merge(output);
            FAIL() << "merge did not fail";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.kind(), core::ErrorKind::Failure);
            EXPECT_EQ(std::string(error.what()), text);
        }
    }

    // The calls with the temporary name of SaveAs replaced by <temporary>, after checking that the name
    // lies beside the output and keeps the .pptx extension.
    std::vector<std::string> calls_with_temporary(const fs::path& output) {
        const std::regex save(R"re(target\.SaveAs\("(.*)"\))re");
        // Works on a copy; ppt.calls keeps the real names.
        std::vector<std::string> lines = ppt.calls;
        for (auto& line : lines) {
            std::smatch match;
            if (!std::regex_match(line, match, save)) continue;
            const fs::path temporary = match[1].str();
            EXPECT_EQ(temporary.parent_path(), output.parent_path());
            // For out.pptx the temporary name has to begin with ".~out."; what follows is left
            // open, which is why the line is replaced by a fixed text.
            EXPECT_EQ(temporary.filename().string().rfind(".~" + output.stem().string() + ".", 0), 0u) << line;
            EXPECT_EQ(temporary.extension(), ".pptx");
            line = "target.SaveAs(<temporary>)";
        }
        return lines;
    }

    TempDir dir;
    FakePowerPoint ppt;
    std::vector<std::string> records;
    std::unique_ptr<MergerCOM> engine;
};

}  // namespace comtest
