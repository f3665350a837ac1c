// The output archive writer, read back by libzip with its consistency check (local headers against
// the central directory) and, where Python is at hand, by Python's zipfile.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ooxml/package/package_error.hpp"
#include "ooxml/platform/platform.hpp"
#include "ooxml/package/zip_reader.hpp"
#include "ooxml/package/zip_writer.hpp"
#include "support/fixtures.hpp"

using ooxml::ZipReader;
using ooxml::ZipWriter;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// Bytes that deflate poorly, so that sizes stay near what was written.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// Every entry of `file`, name -> bytes, read by libzip with its consistency check; CRCs are checked
// as the entries are read.
std::map<std::string, std::string> read_back(const fs::path& file) {
    int error = 0;
    zip_t* zip = zip_open(file.string().c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (!zip) throw std::runtime_error("libzip refuses the archive: error " + std::to_string(error));
    std::unique_ptr<zip_t, void (*)(zip_t*)> owner(zip, [](zip_t* z) { zip_discard(z); });
    std::map<std::string, std::string> out;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
        zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!f) throw std::runtime_error("cannot open " + name + ": " + zip_strerror(zip));
        std::string data;
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) data.append(buffer, static_cast<std::size_t>(n));
        const std::string why = n < 0 ? zip_file_strerror(f) : "";
        zip_fclose(f);
        if (n < 0) throw std::runtime_error("cannot read " + name + ": " + why);
        out.emplace(name, std::move(data));
    }
    return out;
}

// Python's zipfile opens the archive and finds every CRC right: nothing when it does, or what it
// said; nullopt when there is no Python to ask.
std::optional<std::string> python_verdict(const fs::path& file) {
#ifdef _WIN32
    (void)file;
    return std::nullopt;
#else
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string command = "python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                "bad=z.testzip(); print(bad if bad else len(z.namelist()))\" '" +
                                file.string() + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
    pclose(pipe);
    return said;
#endif
}

// A writer on a new file of `dir`, finished by the caller.
struct Output {
    fs::path path;
    std::FILE* stream = nullptr;
    std::unique_ptr<ZipWriter> zip;
    explicit Output(const TempDir& dir) {
        ooxml::platform::FileError error;
        ooxml::platform::TempFile temp = ooxml::platform::create_temp(dir / "out-", dir / "none", error);
        if (!temp.stream) throw std::runtime_error("no temporary file: " + error.text);
        path = temp.path;
        stream = temp.stream;
        zip = std::make_unique<ZipWriter>(stream, path, "wynik.pptx");
    }
    ~Output() {
        if (stream) std::fclose(stream);
    }
    void finish() {
        zip->finish();
        std::fclose(stream);
        stream = nullptr;
    }
};

}  // namespace

TEST(ZipWriter, EntriesReadBackAsWritten) {
    TempDir dir;
    // A source archive with a stored and a deflated entry, copied as they are.
    const std::string picture = noise(300 * 1024, 7);
    const std::string xml = "<a>" + std::string(20000, 'x') + "</a>";
    testsupport::write_zip(dir / "source.zip", {{"media/image1.png", picture, true}, {"ppt/slide1.xml", xml, false}});
    auto source = ZipReader::open(dir / "source.zip");
    const ZipReader::Entry& stored = *source->find(ooxml::PartName::from_entry("media/image1.png"));
    const ZipReader::Entry& deflated = *source->find(ooxml::PartName::from_entry("ppt/slide1.xml"));
    testsupport::write_file(dir / "picture.gif", picture);
    const std::string big = noise(1024 * 1024, 11) + std::string(512 * 1024, 'a');
    const std::string middle = noise(60 * 1024, 5);

    struct Case {
        const char* name;
        std::string entry;
        std::string expected;
        std::function<void(ZipWriter&, const std::string&)> write;
    };
    const Case cases[] = {
        {"small text, deflated", "ppt/presentation.xml", "<p:presentation/>",
         [](ZipWriter& z, const std::string& n) { z.add(n, "<p:presentation/>"); }},
        {"empty entry", "ppt/empty.xml", "", [](ZipWriter& z, const std::string& n) { z.add(n, ""); }},
        {"name beyond ASCII", "ppt/media/zdjęcie żółw.xml", "ą", [](ZipWriter& z, const std::string& n) { z.add(n, "ą"); }},
        {"raw copy of a stored entry", "ppt/media/image7.png", picture,
         [&](ZipWriter& z, const std::string& n) { z.add_raw(n, *source, stored); }},
        {"raw copy of a deflated entry", "ppt/slides/slide9.xml", xml,
         [&](ZipWriter& z, const std::string& n) { z.add_raw(n, *source, deflated); }},
        {"a file's bytes", "ppt/media/image2.gif", picture,
         [&](ZipWriter& z, const std::string& n) { z.add_file(n, dir / "picture.gif"); }},
        // Held in pieces and deflated at once when it ends.
        {"entry in pieces under 128 KB", "ppt/slides/slide2.xml", xml + middle + xml,
         [&](ZipWriter& z, const std::string& n) {
             z.begin(n);
             for (const std::string* piece : {&xml, &middle, &xml}) z.write(*piece);
             z.end();
         }},
        // Past 128 KB at once: deflated as it comes, the header filled in after.
        {"large entry at once", "ppt/big-at-once.bin", big, [&](ZipWriter& z, const std::string& n) { z.add(n, big); }},
        // More than is held back before the header: the header is written first and filled in after.
        {"large entry in pieces", "ppt/big.bin", big,
         [&](ZipWriter& z, const std::string& n) {
             z.begin(n);
             for (std::size_t at = 0; at < big.size(); at += 100000) z.write(std::string_view(big).substr(at, 100000));
             z.end();
         }},
    };

    Output out(dir);
    for (const Case& c : cases) c.write(*out.zip, c.entry);
    out.finish();
    const auto entries = read_back(out.path);
    EXPECT_EQ(entries.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto it = entries.find(c.entry);
        ASSERT_NE(it, entries.end());
        EXPECT_TRUE(it->second == c.expected) << it->second.size() << " bytes, expected " << c.expected.size();
    }
    if (auto said = python_verdict(out.path)) {
        EXPECT_EQ(*said, std::to_string(std::size(cases)) + "\n");
    }
}

// Past 65,535 entries the count only fits the ZIP64 end records.
TEST(ZipWriter, ManyEntriesGetZip64Records) {
    TempDir dir;
    Output out(dir);
    constexpr int kEntries = 70000;
    for (int i = 0; i < kEntries; ++i) out.zip->add("e/" + std::to_string(i), i % 1000 == 0 ? "dane" : "");
    out.finish();
    const auto entries = read_back(out.path);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kEntries));
    EXPECT_EQ(entries.at("e/69000"), "dane");
    EXPECT_EQ(entries.at("e/69999"), "");
    if (auto said = python_verdict(out.path)) {
        EXPECT_EQ(*said, std::to_string(kEntries) + "\n");
    }
}

TEST(ZipWriter, SameContentComparesWhatWasWrittenWithASourceEntry) {
    TempDir dir;
    const std::string logo = noise(100000, 3);
    std::string other = logo;
    other[50000] ^= 1;
    testsupport::write_zip(dir / "a.zip", {{"stored.png", logo, true}, {"deflated.png", logo, false}});
    testsupport::write_zip(dir / "b.zip", {{"same.png", logo, false}, {"other.png", other, true}, {"short.png", logo.substr(1)}});
    auto a = ZipReader::open(dir / "a.zip");
    auto b = ZipReader::open(dir / "b.zip");
    const auto entry = [](const ZipReader& z, const char* name) { return *z.find(ooxml::PartName::from_entry(name)); };

    Output out(dir);
    const ZipWriter::Stored as_stored = out.zip->add_raw("ppt/media/image1.png", *a, entry(*a, "stored.png"));
    const ZipWriter::Stored as_deflated = out.zip->add_raw("ppt/media/image2.png", *a, entry(*a, "deflated.png"));
    struct Case {
        const char* name;
        const ZipWriter::Stored& mine;
        const char* theirs;
        bool same;
    };
    for (const Case& c : {Case{"stored, same bytes", as_stored, "same.png", true},
                          Case{"deflated, same bytes", as_deflated, "same.png", true},
                          Case{"one bit differs", as_stored, "other.png", false},
                          Case{"one byte shorter", as_deflated, "short.png", false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out.zip->same_content(c.mine, *b, entry(*b, c.theirs)), c.same);
    }
    // A match is told by its name, read back.
    EXPECT_EQ(out.zip->name_of(as_deflated), "ppt/media/image2.png");
    // Comparing and reading back moved nothing: the next entry still goes at the end.
    out.zip->add("ppt/after.xml", "<po/>");
    out.finish();
    const auto entries = read_back(out.path);
    EXPECT_EQ(entries.at("ppt/after.xml"), "<po/>");
    EXPECT_TRUE(entries.at("ppt/media/image2.png") == logo);
}

// A write that fails does not throw where it happens; finish() reports it, naming the output.
TEST(ZipWriter, AFailedWriteShowsAtFinish) {
    TempDir dir;
    testsupport::write_file(dir / "read-only", "");
    std::FILE* stream = std::fopen((dir / "read-only").string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ZipWriter zip(stream, dir / "read-only", "wynik.pptx");
    std::setvbuf(stream, nullptr, _IONBF, 0);
    EXPECT_NO_THROW(zip.add("ppt/slides/slide1.xml", "<p:sld/>"));
    EXPECT_TRUE(zip.failed());
    try {
        zip.finish();
        ADD_FAILURE() << "finish did not throw";
    } catch (const ooxml::PackageError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Nie można zapisać pliku wynik.pptx: ", 0), 0u) << e.what();
    }
    std::fclose(stream);
}
