#pragma once
// The file the merged package is written into as the merge goes (internal to the package layer): a
// temporary file that takes the output's place only once complete. Made beside the output when the
// output is known from the start, so that the end is a rename; otherwise in the system's temporary
// folder, and copied beside the output when it is saved.
#include <filesystem>
#include <memory>
#include <string>

#include "ooxml/platform/platform.hpp"
#include "ooxml/package/zip_writer.hpp"

namespace ooxml {

class OutputPackage {
public:
    // Never throws: a file that cannot be made is reported by commit(), and the archive ignores what
    // is written to it meanwhile.
    explicit OutputPackage(const std::filesystem::path& output);
    // Removes the temporary file unless it became the output.
    ~OutputPackage();
    OutputPackage(const OutputPackage&) = delete;
    OutputPackage& operator=(const OutputPackage&) = delete;

    // The output this file was made beside; empty for one in the temporary folder.
    const std::filesystem::path& output() const { return output_; }
    ZipWriter& zip() { return *zip_; }

    // Completes the archive and puts it in place of `output` in one step. Throws PackageError; the
    // temporary file is gone then and an existing output untouched.
    void commit(const std::filesystem::path& output);

private:
    void drop() noexcept;
    std::filesystem::path output_;
    platform::TempFile temp_;
    std::string failure_;  // why the temporary file could not be made
    std::unique_ptr<ZipWriter> zip_;
};

}  // namespace ooxml
