/*
 * Builds queue items from a .pptx path or from a saved dictionary, writes them back, and opens
 * decks for reading. A new path has its slides counted from the opened deck, while a saved item
 * takes the stored count without opening the file. Both ways end in the constructor, which checks
 * that the file exists and has the right extension.
 */
#include "core/presentation_item.hpp"

#include <utility>

#include "core/dict_read.hpp"
#include "core/error.hpp"
#include "core/paths.hpp"
#include "ooxml/source/source_presentation.hpp"

namespace core {

namespace fs = std::filesystem;

// Turns the reader's errors into core ones, keeping denied access apart from other failures. The
// handler for Error must stay ahead of the general one, or its kind would be replaced by Failure.
std::unique_ptr<ooxml::SourcePresentation> open_presentation(const fs::path& path) {
    try {
        return ooxml::SourcePresentation::open(path);
    } catch (const ooxml::PackageError& e) {
        const bool denied = e.reason() == ooxml::PackageError::Reason::AccessDenied;
        throw Error(denied ? ErrorKind::AccessDenied : ErrorKind::Failure, e.what());
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(ErrorKind::Failure, e.what());
    }
}

// `filename` is taken from the member, as `path_` has already been moved from; this needs `path`
// declared before `filename`.
PresentationItem::PresentationItem(fs::path path_, int slide_count_, int order_)
    : path(std::move(path_)), slide_count(slide_count_), order(order_), filename(paths::name(path)) {
    if (!paths::exists(path)) {
        throw Error(ErrorKind::NotFound, "Plik nie istnieje: " + paths::text(path));
    }
    // Compared in lower case, so "Deck.PPTX" passes.
    if (paths::lower_extension(path) != ".pptx") {
        throw Error(ErrorKind::InvalidValue, "Plik nie jest prezentacją PPTX: " + paths::text(path));
    }
}

PresentationItem PresentationItem::from_path(const fs::path& path, int order) {
    // The file is opened before the name is checked, so a missing file reports the reader's text and a
    // readable package with another extension reaches the extension check; all of it under one prefix.
    try {
        std::size_t count = 0;
        {
            // The inner block closes the deck as soon as its slides are counted.
            const auto presentation = open_presentation(path);
            count = presentation->slide_count();
        }
        if (count == 0) {
            throw Error(ErrorKind::InvalidValue, "Prezentacja jest pusta: " + paths::text(path));
        }
        return PresentationItem(path, static_cast<int>(count), order);
    } catch (const std::exception& e) {
        throw wrap(ErrorKind::InvalidValue, "Nie można otworzyć prezentacji " + paths::text(path) + ": ", e);
    }
}

PresentationItem PresentationItem::from_dict(const Dict& data) {
    // Keys are read in this order so that, of several missing keys, "path" is the one reported.
    fs::path path = paths::from_utf8(dict_read::as_text(dict_read::required(data, "path"), "path"));
    const int slides = dict_read::as_int(dict_read::required(data, "slides"), "slides");
    const int order = dict_read::as_int(dict_read::required(data, "order"), "order");
    PresentationItem item(std::move(path), slides, order);
    // Left unset when the key is absent, so that the merger's own setting decides.
    if (const Dict* keep = dict_read::optional(data, "keepSourceFormatting"))
        item.keep_source_formatting = dict_read::as_bool(*keep, "keepSourceFormatting");
    if (const Dict* numbers = dict_read::optional(data, "slideNumbers"))
        item.slide_numbers = SlideSelection::from_value(*numbers, item.filename);
    return item;
}

Dict PresentationItem::to_dict() const {
    Dict d = Dict::object();
    d["type"] = "presentation";
    d["path"] = paths::text(path);
    d["filename"] = filename;
    d["slides"] = slide_count;
    d["order"] = order;
    // Optional keys are written only when set, so an unset choice does not come back as false.
    if (keep_source_formatting) d["keepSourceFormatting"] = *keep_source_formatting;
    if (slide_numbers) d["slideNumbers"] = slide_numbers->given();
    return d;
}

// A deck of 10 slides with 3 chosen counts as 3.
int PresentationItem::merged_slide_count() const { return slide_numbers ? slide_numbers->count() : slide_count; }

std::string PresentationItem::debug_text() const {
    std::string text = "PresentationItem('" + filename + "', " + std::to_string(slide_count) + " slajdów";
    // Bytes that are not valid UTF-8 are replaced, as a strict dump would throw while only
    // building a log text.
    if (slide_numbers) text += ", wybrane " + slide_numbers->given().dump(-1, ' ', false, Dict::error_handler_t::replace);
    return text + ", order=" + std::to_string(order) + ")";
}

}  // namespace core
