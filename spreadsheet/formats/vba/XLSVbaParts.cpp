/*
 * Keeps a workbook's VBA project storage and its Ctls stream as an in-memory tree of compound-file
 * storages and streams, so they can be read at load and written back at save. KeepVbaParts reads
 * them from the file root onto the workbook; WriteVbaParts writes them out again only when the
 * project's name matches the target format. VbaDecompress expands the chunked compressed form that
 * VBA streams use, and TXLSVBAProject::LoadFromStorage uses it on the dir stream to walk its
 * records, picking up the code page, the project name and each module's source text from its own
 * stream.
 */
#include "spreadsheet/formats/vba/XLSVbaParts.h"

#include <algorithm>
#include <cstring>

#include "spreadsheet/model/XLSStrings.h"
#include "spreadsheet/model/XLSWorkbook.h"

namespace {

// Names compare case-folded through UTF-8, so a lookup of "vba" finds a child stored as "VBA".
bool SameName(std::u16string_view a, std::string_view b) { return qm::FoldCase(qm::Utf16ToUtf8(a)) == qm::FoldCase(b); }

// Little-endian reads; callers check that 2 or 4 bytes remain before calling.
uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t DWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The in-memory tree

int TXLSFileStream::Read(const qm::CompoundEntry& Parent) {
    const qm::CompoundEntry* s = Parent.openStream(GetName());
    // The blob length is 32-bit, so a stream larger than that fails rather than being truncated.
    if (!s || s->size() > UINT32_MAX) return -1;
    // With SizeUnknown the whole stream is read; otherwise at most Size bytes, e.g. Size 100 on a
    // 60-byte stream reads 60.
    const uint32_t n = SizeUnknown ? uint32_t(s->size()) : std::min<uint32_t>(Size, uint32_t(s->size()));
    Data = TXLSBlob(n);
    if (n) std::memcpy(Data.GetBuff(), s->data().data(), n);
    Data.SetDataLength(n);
    return 1;
}

int TXLSFileStream::Write(qm::CompoundEntry& Parent) const {
    qm::CompoundEntry* s = Parent.createStream(GetName());
    if (!s) return -1;
    if (Data.GetDataLength()) s->append(Data.GetBuff(), Data.GetDataLength());
    return 1;
}

int TXLSFileStorage::Read(const qm::CompoundEntry& Parent) {
    const qm::CompoundEntry* s = Parent.openStorage(GetName());
    if (!s) return -1;
    return ReadStorage(*s);
}

int TXLSFileStorage::ReadStorage(const qm::CompoundEntry& Storage) {
    // Cleared first so reading the same object again replaces the tree instead of appending to it.
    Children.clear();
    Clsid = Storage.clsid;
    for (const auto& e : Storage.children()) {
        std::unique_ptr<TXLSFileItem> item;
        if (e->isStorage()) item = std::make_unique<TXLSFileStorage>(e->name());
        else item = std::make_unique<TXLSFileStream>(e->name(), uint32_t(std::min<size_t>(e->size(), UINT32_MAX)));
        // Each child reopens itself by name from Storage; the first failure aborts, leaving only
        // the children read before it.
        const int r = item->Read(Storage);
        if (r != 1) return r;
        Children.push_back(std::move(item));
    }
    return 1;
}

int TXLSFileStorage::Write(qm::CompoundEntry& Parent) const {
    qm::CompoundEntry* s = Parent.createStorage(GetName());
    if (!s) return -1;
    s->clsid = Clsid;
    for (const auto& c : Children) {
        const int r = c->Write(*s);
        if (r != 1) return r;
    }
    return 1;
}

TXLSFileItem* TXLSFileStorage::Find(std::string_view Name) const {
    for (const auto& c : Children)
        if (SameName(c->GetName(), Name)) return c.get();
    return nullptr;
}

TXLSFileStorage* TXLSFileStorage::FindStorage(std::string_view Name) const {
    // The first child with a matching name decides; if it is of the other kind the cast gives null
    // even when a later child would fit.
    return dynamic_cast<TXLSFileStorage*>(Find(Name));
}

TXLSFileStream* TXLSFileStorage::FindStream(std::string_view Name) const {
    return dynamic_cast<TXLSFileStream*>(Find(Name));
}

// ---------------------------------------------------------------------------------------------

namespace qm::xls {

int KeepVbaParts(const qm::CompoundFile& File, TXLSWorkbook& Book, uint16_t BiffVersion) {
    const bool biff8 = BiffVersion == 8 || BiffVersion >= 0x0600;
    // A BIFF8 file keeps its project as _VBA_PROJECT_CUR, an older one as _VBA_PROJECT.
    auto project = std::make_shared<TXLSFileStorage>(biff8 ? u"_VBA_PROJECT_CUR" : u"_VBA_PROJECT");
    // A missing storage still reaches SetVbaParts as null, so the workbook never keeps a project
    // from a previous load.
    if (project->Read(File.root()) != 1) project.reset();
    auto ctls = std::make_shared<TXLSFileStream>(u"Ctls");
    if (ctls->Read(File.root()) != 1) ctls.reset();
    const bool kept = project != nullptr;
    Book.SetVbaParts(std::move(project), std::move(ctls));
    // Success means a project was found; a Ctls stream alone is kept but still reports -1.
    return kept ? 1 : -1;
}

bool VbaProjectFits(const TXLSWorkbook& Book, int Format) {
    const auto& p = Book.GetVbaProject();
    return p && p->GetName() == (Format == xlsFormatBIFF5 ? u"_VBA_PROJECT" : u"_VBA_PROJECT_CUR");
}

int WriteVbaParts(const TXLSWorkbook& Book, qm::CompoundEntry& Root, int Format) {
    // Only into a file of the kind the project came from: the two projects differ in format.
    const bool fits = VbaProjectFits(Book, Format);
    if (fits && Book.GetVbaProject()->Write(Root) != 1) return -1;
    // Ctls goes out with a fitting project, or on its own into a BIFF8 file when the workbook has
    // no project at all.
    if (const auto& c = Book.GetVbaCtls(); c && (fits || (!Book.GetVbaProject() && Format == xlsFormatBIFF8)))
        if (c->Write(Root) != 1) return -1;
    return 1;
}

bool VbaDecompress(const uint8_t* Data, size_t Size, size_t Start, std::vector<uint8_t>& Out) {
    Out.clear();
    // The compressed container starts with the signature byte 1 at Start.
    if (!Data || Start >= Size || Data[Start] != 1) return false;
    size_t p = Start + 1;
    while (p < Size) {
        if (Size - p < 2) return false;
        const uint16_t header = Word(Data + p);
        // Each chunk header holds the chunk size minus 3 in its low 12 bits, a required value 3 in
        // bits 12 to 14 and the compressed flag in bit 15.
        if (((header >> 12) & 7) != 3) return false;
        // E.g. header 0xB00A: compressed, and the chunk ends 13 bytes after its header start,
        // clamped to the end of the source.
        const size_t chunkEnd = std::min(Size, p + (header & 0x0FFF) + 3);
        p += 2;
        const size_t chunkStart = Out.size();
        if (!(header & 0x8000)) {
            // A raw chunk: 4096 bytes as they are (fewer at the end of the source).
            const size_t n = std::min<size_t>(4096, Size - p);
            Out.insert(Out.end(), Data + p, Data + p + n);
            p += n;
            continue;
        }
        while (p < chunkEnd) {
            const uint8_t flags = Data[p++];
            for (int bit = 0; bit < 8 && p < chunkEnd; ++bit) {
                if (!(flags & (1 << bit))) {
                    // A decompressed chunk can never exceed 4096 bytes.
                    if (Out.size() - chunkStart >= 4096) return false;
                    Out.push_back(Data[p++]);
                    continue;
                }
                if (chunkEnd - p < 2) return false;
                const uint16_t token = Word(Data + p);
                p += 2;
                const size_t done = Out.size() - chunkStart;
                // A copy token needs earlier output in the same chunk to refer to.
                if (done == 0) return false;
                int bits = 4;
                while ((size_t(1) << bits) < done) ++bits;
                const uint16_t lengthMask = uint16_t(0xFFFF >> bits);
                const size_t length = size_t(token & lengthMask) + 3;
                // E.g. done 20 gives bits 5, length mask 0x07FF; token 0x0802 then copies 5 bytes
                // from 2 back.
                const size_t offset = size_t(token >> (16 - bits)) + 1;
                if (offset > done || done + length > 4096) return false;
                // Byte by byte, so an offset shorter than the length repeats the most recent
                // output.
                for (size_t k = 0; k < length; ++k) Out.push_back(Out[Out.size() - offset]);
            }
        }
    }
    return true;
}

} // namespace qm::xls

// ---------------------------------------------------------------------------------------------
// TXLSVBAProject

int TXLSVBAProject::LoadFromStorage(const TXLSFileStorage& Project) {
    const TXLSFileStorage* vba = Project.FindStorage("vba");
    if (!vba) return -1;
    const TXLSFileStream* sig = vba->FindStream("_vba_project");
    // The _vba_project stream must start with the expected signature word, or the storage is
    // rejected.
    if (!sig || sig->GetData().GetDataLength() < 2 || Word(sig->GetData().GetBuff()) != 0x61CC) return -1;
    const TXLSFileStream* dirStream = vba->FindStream("dir");
    if (!dirStream) return -1;
    std::vector<uint8_t> dir;
    if (!qm::xls::VbaDecompress(dirStream->GetData().GetBuff(), dirStream->GetData().GetDataLength(), 0, dir))
        return -1;

    // Uses CodePage at the time of the call, so names read after the code-page record decode with
    // it.
    auto text = [&](const uint8_t* p, size_t n) {
        return AnsiToWideStringCP(std::string_view(reinterpret_cast<const char*>(p), n), unsigned(CodePage));
    };
    std::string moduleName, streamName;
    int64_t textOffset = -1;
    size_t p = 0;
    const size_t n = dir.size();
    // Each dir record is a 2-byte id and a 4-byte size followed by its data; a tail shorter than 6
    // bytes ends the walk.
    while (n - p >= 6) {
        const uint16_t id = Word(dir.data() + p);
        const uint32_t size = DWord(dir.data() + p + 2);
        p += 6;
        const size_t left = n - p;
        const uint8_t* d = dir.data() + p;
        size_t skip = size;
        switch (id) {
        case 0x0003:
            if (size >= 2 && left >= 2) CodePage = Word(d);
            break;
        case 0x0004: ProjectName = text(d, std::min<size_t>(size, left)); break;
        case 0x0005:
        case 0x0006:
        case 0x000C:
        case 0x0016:
            // The text is followed by its Unicode form: a 2-byte id and a 32-bit size.
            if (left < size_t(size) + 6) return 1;
            skip = size_t(size) + 6 + DWord(d + size + 2);
            break;
        case 0x0009: skip = 6; break;
        case 0x000F:
            if (size >= 2 && left >= 2) {
                ModuleCount = Word(d);
                // The reserve is capped so a huge count in a malformed file cannot force a large
                // allocation.
                Modules.reserve(std::min<size_t>(size_t(ModuleCount), 4096));
            }
            skip = size_t(size) + 8; // the project cookie record follows
            break;
        case 0x0019:
            // A new module name resets the stream name and text offset, so a module lacking either
            // gets no text instead of its predecessor's.
            moduleName = text(d, std::min<size_t>(size, left));
            streamName.clear();
            textOffset = -1;
            break;
        case 0x001A: streamName = text(d, std::min<size_t>(size, left)); break;
        case 0x0031:
            if (size >= 4 && left >= 4) textOffset = DWord(d);
            break;
        case 0x002B: {
            TXLSVBAModule m;
            m.Name = moduleName;
            const TXLSFileStream* s = streamName.empty() ? nullptr : vba->FindStream(streamName);
            std::vector<uint8_t> source;
            // The module is added even when its stream or offset is missing or decompression
            // fails; its Text then stays empty.
            if (s && textOffset >= 0 &&
                qm::xls::VbaDecompress(s->GetData().GetBuff(), s->GetData().GetDataLength(), size_t(textOffset),
                                       source))
                m.Text = text(source.data(), source.size());
            Modules.push_back(std::move(m));
            break;
        }
        default: break;
        }
        // Record 0x0010 ends the list; nothing after it is read.
        if (id == 0x0010) break;
        // A size running past the data ends the walk instead of overflowing p.
        if (skip > n - p) break;
        p += skip;
    }
    // Returns 1 however the walk ended, with the modules collected so far.
    return 1;
}
