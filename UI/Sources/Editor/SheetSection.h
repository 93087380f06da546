#pragma once

#include "GroupedSection.h"

namespace corvia {

// One section of a sheet's grouped form: an optional header above a rounded plate that holds
// the section's rows, and an optional footer of secondary text under it. The shared grouped
// section, under the name the application's sheets and inspectors know it by.
class SheetSection : public InterfaceComponents::GroupedSection {
public:
    using GroupedSection::GroupedSection;
};

} // namespace corvia
