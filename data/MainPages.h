#pragma once
// The main window's pages as the data window names them: the tabs of PcMain, in order. What a page
// is (its template category, its records, what a reprint copies into it) is declared by the page
// itself in the main window's registry; the data window asks for it through its host.
namespace qm {

enum MainPageIndex : int { pgChk = 0, pgJzd, pgDh, pgWts, pgLetter, pgEms, pgSST, kPageCount };

} // namespace qm
