#pragma once
// Coloured forms of the report texts for the dialogs' read-only text views. The original fed RTF
// to a rich-edit control; Qt's text views read HTML, so the same seven colours and bold runs are
// written as HTML.
#include <string>

namespace qm::crash {

struct DialogFont {
    std::string Name = "Courier New";
    int PointSize = 8;
};

// &, < and > escaped for HTML text.
std::string HTMLTextEscape(const std::string& s);
// First line bold in colour 1; section titles (no leading blank, ending with ":") bold in colour
// 3; dash lines in colour 3; "caption: value" lines with the caption in colour 4 and the value in
// colour 2.
std::string GeneralTextToHTML(const std::string& text, const DialogFont& font = {});
// Lines starting with ";" plain; else the address (to column 15) in colour 5, bold colour 4 from
// column 15, plain colour 7 from the first blank at or after column 23, colour 6 from the first ";".
std::string AssemblerTextToHTML(const std::string& text, const DialogFont& font = {});
// Section titles bold colour 3; register lines with names in colour 4 and values in colour 2;
// memory-dump lines with their bytes in colour 4 and characters in colour 5.
std::string CPUTextToHTML(const std::string& text, const DialogFont& font = {});

} // namespace qm::crash
