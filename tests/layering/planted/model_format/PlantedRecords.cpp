// Planted, never compiled: a model source keeping .xls records beside a shape.
#include <vector>

struct XLSKeptRecord;

void PlantedKeep(std::vector<XLSKeptRecord*>& records) { records.clear(); }
