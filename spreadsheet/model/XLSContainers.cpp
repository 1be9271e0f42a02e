#include "spreadsheet/model/XLSContainers.h"

#include "spreadsheet/model/XLSStrings.h"

uint32_t WideStringHash(std::u16string_view Key) {
    uint32_t h = 0;
    for (char16_t c : Key) h = h * 33u + c;
    return h + (h >> 5);
}

uint32_t WideStringHash(std::string_view Utf8Key) {
    // Fast path for ASCII keys (function names, sheet names, index keys).
    uint32_t h = 0;
    for (char c : Utf8Key) {
        if (static_cast<unsigned char>(c) >= 0x80) return WideStringHash(qm::Utf8ToUtf16(Utf8Key));
        h = h * 33u + static_cast<unsigned char>(c);
    }
    return h + (h >> 5);
}

std::string IndexKey(int32_t Index) { return std::to_string(static_cast<uint32_t>(Index)); }

int TXLSStringList::Add(const std::string& Text) {
    auto it = Index.find(Text);
    if (it != Index.end()) return it->second;
    int i = Count();
    Items.push_back(Text);
    Index.emplace(Text, i);
    return i;
}

std::string TXLSStringList::GetItem(int I) const {
    if (I < 0 || I >= Count()) return {};
    return Items[static_cast<size_t>(I)];
}

void TXLSStringList::PutItem(int I, const std::string& Text) {
    if (I < 0 || I > MaxIndex) return;
    if (I >= Count()) Items.resize(static_cast<size_t>(I) + 1);
    std::string& slot = Items[static_cast<size_t>(I)];
    auto old = Index.find(slot);
    if (old != Index.end() && old->second == I) {
        Index.erase(old);
        // Another position may hold the same text: it keeps the text findable.
        for (size_t k = 0; k < Items.size(); ++k)
            if (static_cast<int>(k) != I && Items[k] == slot) {
                Index.emplace(slot, static_cast<int>(k));
                break;
            }
    }
    slot = Text;
    Index.insert_or_assign(Text, I);
}

int TXLSStringList::IndexOf(const std::string& Text) const {
    auto it = Index.find(Text);
    return it == Index.end() ? 0 : it->second;
}
