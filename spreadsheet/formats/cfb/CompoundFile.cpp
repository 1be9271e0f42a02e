#include "spreadsheet/formats/cfb/CompoundFile.h"

#include "platform/core/SafeFile.h"
#include "platform/core/TextCodec.h"
#include "spreadsheet/formats/XLSAtomicSave.h"
#include "spreadsheet/model/XLSBigMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kMiniCutoff = 4096;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kDirEntrySize = 128;
constexpr std::size_t kHeaderDifatCount = 109;
constexpr std::size_t kMaxNameUnits = 31;

constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint64_t Get64(const std::uint8_t* p) { return Get32(p) | (std::uint64_t(Get32(p + 4)) << 32); }
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
    Put32(p, std::uint32_t(v));
    Put32(p + 4, std::uint32_t(v >> 32));
}

// Simple upper-case mapping for the scripts that have case; enough for the sibling order
// (lookups use the same mapping, so our own reads and writes always agree).
char16_t UpperUnit(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
    if (c == 0xFF) return 0x178;
    if (c == 0x131) return u'I';
    if (c == 0x17F) return u'S';
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? char16_t(c - 1) : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : char16_t(c - 1);
    if (c == 0x3C2) return 0x3A3;
    if ((c >= 0x3B1 && c <= 0x3CB)) return char16_t(c - 32);
    if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
    if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 32);
    return c;
}

bool SameName(std::u16string_view a, std::u16string_view b) { return CompoundFile::compareNames(a, b) == 0; }

std::uint64_t DivUp(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

bool ReadFileAt(int fd, std::uint8_t* p, std::size_t n, std::uint64_t pos) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, off_t(pos));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
        pos += std::uint64_t(r);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

std::u16string CfbUtf8ToUtf16(std::string_view s) { return qm::Utf8ToUtf16(s); }

std::string CfbUtf16ToUtf8(std::u16string_view s) { return qm::Utf16ToUtf8(s); }

int CompoundFile::compareNames(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool CompoundFile::isValidName(std::u16string_view name) {
    if (name.empty() || name.size() > kMaxNameUnits) return false;
    for (char16_t c : name)
        if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The tree

CompoundEntry::CompoundEntry(Kind kind, std::u16string name) : kind_(kind), name_(std::move(name)) {}

std::string CompoundEntry::nameUtf8() const { return CfbUtf16ToUtf8(name_); }

CompoundEntry* CompoundEntry::find(std::u16string_view name) const {
    for (const auto& c : children_)
        if (SameName(c->name_, name)) return c.get();
    return nullptr;
}

CompoundEntry* CompoundEntry::find(std::string_view utf8Name) const { return find(CfbUtf8ToUtf16(utf8Name)); }

CompoundEntry* CompoundEntry::openStream(std::u16string_view name) const {
    CompoundEntry* e = find(name);
    return e && e->isStream() ? e : nullptr;
}
CompoundEntry* CompoundEntry::openStream(std::string_view utf8Name) const {
    return openStream(CfbUtf8ToUtf16(utf8Name));
}
CompoundEntry* CompoundEntry::openStorage(std::u16string_view name) const {
    CompoundEntry* e = find(name);
    return e && e->isStorage() ? e : nullptr;
}
CompoundEntry* CompoundEntry::openStorage(std::string_view utf8Name) const {
    return openStorage(CfbUtf8ToUtf16(utf8Name));
}

CompoundEntry* CompoundEntry::create(Kind kind, std::u16string_view name) {
    if (!isStorage() || !CompoundFile::isValidName(name)) return nullptr;
    remove(name);
    children_.push_back(std::make_unique<CompoundEntry>(kind, std::u16string(name)));
    return children_.back().get();
}

CompoundEntry* CompoundEntry::createStream(std::u16string_view name) { return create(Kind::Stream, name); }
CompoundEntry* CompoundEntry::createStream(std::string_view utf8Name) {
    return create(Kind::Stream, CfbUtf8ToUtf16(utf8Name));
}
CompoundEntry* CompoundEntry::createStorage(std::u16string_view name) { return create(Kind::Storage, name); }
CompoundEntry* CompoundEntry::createStorage(std::string_view utf8Name) {
    return create(Kind::Storage, CfbUtf8ToUtf16(utf8Name));
}

bool CompoundEntry::remove(std::u16string_view name) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return SameName(c->name_, name); });
    if (it == children_.end()) return false;
    children_.erase(it);
    return true;
}

void CompoundEntry::append(const void* bytes, std::size_t count) {
    if (count == 0) return;
    auto p = static_cast<const std::uint8_t*>(bytes);
    data_.insert(data_.end(), p, p + count);
}

CompoundFile::CompoundFile() : root_(std::make_unique<CompoundEntry>(CompoundEntry::Kind::Storage, u"Root Entry")) {}

bool CompoundFile::hasSignature(const std::uint8_t* bytes, std::size_t size) {
    return size >= 8 && std::memcmp(bytes, kSignature, 8) == 0;
}

// ---------------------------------------------------------------------------------------------
// Writer

namespace {

struct FlatEntry {
    const CompoundEntry* entry = nullptr;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    bool black = true;
    int depth = 0; // depth inside its sibling tree
    std::uint32_t start = kEndOfChain;
    std::uint32_t size = 0;
    bool mini = false;
};

// Balanced tree over ids [lo, hi] (already in name order); returns the subtree's root id.
std::uint32_t BuildSiblingTree(std::vector<FlatEntry>& flat, std::uint32_t lo, std::uint32_t hi, int depth,
                               int& maxDepth) {
    if (lo > hi) return kNoStream;
    std::uint32_t mid = lo + (hi - lo) / 2;
    flat[mid].depth = depth;
    maxDepth = std::max(maxDepth, depth);
    if (mid > lo) flat[mid].left = BuildSiblingTree(flat, lo, mid - 1, depth + 1, maxDepth);
    flat[mid].right = BuildSiblingTree(flat, mid + 1, hi, depth + 1, maxDepth);
    return mid;
}

} // namespace

bool CompoundFile::toBytes(std::vector<std::uint8_t>& out, std::string* error) const {
    std::vector<TailStream> tail;
    if (!layout(out, tail, error)) return false;
    for (const TailStream& t : tail) {
        if (t.data) {
            out.insert(out.end(), t.data, t.data + t.size);
        } else {
            const std::size_t at = out.size();
            out.resize(at + t.size);
            if (!ReadFileAt(t.fd, out.data() + at, t.size, t.offset)) {
                SetError(error, "无法读取临时文件");
                return false;
            }
        }
        out.resize(out.size() + (t.padded - t.size), 0);
    }
    return true;
}

namespace {

constexpr std::uint32_t kWriteSectorSize = 512;

// Directory ids: the root, then each storage's children as one consecutive run in name order.
// Midpoint splitting leaves every null link at depth d or d+1, so colouring the deepest level
// red (and the rest black) gives a valid red-black tree.
std::vector<FlatEntry> FlattenTree(const CompoundEntry* root) {
    std::vector<FlatEntry> flat;
    flat.push_back(FlatEntry{root});
    for (std::size_t i = 0; i < flat.size(); ++i) {
        const CompoundEntry* st = flat[i].entry;
        if (!st->isStorage() || st->children().empty()) continue;
        std::vector<const CompoundEntry*> kids;
        for (const auto& c : st->children()) kids.push_back(c.get());
        std::sort(kids.begin(), kids.end(), [](const CompoundEntry* a, const CompoundEntry* b) {
            return CompoundFile::compareNames(a->name(), b->name()) < 0;
        });
        auto lo = std::uint32_t(flat.size());
        for (const CompoundEntry* k : kids) flat.push_back(FlatEntry{k});
        auto hi = std::uint32_t(flat.size() - 1);
        int maxDepth = 0;
        flat[i].child = BuildSiblingTree(flat, lo, hi, 0, maxDepth);
        if (maxDepth > 0)
            for (std::uint32_t k = lo; k <= hi; ++k) flat[k].black = flat[k].depth < maxDepth;
    }
    return flat;
}

// Sector counts of every region of the file.
struct Geometry {
    std::uint64_t miniSectors = 0, bigSectors = 0;
    std::uint64_t miniStreamSize = 0, dirSectors = 0, miniFatSectors = 0, miniStreamSectors = 0;
    std::uint64_t dataSectors = 0, fatCount = 0, difatCount = 0;
};

// Stream placement: small streams in the mini stream, the rest in regular sectors.
bool PlaceStreams(std::vector<FlatEntry>& flat, Geometry& g, std::string* error) {
    for (FlatEntry& f : flat) {
        if (!f.entry->isStream()) continue;
        std::uint64_t size = f.entry->size();
        if (size > 0xFFFFFFFFull) {
            SetError(error, "流 \"" + f.entry->nameUtf8() + "\" 超过 4 GB，无法写入复合文档");
            return false;
        }
        f.size = std::uint32_t(size);
        if (size == 0) continue;
        if (size < kMiniCutoff) {
            f.mini = true;
            f.start = std::uint32_t(g.miniSectors);
            g.miniSectors += DivUp(size, kMiniSectorSize);
        } else {
            g.bigSectors += DivUp(size, kWriteSectorSize);
        }
    }
    return true;
}

bool ComputeGeometry(std::size_t entries, Geometry& g, std::string* error) {
    const std::uint32_t ss = kWriteSectorSize;
    g.miniStreamSize = g.miniSectors * kMiniSectorSize;
    g.dirSectors = DivUp(entries * kDirEntrySize, ss);
    g.miniFatSectors = DivUp(g.miniSectors * 4, ss);
    g.miniStreamSectors = DivUp(g.miniStreamSize, ss);
    g.dataSectors = g.dirSectors + g.miniFatSectors + g.miniStreamSectors + g.bigSectors;
    const std::uint64_t perSector = ss / 4;

    g.fatCount = DivUp(g.dataSectors, perSector);
    for (;;) {
        g.difatCount = g.fatCount > kHeaderDifatCount ? DivUp(g.fatCount - kHeaderDifatCount, perSector - 1) : 0;
        if (g.fatCount * perSector >= g.dataSectors + g.fatCount + g.difatCount) break;
        ++g.fatCount;
    }
    const std::uint64_t total = g.fatCount + g.difatCount + g.dataSectors;
    if (total >= kMaxRegSect) {
        SetError(error, "复合文档太大");
        return false;
    }
    return true;
}

// The prefix being built and the FAT describing the whole file; sectors before lead (the
// leading stream's) are not in the prefix.
struct SectorImage {
    std::vector<std::uint8_t>& out;
    std::vector<std::uint32_t> fat;
    std::uint64_t lead;

    std::uint8_t* at(std::uint64_t sector) {
        return out.data() + kWriteSectorSize + (sector - lead) * kWriteSectorSize;
    }
    void chain(std::uint64_t first, std::uint64_t count) {
        for (std::uint64_t k = 0; k < count; ++k)
            fat[first + k] = k + 1 < count ? std::uint32_t(first + k + 1) : kEndOfChain;
    }
};

// Copies a small stream into the mini stream and chains its mini sectors.
bool WriteMiniStream(const FlatEntry& f, std::vector<std::uint32_t>& miniFat, std::uint8_t* miniData,
                     std::string* error) {
    std::uint64_t count = DivUp(f.size, kMiniSectorSize);
    for (std::uint64_t k = 0; k < count; ++k)
        miniFat[f.start + k] = k + 1 < count ? std::uint32_t(f.start + k + 1) : kEndOfChain;
    if (f.entry->externalFd() < 0) {
        std::memcpy(miniData + std::size_t(f.start) * kMiniSectorSize, f.entry->data().data(), f.size);
    } else if (!ReadFileAt(f.entry->externalFd(), miniData + std::size_t(f.start) * kMiniSectorSize, f.size,
                           f.entry->externalOffset())) {
        SetError(error, "无法读取临时文件");
        return false;
    }
    return true;
}

void WriteDirectory(const std::vector<FlatEntry>& flat, std::uint8_t* dir, std::uint64_t dirSectors,
                    std::uint64_t miniStreamSize) {
    for (std::size_t id = 0; id < dirSectors * (kWriteSectorSize / kDirEntrySize); ++id) {
        std::uint8_t* d = dir + id * kDirEntrySize;
        if (id >= flat.size()) {
            Put32(d + 0x44, kNoStream);
            Put32(d + 0x48, kNoStream);
            Put32(d + 0x4C, kNoStream);
            continue;
        }
        const FlatEntry& f = flat[id];
        const CompoundEntry& e = *f.entry;
        for (std::size_t k = 0; k < e.name().size(); ++k) Put16(d + 2 * k, e.name()[k]);
        Put16(d + 0x40, std::uint16_t((e.name().size() + 1) * 2));
        d[0x42] = id == 0 ? kTypeRoot : e.isStorage() ? kTypeStorage : kTypeStream;
        d[0x43] = f.black ? 1 : 0;
        Put32(d + 0x44, f.left);
        Put32(d + 0x48, f.right);
        Put32(d + 0x4C, f.child);
        if (e.isStorage()) {
            std::memcpy(d + 0x50, e.clsid.data(), 16);
            if (id != 0) Put64(d + 0x64, e.creationTime);
            Put64(d + 0x6C, e.modifiedTime);
        }
        Put32(d + 0x60, e.stateBits);
        if (id == 0) {
            Put32(d + 0x74, flat[0].start);
            Put64(d + 0x78, miniStreamSize);
        } else if (e.isStream()) {
            Put32(d + 0x74, f.size ? f.start : kEndOfChain);
            Put64(d + 0x78, f.size);
        }
    }
}

// Where the fixed regions start.
struct RegionStarts {
    std::uint64_t fat, difat, dir, miniFat;
};

// FAT sectors, DIFAT (header and sectors), header.
void WriteFatAndHeader(SectorImage& img, const Geometry& g, const RegionStarts& at) {
    const std::uint32_t ss = kWriteSectorSize;
    const std::uint64_t perSector = ss / 4;
    for (std::size_t k = 0; k < img.fat.size(); ++k) Put32(img.at(at.fat) + k * 4, img.fat[k]);
    std::uint8_t* h = img.out.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 0x18, 0x003E);
    Put16(h + 0x1A, 3);
    Put16(h + 0x1C, 0xFFFE);
    Put16(h + 0x1E, 9);
    Put16(h + 0x20, 6);
    Put32(h + 0x2C, std::uint32_t(g.fatCount));
    Put32(h + 0x30, std::uint32_t(at.dir));
    Put32(h + 0x38, kMiniCutoff);
    Put32(h + 0x3C, g.miniFatSectors ? std::uint32_t(at.miniFat) : kEndOfChain);
    Put32(h + 0x40, std::uint32_t(g.miniFatSectors));
    Put32(h + 0x44, g.difatCount ? std::uint32_t(at.difat) : kEndOfChain);
    Put32(h + 0x48, std::uint32_t(g.difatCount));
    for (std::size_t k = 0; k < kHeaderDifatCount; ++k)
        Put32(h + 0x4C + 4 * k, k < g.fatCount ? std::uint32_t(at.fat + k) : kFreeSect);
    std::uint64_t fatIndex = kHeaderDifatCount;
    for (std::uint64_t s = 0; s < g.difatCount; ++s) {
        std::uint8_t* d = img.at(at.difat + s);
        for (std::uint64_t k = 0; k + 1 < perSector; ++k, ++fatIndex)
            Put32(d + 4 * k, fatIndex < g.fatCount ? std::uint32_t(at.fat + fatIndex) : kFreeSect);
        Put32(d + ss - 4, s + 1 < g.difatCount ? std::uint32_t(at.difat + s + 1) : kEndOfChain);
    }
}

} // namespace

// Everything but the big streams' contents, which follow the prefix in order (each padded to
// whole sectors): a file can be written without a second copy of its streams.
bool CompoundFile::layout(std::vector<std::uint8_t>& out, std::vector<TailStream>& tail, std::string* error,
                          const CompoundEntry* leading) const {
    out.clear();
    tail.clear();
    const std::uint32_t ss = kWriteSectorSize;

    std::vector<FlatEntry> flat = FlattenTree(root_.get());
    if (flat.size() >= kMaxRegSect) {
        SetError(error, "复合文档的项太多");
        return false;
    }
    Geometry g;
    if (!PlaceStreams(flat, g, error) || !ComputeGeometry(flat.size(), g, error)) return false;
    const std::uint64_t perSector = ss / 4;

    if (leading && (!leading->isStream() || leading->size() < kMiniCutoff)) leading = nullptr;
    // The leading stream's sectors come first and are not in the prefix.
    const std::uint64_t lead = leading ? DivUp(leading->size(), ss) : 0;
    const std::uint64_t bigStart = g.fatCount + g.difatCount + g.dirSectors + g.miniFatSectors + g.miniStreamSectors;
    out.assign(std::size_t(ss + bigStart * ss), 0);
    SectorImage img{out, std::vector<std::uint32_t>(std::size_t(g.fatCount * perSector), kFreeSect), lead};

    std::uint64_t next = lead;
    img.chain(0, lead);
    RegionStarts at{};
    at.fat = next;
    for (std::uint64_t k = 0; k < g.fatCount; ++k) img.fat[next++] = kFatSect;
    at.difat = next;
    for (std::uint64_t k = 0; k < g.difatCount; ++k) img.fat[next++] = kDifSect;
    at.dir = next;
    img.chain(next, g.dirSectors);
    next += g.dirSectors;
    at.miniFat = next;
    img.chain(next, g.miniFatSectors);
    next += g.miniFatSectors;
    const std::uint64_t miniStreamStart = next;
    img.chain(next, g.miniStreamSectors);
    next += g.miniStreamSectors;

    // Mini FAT and mini stream contents; big streams straight into their sectors.
    std::vector<std::uint32_t> miniFat(std::size_t(g.miniFatSectors * perSector), kFreeSect);
    std::uint8_t* miniData = g.miniStreamSectors ? img.at(miniStreamStart) : nullptr;
    for (FlatEntry& f : flat) {
        if (!f.entry->isStream() || f.size == 0) continue;
        if (f.mini) {
            if (!WriteMiniStream(f, miniFat, miniData, error)) return false;
        } else if (f.entry == leading) {
            f.start = 0;
        } else {
            std::uint64_t count = DivUp(f.size, ss);
            f.start = std::uint32_t(next);
            img.chain(next, count);
            const int fd = f.entry->externalFd();
            tail.push_back(TailStream{fd < 0 ? f.entry->data().data() : nullptr, f.size, std::size_t(count * ss), fd,
                                      f.entry->externalOffset()});
            next += count;
        }
    }
    for (std::size_t k = 0; k < miniFat.size(); ++k) Put32(img.at(at.miniFat) + k * 4, miniFat[k]);

    flat[0].start = g.miniSectors ? std::uint32_t(miniStreamStart) : kEndOfChain;
    WriteDirectory(flat, img.at(at.dir), g.dirSectors, g.miniStreamSize);
    WriteFatAndHeader(img, g, at);
    return true;
}

bool CompoundFile::saveToFile(const std::filesystem::path& path, std::string* error) const {
    std::vector<std::uint8_t> bytes;
    std::vector<TailStream> tail;
    if (!layout(bytes, tail, error)) return false;
    SafeFileWriter file;
    const auto failed = [&] {
        SetError(error, qm::xls::SaveFailureText(path.string(), file.Errno()));
        file.Abandon();
        return false;
    };
    if (!file.Open(path.string())) return failed();
    static const std::uint8_t zeros[512] = {};
    bool written = file.Write(bytes.data(), bytes.size());
    std::vector<std::uint8_t> chunk;
    for (const TailStream& t : tail) {
        if (t.data) {
            written = written && file.Write(t.data, t.size);
        } else {
            // A stream kept in a file: copied through a small buffer.
            chunk.resize(std::size_t(1) << 18);
            for (std::size_t done = 0; written && done < t.size;) {
                const std::size_t n = std::min(chunk.size(), t.size - done);
                if (!ReadFileAt(t.fd, chunk.data(), n, t.offset + done)) {
                    SetError(error, "无法读取临时文件");
                    return false;
                }
                written = file.Write(chunk.data(), n);
                done += n;
            }
        }
        for (std::size_t pad = t.padded - t.size; written && pad > 0;) {
            const std::size_t n = std::min(pad, sizeof zeros);
            written = file.Write(zeros, n);
            pad -= n;
        }
    }
    if (!written || !file.Commit()) return failed();
    return true;
}

bool CompoundFile::saveAroundStream(SafeFileWriter& file, const std::filesystem::path& path,
                                    const CompoundEntry& stream, bool* fallback, std::string* error) const {
    *fallback = false;
    const int fd = stream.externalFd();
    const std::uint32_t ss = 512;
    if (fd < 0 || fd != file.Fd() || stream.externalOffset() != ss || stream.size() < kMiniCutoff) {
        *fallback = true;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::vector<TailStream> tail;
    if (!layout(bytes, tail, error, &stream)) return false;
    const auto failed = [&] {
        SetError(error, qm::xls::SaveFailureText(path.string(), file.Errno()));
        file.Abandon();
        return false;
    };
    // Header, then the sectors after the leading stream's, then the other big streams.
    std::uint64_t pos = ss + DivUp(stream.size(), ss) * ss;
    bool written = file.WriteAt(bytes.data(), ss, 0) && file.WriteAt(bytes.data() + ss, bytes.size() - ss, pos);
    pos += bytes.size() - ss;
    std::vector<std::uint8_t> chunk;
    for (const TailStream& t : tail) {
        if (t.data) {
            written = written && file.WriteAt(t.data, t.size, pos);
        } else {
            chunk.resize(std::size_t(1) << 18);
            for (std::size_t done = 0; written && done < t.size;) {
                const std::size_t n = std::min(chunk.size(), t.size - done);
                if (!ReadFileAt(t.fd, chunk.data(), n, t.offset + done)) {
                    SetError(error, "无法读取临时文件");
                    file.Abandon();
                    return false;
                }
                written = file.WriteAt(chunk.data(), n, pos + done);
                done += n;
            }
        }
        pos += t.padded;
    }
    // The last stream's padding: the file ends on a whole sector.
    if (written && ::ftruncate(fd, off_t(pos)) != 0) file.Fail(errno);
    if (!written || !file.Commit()) return failed();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {
struct DirEntry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    CfbClsid clsid{};
    std::uint32_t stateBits = 0;
    std::uint64_t creationTime = 0, modifiedTime = 0;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

} // namespace

class CompoundFileReader {
public:
    CompoundFileReader(const std::uint8_t* p, std::size_t n, const std::vector<std::u16string_view>* inPlace = nullptr)
        : p_(p), n_(n), inPlace_(inPlace) {}

    bool read(CompoundEntry& root);
    const std::string& error() const { return error_; }
    bool overLimit() const { return overLimit_; }

private:
    bool fail(std::string text) {
        error_ = "复合文档已损坏：" + std::move(text);
        return false;
    }
    // A limit of the reader, not damage.
    bool refuse(std::string text) {
        error_ = std::move(text);
        overLimit_ = true;
        return false;
    }
    bool readHeader();
    bool readFat();
    bool claim(std::vector<std::uint8_t>& claimed, std::uint32_t sector);
    // Follows a whole chain to ENDOFCHAIN (directory, mini FAT); full sectors only.
    bool readWholeChain(std::uint32_t start, std::vector<std::uint8_t>& out, const char* what);
    // Reads size bytes along a chain of regular or mini sectors.
    // view (when given) is set instead of filling out when the regular sectors lie in one run.
    bool readStream(std::uint32_t start, std::uint64_t size, bool mini, std::vector<std::uint8_t>& out,
                    const std::string& what, const std::uint8_t** view = nullptr);
    bool parseEntry(std::uint32_t id, DirEntry& e);
    bool readTree(CompoundEntry& root);

    const std::uint8_t* p_;
    std::size_t n_;
    const std::vector<std::u16string_view>* inPlace_;
    std::string error_;
    bool overLimit_ = false;
    std::uint32_t ss_ = 512;
    std::uint32_t sectorCount_ = 0;
    bool version3Sizes_ = true;
    std::vector<std::uint32_t> fat_, miniFat_;
    std::vector<std::uint8_t> claimed_, miniClaimed_;
    std::vector<std::uint8_t> dir_, miniStream_;
    std::uint32_t entryCount_ = 0;
};

bool CompoundFileReader::claim(std::vector<std::uint8_t>& claimed, std::uint32_t sector) {
    if (claimed[sector]) return false;
    claimed[sector] = 1;
    return true;
}

bool CompoundFileReader::readHeader() {
    if (n_ < 512 || !CompoundFile::hasSignature(p_, n_)) {
        error_ = "不是复合文档（文件头不符）";
        return false;
    }
    if (Get16(p_ + 0x1C) != 0xFFFE) return fail("字节序标记无效");
    std::uint16_t major = Get16(p_ + 0x1A);
    std::uint16_t shift = Get16(p_ + 0x1E);
    if (major != 3 && major != 4) return fail("不支持的版本 " + std::to_string(major));
    if (shift != 9 && shift != 12) return fail("扇区大小无效（2^" + std::to_string(shift) + "）");
    if (Get16(p_ + 0x20) != 6) return fail("迷你扇区大小无效");
    if (Get32(p_ + 0x38) != kMiniCutoff) return fail("迷你流界限无效");
    ss_ = 1u << shift;
    version3Sizes_ = ss_ == 512;
    if (n_ < ss_) return fail("文件头被截断");
    std::uint64_t count = DivUp(n_ - ss_, ss_);
    sectorCount_ = std::uint32_t(std::min<std::uint64_t>(count, kMaxRegSect));
    claimed_.assign(sectorCount_, 0);
    return true;
}

bool CompoundFileReader::readFat() {
    const std::uint32_t fatCount = Get32(p_ + 0x2C);
    if (fatCount == 0 || fatCount > sectorCount_) return fail("FAT 扇区数无效");
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(fatCount);
    for (std::size_t k = 0; k < kHeaderDifatCount && fatSectors.size() < fatCount; ++k)
        fatSectors.push_back(Get32(p_ + 0x4C + 4 * k));
    std::uint32_t difat = Get32(p_ + 0x44);
    const std::uint32_t perSector = ss_ / 4;
    while (fatSectors.size() < fatCount) {
        if (difat >= sectorCount_) return fail("DIFAT 链过短或扇区号无效");
        if (!claim(claimed_, difat)) return fail("DIFAT 链有循环");
        if (std::size_t(difat + 1) * ss_ + ss_ > n_) return fail("DIFAT 扇区被截断");
        const std::uint8_t* d = p_ + std::size_t(difat + 1) * ss_;
        for (std::uint32_t k = 0; k + 1 < perSector && fatSectors.size() < fatCount; ++k)
            fatSectors.push_back(Get32(d + 4 * k));
        difat = Get32(d + ss_ - 4);
    }
    fat_.resize(std::size_t(fatCount) * perSector);
    for (std::uint32_t k = 0; k < fatCount; ++k) {
        std::uint32_t s = fatSectors[k];
        if (s >= sectorCount_) return fail("FAT 扇区号无效");
        if (!claim(claimed_, s)) return fail("FAT 扇区重复");
        std::size_t off = std::size_t(s + 1) * ss_;
        if (off + ss_ > n_) return fail("FAT 扇区被截断");
        for (std::uint32_t i = 0; i < perSector; ++i) fat_[std::size_t(k) * perSector + i] = Get32(p_ + off + 4 * i);
    }
    return true;
}

bool CompoundFileReader::readWholeChain(std::uint32_t start, std::vector<std::uint8_t>& out, const char* what) {
    out.clear();
    std::uint32_t cur = start;
    while (cur != kEndOfChain) {
        if (cur >= sectorCount_ || cur >= fat_.size()) return fail(std::string(what) + "的扇区号无效");
        if (!claim(claimed_, cur)) return fail(std::string(what) + "的扇区链有循环或交叉");
        std::size_t off = std::size_t(cur + 1) * ss_;
        if (off + ss_ > n_) return fail(std::string(what) + "被截断");
        out.insert(out.end(), p_ + off, p_ + off + ss_);
        cur = fat_[cur];
    }
    return true;
}

bool CompoundFileReader::readStream(std::uint32_t start, std::uint64_t size, bool mini, std::vector<std::uint8_t>& out,
                                    const std::string& what, const std::uint8_t** view) {
    out.clear();
    if (view) *view = nullptr;
    if (size == 0) return true;
    const std::uint32_t unit = mini ? kMiniSectorSize : ss_;
    const std::vector<std::uint32_t>& table = mini ? miniFat_ : fat_;
    std::vector<std::uint8_t>& claimed = mini ? miniClaimed_ : claimed_;
    const std::uint8_t* base = mini ? miniStream_.data() : p_ + ss_;
    const std::uint64_t avail = mini ? miniStream_.size() : std::uint64_t(n_ - ss_);
    const std::uint64_t units = mini ? miniClaimed_.size() : sectorCount_;
    if (size > units * unit || size > avail) return fail(what + "的大小超出文件");
    // Appended sector by sector: sizing up front would zero the whole stream only to overwrite it.
    const auto startCopy = [&] {
        out.reserve(std::size_t(size));
        qm::xls::AdviseHugePages(out.data(), out.capacity());
    };
    // Left in place while every sector follows the one before; copied from the first that doesn't.
    bool inPlace = view && !mini;
    if (!inPlace) startCopy();
    std::uint64_t done = 0;
    std::uint32_t cur = start;
    while (done < size) {
        if (cur == kEndOfChain) return fail(what + "的扇区链过短");
        if (cur >= units || cur >= table.size()) return fail(what + "的扇区号无效");
        if (!claim(claimed, cur)) return fail(what + "的扇区链有循环或交叉");
        std::uint64_t off = std::uint64_t(cur) * unit;
        std::uint64_t count = std::min<std::uint64_t>(unit, size - done);
        if (off + count > avail) return fail(what + "被截断");
        if (inPlace && std::uint64_t(cur) != std::uint64_t(start) + done / unit) {
            inPlace = false;
            startCopy();
            const std::uint8_t* run = base + std::size_t(start) * unit;
            out.insert(out.end(), run, run + done);
        }
        if (!inPlace) out.insert(out.end(), base + off, base + off + count);
        done += count;
        cur = table[cur];
    }
    if (inPlace) *view = base + std::size_t(start) * unit;
    return true;
}

bool CompoundFileReader::parseEntry(std::uint32_t id, DirEntry& e) {
    const std::uint8_t* d = dir_.data() + std::size_t(id) * kDirEntrySize;
    std::uint16_t len = Get16(d + 0x40);
    if (len < 2 || len > 64 || (len & 1)) return fail("目录项 " + std::to_string(id) + " 的名称长度无效");
    e.name.clear();
    for (std::size_t k = 0; k + 1 < len / 2u; ++k) e.name.push_back(char16_t(Get16(d + 2 * k)));
    if (!CompoundFile::isValidName(e.name)) return fail("目录项 " + std::to_string(id) + " 的名称无效");
    e.type = d[0x42];
    e.left = Get32(d + 0x44);
    e.right = Get32(d + 0x48);
    e.child = Get32(d + 0x4C);
    std::memcpy(e.clsid.data(), d + 0x50, 16);
    e.stateBits = Get32(d + 0x60);
    e.creationTime = Get64(d + 0x64);
    e.modifiedTime = Get64(d + 0x6C);
    e.start = Get32(d + 0x74);
    e.size = version3Sizes_ ? Get32(d + 0x78) : Get64(d + 0x78);
    return true;
}

bool CompoundFileReader::readTree(CompoundEntry& root) {
    std::vector<std::uint8_t> visited(entryCount_, 0);
    visited[0] = 1;
    DirEntry rootEntry;
    if (!parseEntry(0, rootEntry)) return false;

    struct Work {
        std::uint32_t child;
        CompoundEntry* node;
        int depth;
    };
    std::vector<Work> work{{rootEntry.child, &root, 0}};
    std::vector<std::pair<std::uint32_t, DirEntry>> stack;
    while (!work.empty()) {
        Work w = work.back();
        work.pop_back();
        // In-order walk of the sibling tree; every id is taken once, which ends any cycle.
        stack.clear();
        std::unordered_set<std::u16string> seen;
        std::uint32_t cur = w.child;
        while (cur != kNoStream || !stack.empty()) {
            while (cur != kNoStream) {
                if (cur >= entryCount_) return fail("目录项编号无效");
                if (visited[cur]) return fail("目录树有循环");
                visited[cur] = 1;
                DirEntry e;
                if (!parseEntry(cur, e)) return false;
                if (e.type != kTypeStorage && e.type != kTypeStream)
                    return fail("目录项 " + std::to_string(cur) + " 的类型无效");
                std::uint32_t left = e.left;
                stack.emplace_back(cur, std::move(e));
                cur = left;
            }
            DirEntry e = std::move(stack.back().second);
            stack.pop_back();
            cur = e.right;

            std::u16string key = e.name;
            for (char16_t& c : key) c = UpperUnit(c);
            if (!seen.insert(std::move(key)).second)
                return fail("同一存储中有重名的项 \"" + CfbUtf16ToUtf8(e.name) + "\"");
            CompoundEntry::Kind kind =
                e.type == kTypeStorage ? CompoundEntry::Kind::Storage : CompoundEntry::Kind::Stream;
            w.node->children_.push_back(std::make_unique<CompoundEntry>(kind, e.name));
            CompoundEntry* node = w.node->children_.back().get();
            node->clsid = e.clsid;
            node->stateBits = e.stateBits;
            node->creationTime = e.creationTime;
            node->modifiedTime = e.modifiedTime;
            if (kind == CompoundEntry::Kind::Stream) {
                bool inPlace = false;
                if (inPlace_ && w.node == &root && e.size >= kMiniCutoff)
                    for (std::u16string_view n : *inPlace_) inPlace = inPlace || SameName(n, e.name);
                const std::uint8_t* view = nullptr;
                if (!readStream(e.start, e.size, e.size < kMiniCutoff, node->data(),
                                "流 \"" + CfbUtf16ToUtf8(e.name) + "\"", inPlace ? &view : nullptr))
                    return false;
                if (view) {
                    node->inPlace_ = view;
                    node->inPlaceSize_ = std::size_t(e.size);
                }
            } else if (e.child != kNoStream) {
                if (w.depth + 1 >= CompoundFile::kMaxDepth)
                    return refuse("文件过大：其中的存储嵌套超过 " + std::to_string(CompoundFile::kMaxDepth) +
                                  " 层，无法读取。");
                work.push_back({e.child, node, w.depth + 1});
            }
        }
    }
    return true;
}

bool CompoundFileReader::read(CompoundEntry& root) {
    if (!readHeader() || !readFat()) return false;
    if (!readWholeChain(Get32(p_ + 0x30), dir_, "目录")) return false;
    entryCount_ = std::uint32_t(dir_.size() / kDirEntrySize);
    if (entryCount_ == 0 || dir_[0x42] != kTypeRoot) return fail("缺少根目录项");

    std::uint32_t miniFatStart = Get32(p_ + 0x3C);
    std::vector<std::uint8_t> miniFatBytes;
    if (miniFatStart != kFreeSect && !readWholeChain(miniFatStart, miniFatBytes, "迷你 FAT")) return false;
    miniFat_.resize(miniFatBytes.size() / 4);
    for (std::size_t k = 0; k < miniFat_.size(); ++k) miniFat_[k] = Get32(miniFatBytes.data() + 4 * k);

    DirEntry rootEntry;
    if (!parseEntry(0, rootEntry)) return false;
    if (!readStream(rootEntry.start, rootEntry.size, false, miniStream_, "迷你流")) return false;
    miniClaimed_.assign(std::size_t(DivUp(miniStream_.size(), kMiniSectorSize)), 0);
    root.clsid = rootEntry.clsid;
    root.stateBits = rootEntry.stateBits;
    root.modifiedTime = rootEntry.modifiedTime;
    return readTree(root);
}

bool CompoundFile::load(const std::uint8_t* bytes, std::size_t size, std::string* error) {
    return loadInPlace(bytes, size, {}, error);
}

bool CompoundFile::loadInPlace(const std::uint8_t* bytes, std::size_t size,
                               const std::vector<std::u16string_view>& inPlace, std::string* error) {
    root_ = std::make_unique<CompoundEntry>(CompoundEntry::Kind::Storage, u"Root Entry");
    auto fresh = std::make_unique<CompoundEntry>(CompoundEntry::Kind::Storage, u"Root Entry");
    CompoundFileReader reader(bytes, size, inPlace.empty() ? nullptr : &inPlace);
    overLimit_ = false;
    if (!reader.read(*fresh)) {
        overLimit_ = reader.overLimit();
        SetError(error, reader.error());
        return false;
    }
    root_ = std::move(fresh);
    return true;
}

bool CompoundFile::loadFile(const std::filesystem::path& path, std::string* error) {
    root_ = std::make_unique<CompoundEntry>(CompoundEntry::Kind::Storage, u"Root Entry");
    overLimit_ = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        SetError(error, "无法打开文件：" + path.string());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetError(error, "无法打开文件：" + path.string());
        return false;
    }
    std::vector<std::uint8_t> bytes;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        bytes.insert(bytes.end(), buf, buf + in.gcount());
    }
    if (in.bad()) {
        SetError(error, "读取文件出错：" + path.string());
        return false;
    }
    return load(bytes, error);
}

} // namespace qm
