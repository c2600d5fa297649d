#pragma once

#include <solvane/Export.h>
#include <solvane/data/DataType.h>
#include <solvane/data/Directions.h>
#include <solvane/skill/Element.h>

namespace solvane::skill {

// An element that carries one value of a data type, readable and/or writable.
class SOLVANE_PLUGIN_API DataPoint : public Element {
public:
    ~DataPoint() override;
    // kDataPoint.
    Category category() const override;
    virtual data::DataType dataType() const = 0;
    virtual data::Directions directions() const = 0;
};

} // namespace solvane::skill
