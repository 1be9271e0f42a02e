// Planted, never compiled: a model header holding what the .xls format keeps of a shape, through a
// forward declaration that needs no include.
#pragma once

#include <vector>

namespace qm::xls {
struct XLSKeptShape;
}

struct PlantedShape {
    qm::xls::XLSKeptShape* Kept = nullptr;
};
