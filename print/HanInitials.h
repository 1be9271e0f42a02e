#pragma once
// The pinyin initial (A..Z) of a Han character by its common reading, from a table generated from
// ICU's Han-Latin transliteration (scripts/gen-han-initials); 0 for a character it does not read.

namespace qm {

char HanInitial(char32_t cp);

} // namespace qm
