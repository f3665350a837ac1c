// The operating-system unit on its own: paths as text, opening files for reading, the temporary file
// beside an output and its atomic replace, and an interrupt held back over a save. The same tests run
// on Linux and under Wine; what only one system has is checked where it is.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "ooxml/platform/platform.hpp"
#include "support/fixtures.hpp"
#include "support/system.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = ooxml::platform;
using testsupport::TempDir;

const bool kWindows = fs::path::preferred_separator == '\\';

TEST(PlatformPathsTest, Utf8TextRoundTripsInTheSystemsOwnForm) {
    const std::string polish = "Prezentacje/Sprzedaż Q1 – żółć.pptx";
    const fs::path path = platform::from_utf8(polish);
    EXPECT_EQ(platform::text(path.filename()), "Sprzedaż Q1 – żółć.pptx");
    EXPECT_EQ(platform::text(path), kWindows ? "Prezentacje\\Sprzedaż Q1 – żółć.pptx" : polish);
    EXPECT_EQ(platform::text(platform::from_utf8(platform::text(path))), platform::text(path));
}

TEST(PlatformPathsTest, WindowsRefusesDevicesAndBrokenUnicode) {
    struct Case {
        const char* text;
        bool refused_on_windows;
    };
    const Case cases[] = {
        {"CON", true},
        {"con.pptx", true},
        {"C:\\Prezentacje\\nul.txt", true},
        {"Prezentacje/COM1.pptx", true},
        {"lpt9  .pptx", true},
        {"AUX", true},
        {"CONOUT$", true},
        {"\\\\.\\PhysicalDrive0", true},
        {"\\\\?\\GLOBALROOT\\Device", true},
        {"zepsuta\xED\xA0\x80.pptx", true},  // an unpaired surrogate as the command line passes it on
        {"\xC0\xAF.pptx", true},              // an overlong form
        {"C:\\Prezentacje\\Sprzedaż Q1.pptx", false},
        {"\\\\?\\C:\\bardzo\\długa\\ścieżka.pptx", false},
        {"\\\\serwer\\udział\\talia.pptx", false},
        {"CONSOLE.pptx", false},
        {"COM10.pptx", false},
        {"concert.pptx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // POSIX names any byte string a file.
        EXPECT_EQ(platform::path_problem(c.text).has_value(), kWindows && c.refused_on_windows);
    }
}

TEST(PlatformFilesTest, InputFileTellsItsFaultsApart) {
    TempDir dir;
    testsupport::write_file(dir / "dane.bin", "0123456789");
    fs::create_directory(dir / "folder.pptx");

    platform::InputFile missing = platform::InputFile::open(dir / "brak.pptx");
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().fault, platform::Fault::NotFound);
    EXPECT_FALSE(missing.error().text.empty());

    platform::InputFile folder = platform::InputFile::open(dir / "folder.pptx");
    EXPECT_FALSE(folder.ok());
    EXPECT_EQ(folder.error().fault, platform::Fault::NotRegular);

    platform::InputFile file = platform::InputFile::open(dir / "dane.bin");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.size(), 10u);
    char part[4] = {};
    EXPECT_EQ(file.read_at(part, 4, 6), 4);
    EXPECT_EQ(std::string(part, 4), "6789");
    // The stream starts at the top whatever was read before.
    FILE* stream = file.into_stream();
    ASSERT_NE(stream, nullptr);
    char all[11] = {};
    EXPECT_EQ(std::fread(all, 1, 10, stream), 10u);
    EXPECT_EQ(std::string(all), "0123456789");
    std::fclose(stream);

    if (const auto why = testsupport::read_block_unavailable()) GTEST_SKIP() << *why;
    const testsupport::ReadBlock block(dir / "dane.bin");
    platform::InputFile blocked = platform::InputFile::open(dir / "dane.bin");
    EXPECT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().fault, platform::Fault::AccessDenied);
    EXPECT_FALSE(platform::readable(dir / "dane.bin"));
}

TEST(PlatformFilesTest, TemporaryFileReplacesTheTargetInOneStep) {
    TempDir dir;
    const fs::path target = dir.path() / platform::from_utf8("wynik łączny.pptx");
    testsupport::write_file(target, "stary");
    if (!kWindows) fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::path stem = target;
    stem += ".";
    platform::FileError error;
    const platform::TempFile temp = platform::create_temp(stem, target, error);
    ASSERT_NE(temp.stream, nullptr) << error.text;
    EXPECT_EQ(temp.path.parent_path(), target.parent_path());
    EXPECT_EQ(platform::text(temp.path).size(), platform::text(stem).size() + 6);
    const platform::TempFile other = platform::create_temp(stem, target, error);
    ASSERT_NE(other.stream, nullptr) << error.text;
    EXPECT_NE(other.path, temp.path);
    std::fclose(other.stream);
    platform::remove_file(other.path);
    EXPECT_FALSE(fs::exists(other.path));

    ASSERT_EQ(std::fwrite("nowy", 1, 4, temp.stream), 4u);
    EXPECT_EQ(platform::seek(temp.stream, 1, SEEK_SET), 0);
    EXPECT_EQ(platform::tell(temp.stream), 1);
    std::fclose(temp.stream);
    // The new file takes the permissions of the one it replaces (Windows has none to take).
    if (!kWindows) {
        EXPECT_EQ(fs::status(temp.path).permissions(), fs::status(target).permissions());
    }

    ASSERT_TRUE(platform::replace(temp.path, target, error)) << error.text;
    EXPECT_EQ(testsupport::read_file(target), "nowy");
    EXPECT_FALSE(fs::exists(temp.path));

    // Into a folder that does not exist: refused with the system's reason.
    EXPECT_FALSE(platform::replace(target, dir / "brak" / "x.pptx", error));
    EXPECT_FALSE(error.text.empty());
    EXPECT_EQ(testsupport::read_file(target), "nowy");
}

std::atomic<int> g_interrupts{0};

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A save holds interrupts while it writes the archive: one that comes meanwhile waits, is seen as
// waiting, and is acted upon when the hold ends. (The action here returns; the program's ends it.)
TEST(PlatformInterruptTest, AnInterruptDuringAHoldWaitsForItsEnd) {
    platform::on_interrupt([]() noexcept { ++g_interrupts; });
    {
        platform::InterruptHold hold;
        EXPECT_FALSE(hold.interrupted());
        testsupport::interrupt_self();
        EXPECT_TRUE(eventually([&] { return hold.interrupted(); }));
        EXPECT_EQ(g_interrupts.load(), 0);
    }
    EXPECT_EQ(g_interrupts.load(), 1);
    // Without a hold the action runs as the interrupt comes.
    testsupport::interrupt_self();
    EXPECT_TRUE(eventually([] { return g_interrupts == 2; }));
}

}  // namespace
