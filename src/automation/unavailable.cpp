// Object creation where there is no COM run time: every request fails, so callers fall back to what
// works without PowerPoint.
#ifndef _WIN32

#include "automation/object.hpp"

namespace automation {

ObjectPtr create_object(const std::string& progid) {
    throw Error("automatyzacja COM jest dostępna tylko w systemie Windows (nie można utworzyć " + progid + ")");
}

}  // namespace automation

#endif
