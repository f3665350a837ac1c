// Nothing lost: a merge that fails, is killed or is interrupted leaves an existing output as it was and
// no temporary file behind; no merge ever changes a source.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostile_support.hpp"
#include "support/fixtures.hpp"
#include "support/package_checker.hpp"

namespace {

namespace fs = std::filesystem;
using core::Dict;
using hostile::Result;
using hostile::run_bounded;
using testsupport::TempDir;

// Plain text and no package, so an output that was replaced or partly written can't be mistaken
// for it.
constexpr const char* kOldOutput = "poprzedni wynik scalania";

// A scratch folder whose items list grows as decks are added. Call deck for each source first and
// write_config after the last one, since the file holds the list as it stands at that moment.
struct MergeFolder {
    TempDir dir;
    fs::path output = dir / "wynik.pptx";
    fs::path config = dir / "config.json";
    Dict items = Dict::array();

    void deck(const std::string& name, const testsupport::DeckSpec& spec = {}) {
        testsupport::write_minimal_deck(dir / name, spec);
        // The order is the size of the list before the push, so decks are numbered 0, 1 and so on
        // in the order of the calls. The slide count is taken from the spec, which keeps the
        // configuration true to the deck.
        items.push_back({{"type", "presentation"}, {"path", (dir / name).string()}, {"slides", spec.slides},
                         {"order", items.size()}});
    }
    void write_config() {
        Dict config_json = Dict::object();
        config_json["items"] = items;
        testsupport::write_file(config, config_json.dump());
    }
    // The file the package is written into (".wynik.pptx.tmp-XXXXXX"), made when the merge begins.
    bool has_temporary_file() const {
        // The leading dot and the ".tmp-" part must match the name the program gives its temporary
        // file. If that name changes, the tests that wait for a save time out, and the check for
        // leftovers no longer finds anything.
        const std::string prefix = "." + output.filename().string() + ".tmp-";
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(prefix, 0) == 0) return true;
        return false;
    }
    Result merge(const hostile::Bounds& bounds = {},
                 const std::function<void(testsupport::ProcessId, const std::string&)>& watch = {}) {
        return run_bounded({"merge", config.string(), output.string()}, bounds, watch);
    }
};

// A deck that keeps a merge busy for a while: many slides, and a large stored picture that is
// checked when read and copied into the output as it is. Decks of different `seed`s have different
// pictures (equal ones would be stored once).
void big_deck(MergeFolder& m, const std::string& name, std::uint64_t seed = 0) {
    testsupport::DeckSpec spec;
    spec.slides = 300;
    spec.shapes = {"<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Obraz\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
                   "<p:blipFill><a:blip r:embed=\"rId5\"/></p:blipFill><p:spPr/></p:pic>"};
    // The id rId5 ties this relationship to the picture shape above. Both have to change together,
    // or the picture would point to nothing.
    spec.slide1_extra_rels = "<Relationship Id=\"rId5\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships/image\" Target=\"../media/image1.png\"/>";
    spec.extra_content_types = "<Default Extension=\"png\" ContentType=\"image/png\"/>";
    std::string png(std::size_t{64} << 20, '\0');
    // A xorshift generator fills the 64 MiB with bytes that hardly compress. The seed is mixed
    // into the starting state, so seeds 0 and 2 give different pictures. The state must not be
    // zero, since xorshift would then yield zeros for ever; a seed equal to the constant would
    // cause that.
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (std::size_t i = 0; i + 8 <= png.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&png[i], &x, 8);
    }
    // Done after the fill, which would otherwise overwrite the PNG signature. It takes the place
    // of the first 8 bytes, so the size stays the same.
    png.replace(0, 8, "\x89PNG\r\n\x1a\n", 8);
    spec.extra_entries.push_back({"ppt/media/image1.png", std::move(png), true});
    m.deck(name, spec);
}

TEST(NothingLostTest, FailedSavesLeaveTheOldOutputAndNoTemporaryFile) {
    struct Case {
        const char* name;
        bool output_is_folder;
        // Empty means no cap. The other case allows 16 KiB, which the package being written has to
        // exceed for the save to fail.
        std::optional<std::uint64_t> file_size;  // a disk that fills up while the output is written
    };
    std::string skipped;
    for (const Case& c : {Case{"output is a folder", true, std::nullopt}, Case{"disk full", false, 16 * 1024}}) {
        SCOPED_TRACE(c.name);
        if (c.file_size && !testsupport::kCanCapFileSize) {
            // Remembered instead of skipped at once, because GTEST_SKIP returns from the whole
            // test and would hide the cases still to come. The skip at the end is reached after
            // the others have run.
            skipped += std::string(skipped.empty() ? "" : ", ") + c.name;
            continue;
        }
        MergeFolder m;
        m.deck("a.pptx");
        m.deck("b.pptx");
        m.write_config();
        if (c.output_is_folder) {
            fs::create_directory(m.output);
            // The folder is given a file so that its contents can be compared after the failed
            // save, not just its existence.
            testsupport::write_file(m.output / "plik.txt", kOldOutput);
        } else {
            testsupport::write_file(m.output, kOldOutput);
        }
        // Taken after the sources, the configuration and the old output are in place, so a single
        // comparison afterwards covers them all as well as any new file.
        const hostile::Snapshot before = hostile::snapshot(m.dir.path());
        hostile::Bounds bounds;
        bounds.file_size = c.file_size;
        const Result r = m.merge(bounds);
        ASSERT_TRUE(hostile::ended_cleanly(r));
        EXPECT_EQ(r.exit_code, 1) << r.err;
        const Dict d = hostile::one_json_object(r.out, true);
        EXPECT_EQ(hostile::text_of(d, "error").rfind("Nie można zapisać prezentacji: ", 0), 0u) << r.out;
        EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(m.dir.path())));
        if (c.output_is_folder) {
            EXPECT_EQ(testsupport::read_file(m.output / "plik.txt"), kOldOutput);
        }
    }
    if (!skipped.empty()) GTEST_SKIP() << "the other cases passed; not run (no cap on file sizes here): " << skipped;
}

TEST(NothingLostTest, OutputInAFolderThatDoesNotExist) {
    MergeFolder m;
    m.deck("a.pptx");
    m.write_config();
    const hostile::Snapshot before = hostile::snapshot(m.dir.path());
    // The folder is named but never made. It lies inside the scratch folder, so the last
    // comparison would also notice if the program created it.
    const auto folder = m.dir / "brak";
    const Result r = run_bounded({"merge", m.config.string(), (folder / "wynik.pptx").string()});
    ASSERT_TRUE(hostile::ended_cleanly(r));
    EXPECT_EQ(r.exit_code, 1);
    // Found before the first item, with the error the save would give: no progress, nothing copied.
    const std::string error = hostile::text_of(hostile::one_json_object(r.out, false), "error");
    EXPECT_EQ(error.rfind("Nie można zapisać prezentacji: Nie można utworzyć pliku tymczasowego w " + folder.string() + ": ", 0), 0u)
        << error;
    EXPECT_EQ(r.err.find("Kopiuję"), std::string::npos) << r.err;
    EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(m.dir.path())));
}

TEST(NothingLostTest, SuccessfulMergeChangesOnlyTheOutput) {
    MergeFolder m;
    big_deck(m, "duza.pptx");
    m.deck("mala.pptx");
    // The length is passed because the text contains zero bytes, at which a plain literal would
    // end. The 13 bytes are the GIF signature and the screen descriptor of a picture of 1 by 1.
    testsupport::write_file(m.dir / "obraz.gif", std::string("GIF89a\x01\0\x01\0\0\0\0;", 13));
    // The two decks took orders 0 and 1, so the divider comes last with 2.
    m.items.push_back({{"type", "divider"}, {"dividerType", "image"}, {"imagePath", (m.dir / "obraz.gif").string()}, {"order", 2}});
    m.write_config();
    testsupport::write_file(m.output, kOldOutput);
    const hostile::Snapshot before = hostile::snapshot(m.dir.path());
    const Result r = m.merge();
    ASSERT_TRUE(hostile::ended_cleanly(r));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The third argument exempts the output by its file name. Everything else, the sources above
    // all, must be as before, and a leftover temporary file would count as a change.
    EXPECT_TRUE(hostile::unchanged_but(before, hostile::snapshot(m.dir.path()), m.output.filename().string()));
    EXPECT_TRUE(testsupport::package_is_sound(m.output));
    // 300 slides of the large deck, one of the small deck and one for the divider.
    EXPECT_EQ(testsupport::slide_count(m.output), 302);
}

// Waits (a few seconds at most) until the package is being written.
bool wait_for_save(const MergeFolder& m) {
    // Polls every 200 microseconds for up to 20 seconds. A short pause matters, because the caller
    // wants to stop the program while the file is still there; a result of false later fails the
    // test with a message of its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (m.has_temporary_file()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

enum class When { WhileMerging, WhileSaving };

// One row of the table: how the program is stopped and at which moment. Inside this namespace the
// plain name means this struct, so the way of stopping has to be written testsupport::Stop.
struct Stop {
    const char* name;
    testsupport::Stop how;
    When when;
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StoppedMergeTest : public testing::TestWithParam<Stop> {};

// Starts a long merge over an existing output, stops it once a chosen progress line has appeared,
// and compares the folder with its state before. Two large decks with different seeds keep the
// program busy long enough to be caught.
TEST_P(StoppedMergeTest, OldOutputSurvives) {
    const Stop& stop = GetParam();
    MergeFolder m;
    big_deck(m, "duza.pptx");
    big_deck(m, "druga.pptx", 2);
    m.write_config();
    testsupport::write_file(m.output, kOldOutput);
    const hostile::Snapshot before = hostile::snapshot(m.dir.path());

    bool sent = false;
    bool saw_save = false;
    // PROGRESS:0 comes before the first deck is merged; PROGRESS:50 before the second, whose slides
    // and picture go into the package being written while it is copied, up to the save.
    const std::string mark = stop.when == When::WhileMerging ? "PROGRESS:0\n" : "PROGRESS:50\n";
    // Settled before the merge starts, so a platform that can't deliver the interrupt in time
    // skips the case instead of failing it.
    if (stop.how == testsupport::Stop::Interrupt) {
        if (const auto why = testsupport::interrupt_unavailable()) GTEST_SKIP() << *why;
        if (stop.when == When::WhileSaving && testsupport::under_wine())
            GTEST_SKIP() << "Wine delivers a Ctrl+C only after this save is over; PlatformInterruptTest holds "
                            "an interrupt back as the save does";
    }
    const Result r = m.merge({}, [&](testsupport::ProcessId pid, const std::string& out) {
        // The callback can run many times with the output so far, so the flag keeps it from
        // sending a second signal, and it does nothing until the line has arrived.
        if (sent || out.find(mark) == std::string::npos) return;
        if (stop.when == When::WhileSaving) saw_save = wait_for_save(m);
        sent = testsupport::stop_process(pid, stop.how);
    });
    // These checks come before any look at the files: if the merge finished first, a replaced
    // output would be correct and would prove nothing about stopping.
    ASSERT_TRUE(sent) << "the merge ended before it could be stopped: " << r.out;
    if (stop.when == When::WhileSaving) {
        ASSERT_TRUE(saw_save) << "the archive was never seen being written";
    }
    ASSERT_FALSE(r.timed_out);

    const hostile::Snapshot after = hostile::snapshot(m.dir.path());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both values, and a replaced
    // output would carry two pictures of 64 MiB.
    EXPECT_TRUE(testsupport::read_file(m.output) == kOldOutput) << "the old output was replaced";
    if (stop.how == testsupport::Stop::Kill) {
        EXPECT_TRUE(testsupport::ended_by_kill(r)) << "status " << r.exit_code << ", signal " << r.signal;
        // Nothing can clean up after a kill: only hidden temporary files may be left.
        hostile::Snapshot without_temporary = after;
        // Drops the entries that begin with the temporary prefix and compares the rest, so a kill
        // may leave such files but may not touch a source, the configuration or the old output.
        std::erase_if(without_temporary, [&](const auto& kv) { return kv.first.rfind(".wynik.pptx.tmp-", 0) == 0; });
        EXPECT_TRUE(hostile::unchanged_but(before, without_temporary));
    } else {
        EXPECT_EQ(r.signal, 0);
        // An interrupt, unlike a kill, lets the program clean up and choose its status: 130, with
        // no signal recorded, and no temporary file left behind.
        EXPECT_EQ(r.exit_code, 130);
        // Nothing after the progress lines written before the interrupt.
        EXPECT_EQ(r.out.find('{'), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("INFO: Przerwano przez użytkownika\n"), std::string::npos) << r.err;
        EXPECT_TRUE(hostile::unchanged_but(before, after));
        EXPECT_FALSE(m.has_temporary_file());
    }
}

std::string stop_name(const testing::TestParamInfo<Stop>& info) { return info.param.name; }

// Both ways of stopping are paired with both moments. The names become part of the test names, so
// they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Signals, StoppedMergeTest,
                         testing::Values(Stop{"KillWhileMerging", testsupport::Stop::Kill, When::WhileMerging},
                                         Stop{"KillWhileSaving", testsupport::Stop::Kill, When::WhileSaving},
                                         Stop{"InterruptWhileMerging", testsupport::Stop::Interrupt, When::WhileMerging},
                                         Stop{"InterruptWhileSaving", testsupport::Stop::Interrupt, When::WhileSaving}),
                         stop_name);

}  // namespace
