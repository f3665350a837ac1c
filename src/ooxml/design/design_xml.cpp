// XML fixes every copied design part gets: Transitional namespaces, no reference left undefined,
// and the fit of a design drawn for another slide size.
#include <cstring>
#include <vector>

#include "ooxml/look/markup/copy_support.hpp"
#include "ooxml/design/design_internal.hpp"
#include "ooxml/look/fit/fitted_gradient.hpp"
#include "ooxml/look/fit/fitted_picture.hpp"
#include "ooxml/look/fit/scaling.hpp"

namespace ooxml::design {

void drop_undefined_references(xmlNode* root, const std::set<std::string>& defined) {
    remap_references(root, [&](const std::string& id) { return defined.count(id) ? id : std::string(); });
}

// Where layouts and masters of a deck of another slide size are fitted to the merged document's
// size. The slides themselves are fitted where their shapes are copied; their design follows here.
void fit_design_part(xmlDoc* part, SlideSize from, SlideSize to, const Package& package, const PartName& source) {
    auto fit = fit_between(from, to);
    if (!fit) return;
    ooxml::fit_design_part(part, *fit);
    fit_background(xml::first_p(xml::first_p(xmlDocGetRootElement(part), "cSld"), "bg"), from, to, package, source);
}

void fit_background(xmlNode* bg, SlideSize from, SlideSize to, const Package& package, const PartName& source) {
    if (!bg) return;
    fit_background_gradient(bg, from, to);
    fit_background_picture(bg, from, to, pictures_of(package, source));
}

}  // namespace ooxml::design
