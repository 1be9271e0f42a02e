#pragma once
// The C heap's settings for this program. Printing to PDF allocates buffers of about ten megabytes
// for every page and frees them again; with the library's defaults each of them is a fresh mapping
// or the top of the heap handed back and taken again, page by page, which costs more than drawing
// the form.

namespace qm {

// Keeps buffers up to 32 MB on the heap and its free top until it passes 256 MB (a print job hands
// it back when it ends). Once per process; later calls do nothing.
void SetUpHeap();
// Hands the heap's free memory back to the system (after a print job, not per page).
void ReleaseFreeHeap();

} // namespace qm
