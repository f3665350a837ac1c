/*
 * Puts a written package before outside programs and turns what they print, or the PDF they leave
 * on disk, into findings, page counts and word positions. The programs are looked up on PATH and
 * started through run(), which captures both output streams under a deadline and hands back an
 * Outcome for the caller to judge. A missing program becomes a reason or nullopt, while a checker
 * that starts and then misbehaves becomes an error in the result. The LibreOffice queries both
 * convert the file to PDF in a scratch folder of their own and then read that PDF, so the folder
 * has to last until the reading is done.
 */
#include "support/external_checks.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/fixtures.hpp"

// POSIX leaves this declaration to the program; run() passes it on so that children inherit the
// test's environment.
extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kLibreOfficeTimeout{180};
constexpr std::chrono::seconds kToolTimeout{300};

struct Outcome {
    std::string start_error;  // set when the program could not be started at all
    bool timed_out = false;
    // Stays -1 when the program never started, so a plain test for non-zero covers that case too.
    int exit_code = -1;  // 128 + signal when killed by one
    std::string out;
    std::string err;
};

// Last lines of a program's output, enough to say why it failed without flooding the test log.
std::string tail(const std::string& s, size_t limit = 1500) {
    return s.size() <= limit ? s : "..." + s.substr(s.size() - limit);
}

// Takes the first regular, executable match in PATH order. Empty PATH entries are skipped, not
// read as the current folder: "/a::/b" tries /a and /b only.
std::optional<fs::path> find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // start may equal the size after a trailing colon; that last empty piece is skipped and start
    // then passes the end, which stops the loop.
    while (start <= dirs.size()) {
        size_t end = std::min(dirs.find(':', start), dirs.size());
        fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        // The error_code overload makes an unreadable folder count as no match instead of
        // throwing.
        std::error_code ec;
        if (end > start && fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// Runs a program in its own process group with stdin from /dev/null, collecting stdout and stderr. On
// timeout the whole group is killed: soffice hands the work to a child process that must not outlive it.
Outcome run(const std::vector<std::string>& args, std::chrono::seconds timeout) {
    Outcome outcome;
    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps a program started by another thread from inheriting these ends; a stray
    // write end would hold back end of file. The copies that dup2 makes as 1 and 2 don't carry the
    // flag, so the child keeps its output.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        outcome.start_error = "pipe failed";
        return outcome;
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        outcome.start_error = "pipe failed";
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's own pid, which is what lets the timeout
    // below address the group as -pid.
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<char*> argv;
    // The pointers lead into args, which outlives the spawn call. args must hold at least the
    // program name, since argv[0] is what gets started.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not in errno, hence strerror(rc) below.
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends are closed next, whether or not the start worked: while one stays
    // open, the reads below never see end of file.
    posix_spawnattr_destroy(&attr);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        outcome.start_error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return outcome;
    }

    // One deadline covers both reading the output and waiting for the exit.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto remaining_ms = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Never below zero, because poll takes a negative timeout as waiting forever.
        return std::max<long long>(0, left.count());
    };
    // Both pipes are watched together: draining one to its end first could block for good once the
    // program fills the other.
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&outcome.out, &outcome.err};
    int open_fds = 2;
    while (open_fds > 0 && remaining_ms() > 0) {
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(remaining_ms(), 1000))) < 0 &&
            errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            // A hang-up is let through as well, since the read that follows then returns the rest
            // of the data or the 0 that closes this pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the finished pipe keeps its slot and its
                // sink.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    pid_t done = 0;
    // End of output is not the end of the program, so its exit is polled for separately. waitpid
    // comes before the clock check: a program that has already exited is reaped and not counted as
    // timed out, even when the deadline has passed.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && remaining_ms() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        outcome.timed_out = true;
        ::kill(-pid, SIGKILL);  // the group we created for this run, leader still unreaped
        ::waitpid(pid, &status, 0);
    }
    // Pipes are still open here when the deadline or a poll error ended the reading.
    for (auto& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
    if (WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.exit_code = 128 + WTERMSIG(status);
    return outcome;
}

// Fields that are absent or not strings get a fallback: {"rule":"dup","message":"twice"} becomes
// "(package): dup: twice".
std::string finding_text(const nlohmann::json& f) {
    auto field = [&](const char* key, const char* fallback) {
        auto it = f.find(key);
        return it != f.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
    };
    return field("part", "(package)") + ": " + field("rule", "?") + ": " + field("message", "");
}

std::optional<fs::path> find_soffice() {
    for (const char* name : {"soffice", "libreoffice"})
        if (auto found = find_on_path(name)) return found;
    return std::nullopt;
}

// LibreOffice takes its profile folder as a file URL.
std::string file_url(const fs::path& path) {
    std::string url = "file://";
    // The bytes must be unsigned: isalnum is undefined for negative values. Each byte outside the
    // plain set is escaped by itself, so a space becomes %20 and a two-byte UTF-8 letter becomes
    // two escapes.
    for (unsigned char c : fs::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

// Page objects of a PDF ("/Type /Page", not the "/Pages" tree nodes); for when pdfinfo is not installed.
// LibreOffice writes its page objects uncompressed, which is what makes this count them all.
int count_page_objects(const std::string& pdf) {
    int pages = 0;
    for (size_t at = pdf.find("/Type"); at != std::string::npos; at = pdf.find("/Type", at + 1)) {
        size_t p = at + 5;
        while (p < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[p]))) ++p;
        // Blanks between the two names are optional, so "/Type/Page" matches too. p can be at most
        // the size of the text, where compare is still allowed and simply finds no match.
        if (pdf.compare(p, 5, "/Page") != 0) continue;
        p += 5;
        // A letter or digit here means a longer name: "/Pages" leaves the "s" and is passed over,
        // while "/Page/Parent" or "/Page>>" counts.
        if (p < pdf.size() && std::isalnum(static_cast<unsigned char>(pdf[p]))) continue;
        ++pages;
    }
    return pages;
}

std::optional<int> pdfinfo_pages(const fs::path& pdf) {
    auto pdfinfo = find_on_path("pdfinfo");
    if (!pdfinfo) return std::nullopt;
    Outcome outcome = run({pdfinfo->string(), pdf.string()}, std::chrono::seconds(60));
    if (outcome.exit_code != 0) return std::nullopt;
    auto at = outcome.out.find("Pages:");
    if (at == std::string::npos) return std::nullopt;
    // Skips the 6 characters of "Pages:"; atoi passes over the padding, so "Pages:   12" gives 12.
    return std::atoi(outcome.out.c_str() + at + 6);
}

}  // namespace

PptxCheckResult run_pptx_check(const fs::path& file) {
    PptxCheckResult result;
    // weakly_canonical resolves the ".." even when the folder does not exist, so the reason below
    // can still show a readable path.
    const fs::path shared = fs::weakly_canonical(fs::path(MERGER_SOURCE_DIR) / ".." / "shared");
    const fs::path script = shared / "tools" / "pptx_check.py";
    auto python = find_on_path("python3");
    if (!fs::is_directory(shared)) {
        result.unavailable_reason = "no shared folder beside the project at " + shared.string();
    } else if (!fs::is_regular_file(script)) {
        result.unavailable_reason = "no " + script.string();
    } else if (!python) {
        result.unavailable_reason = "no python3 on PATH";
    }
    if (!result.unavailable_reason.empty()) return result;
    // From here on a failure is reported as an error and no longer as a reason to skip.
    result.available = true;

    Outcome outcome = run({python->string(), script.string(), fs::absolute(file).string()}, kToolTimeout);
    // With exceptions off, bad JSON gives a discarded value, tested below. Only stdout is parsed,
    // so messages on stderr can't spoil it.
    auto json = nlohmann::json::parse(outcome.out, nullptr, false);
    if (!outcome.start_error.empty() || outcome.timed_out || json.is_discarded() || !json.is_object()) {
        std::string why = !outcome.start_error.empty() ? outcome.start_error
                          : outcome.timed_out          ? "timed out"
                                                       : "exit " + std::to_string(outcome.exit_code) + ", no JSON";
        result.errors.push_back(file.string() + ": pptx_check: " + why + ": " + tail(outcome.out + outcome.err));
        return result;
    }
    for (const char* key : {"errors", "warnings"}) {
        auto& sink = std::string_view(key) == "errors" ? result.errors : result.warnings;
        if (auto it = json.find(key); it != json.end() && it->is_array())
            for (const auto& f : *it) sink.push_back(finding_text(f));
    }
    // A failing exit without listed errors must not pass for a file without findings. When errors
    // are listed, the exit code adds nothing.
    if (outcome.exit_code != 0 && result.errors.empty())
        result.errors.push_back(file.string() + ": pptx_check: exit " + std::to_string(outcome.exit_code) +
                                " with no errors listed: " + tail(outcome.err));
    return result;
}

std::optional<std::string> libreoffice_unavailable() {
    // An empty value counts as not set.
    if (const char* off = std::getenv("MERGER_TEST_NO_LIBREOFFICE"); off && *off)
        return std::string("MERGER_TEST_NO_LIBREOFFICE is set (") + off + ")";
    if (find_soffice()) return std::nullopt;
    return "no soffice or libreoffice on PATH (scripts/install_test_tools.sh installs it)";
}

namespace {

// The PDF that LibreOffice makes of `file` headless, in `scratch` (with a fresh profile there, so parallel
// tests do not fight over its lock), or nullopt with the reason in `why`.
std::optional<fs::path> libreoffice_pdf(const fs::path& file, const TempDir& scratch, std::string* why) {
    auto say = [&](std::string reason) -> std::optional<fs::path> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (auto unavailable = libreoffice_unavailable()) return say(*unavailable);
    auto soffice = find_soffice();
    if (!soffice) return say("no soffice or libreoffice on PATH");

    const fs::path outdir = scratch / "pdf";
    fs::create_directories(outdir);
    Outcome outcome =
        run({soffice->string(), "--headless", "--norestore", "-env:UserInstallation=" + file_url(scratch / "profile"),
             // Hidden slides are pages too: a page per slide is what shows that every slide opened.
             "--convert-to", R"(pdf:impress_pdf_Export:{"ExportHiddenSlides":{"type":"boolean","value":"true"}})", "--outdir", outdir.string(), fs::absolute(file).string()},
            kLibreOfficeTimeout);
    if (!outcome.start_error.empty()) return say(outcome.start_error);
    if (outcome.timed_out)
        return say("LibreOffice did not convert " + file.string() + " within " +
                   std::to_string(kLibreOfficeTimeout.count()) + " s and was killed");
    // LibreOffice names the PDF after the input with its last extension replaced: deck.v2.pptx
    // becomes deck.v2.pdf. Whether that file exists decides success; the exit code is only quoted
    // in the reason.
    const fs::path pdf = outdir / (file.stem().string() + ".pdf");
    if (!fs::is_regular_file(pdf))
        return say("LibreOffice made no PDF of " + file.string() + " (exit " + std::to_string(outcome.exit_code) +
                   "): " + tail(outcome.out + outcome.err));
    return pdf;
}

double attribute_number(const std::string& element, const std::string& name) {
    // The leading space and the =" make the whole attribute name match. For xMin the value starts
    // 4 + 3 characters on, so xMin="72.5" gives 72.5; a missing attribute gives 0.
    const auto at = element.find(" " + name + "=\"");
    return at == std::string::npos ? 0.0 : std::atof(element.c_str() + at + name.size() + 3);
}

}  // namespace

std::optional<int> libreoffice_page_count(const fs::path& file, std::string* why) {
    TempDir scratch;
    auto pdf = libreoffice_pdf(file, scratch, why);
    if (!pdf) return std::nullopt;
    if (auto pages = pdfinfo_pages(*pdf)) return pages;
    // Fallback for when pdfinfo is missing, fails or prints no page line.
    return count_page_objects(read_file(*pdf));
}

std::optional<std::vector<PlacedWord>> libreoffice_words(const fs::path& file, std::string* why) {
    // Looked up before the conversion, which is the slow part.
    auto pdftotext = find_on_path("pdftotext");
    if (!pdftotext) {
        if (why) *why = "no pdftotext on PATH (poppler-utils; scripts/install_test_tools.sh installs it)";
        return std::nullopt;
    }
    TempDir scratch;
    auto pdf = libreoffice_pdf(file, scratch, why);
    if (!pdf) return std::nullopt;
    // The final "-" sends the result to stdout, where run() collects it.
    Outcome outcome = run({pdftotext->string(), "-bbox", pdf->string(), "-"}, std::chrono::seconds(60));
    if (outcome.exit_code != 0) {
        if (why) *why = "pdftotext failed on " + pdf->string() + ": " + tail(outcome.err);
        return std::nullopt;
    }
    // pdftotext -bbox writes one <page> per page and a <word xMin=.. yMin=.. xMax=.. yMax=..>text</word>
    // per word, in points from the page's top left corner.
    std::vector<PlacedWord> words;
    int page = 0;
    const std::string& out = outcome.out;
    for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
        if (out.compare(at, 6, "<page ") == 0) {
            // Words carry the number of the latest page element, so the first page is 1.
            ++page;
        } else if (out.compare(at, 6, "<word ") == 0) {
            const size_t open_end = out.find('>', at);
            const size_t close = out.find("</word>", open_end);
            // A word cut off at the end of the output stops the scan; the words before it are
            // kept.
            if (open_end == std::string::npos || close == std::string::npos) break;
            const std::string element = out.substr(at, open_end - at);
            words.push_back({out.substr(open_end + 1, close - open_end - 1), page, attribute_number(element, "xMin"),
                             attribute_number(element, "yMin")});
        }
    }
    return words;
}

}  // namespace testsupport
