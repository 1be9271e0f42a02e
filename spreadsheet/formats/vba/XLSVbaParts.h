// The VBA project storage and the "Ctls" stream of a workbook with macros: copied into the
// workbook when an .xls file is read, written back unchanged when it is saved in the same BIFF
// version. The
// project itself (code page, name, modules and their source) can be read from the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formats/cfb/CompoundFile.h"
#include "spreadsheet/model/XLSBlob.h"

class TXLSWorkbook;

// An element of an in-memory copy of a compound-file tree.
class TXLSFileItem {
public:
    explicit TXLSFileItem(std::u16string AName) : Name(std::move(AName)) {}
    virtual ~TXLSFileItem() = default;
    TXLSFileItem(const TXLSFileItem&) = delete;
    TXLSFileItem& operator=(const TXLSFileItem&) = delete;

    const std::u16string& GetName() const { return Name; }
    // Copies the element of this name out of Parent: 1, or -1 when there is none.
    virtual int Read(const qm::CompoundEntry& Parent) = 0;
    // Creates the element of this name in Parent and writes the copy into it: 1 or -1.
    virtual int Write(qm::CompoundEntry& Parent) const = 0;

private:
    std::u16string Name;
};

class TXLSFileStream : public TXLSFileItem {
public:
    // A stream of a known size (the bytes read are cut to it) or, without a size, of the size
    // the stream has.
    TXLSFileStream(std::u16string AName, uint32_t ASize) : TXLSFileItem(std::move(AName)), Size(ASize) {}
    explicit TXLSFileStream(std::u16string AName) : TXLSFileItem(std::move(AName)), SizeUnknown(true) {}

    int Read(const qm::CompoundEntry& Parent) override;
    int Write(qm::CompoundEntry& Parent) const override;
    const TXLSBlob& GetData() const { return Data; }

private:
    TXLSBlob Data;
    uint32_t Size = 0;
    bool SizeUnknown = false;
};

class TXLSFileStorage : public TXLSFileItem {
public:
    explicit TXLSFileStorage(std::u16string AName) : TXLSFileItem(std::move(AName)) {}

    int Read(const qm::CompoundEntry& Parent) override;
    int Write(qm::CompoundEntry& Parent) const override;
    // Copies every element of an opened storage; the first child that fails ends the copy.
    int ReadStorage(const qm::CompoundEntry& Storage);
    // A child by name, letters compared without regard to case; nullptr when absent.
    TXLSFileItem* Find(std::string_view Name) const;
    TXLSFileStorage* FindStorage(std::string_view Name) const;
    TXLSFileStream* FindStream(std::string_view Name) const;
    const std::vector<std::unique_ptr<TXLSFileItem>>& Items() const { return Children; }

private:
    std::vector<std::unique_ptr<TXLSFileItem>> Children;
    qm::CfbClsid Clsid{}; // kept so that the storage is written back as it was
};

// A module of a VBA project: its name and source text (UTF-8).
struct TXLSVBAModule {
    std::string Name;
    std::string Text;
};

// The VBA project read from its storage ("_VBA_PROJECT_CUR" or a kept vbaProject.bin's root).
class TXLSVBAProject {
public:
    // 1, or -1 when the storage holds no readable project (the modules read so far stay).
    int LoadFromStorage(const TXLSFileStorage& Project);
    int GetCodePage() const { return CodePage; }
    const std::string& GetProjectName() const { return ProjectName; }
    int GetModuleCount() const { return ModuleCount; }
    const std::vector<TXLSVBAModule>& GetModules() const { return Modules; }

private:
    int CodePage = 1252;
    std::string ProjectName;
    int ModuleCount = 0;
    std::vector<TXLSVBAModule> Modules;
};

namespace qm::xls {

// Copies "_VBA_PROJECT_CUR" (BIFF8) or "_VBA_PROJECT" (BIFF5) and "Ctls" from the opened file
// into the workbook: 1 when a project was kept, -1 when there is none (the load goes on).
// BiffVersion is the BOF version (0x0600 BIFF8, 0x0500 BIFF5) or simply 8 or 5.
int KeepVbaParts(const qm::CompoundFile& File, TXLSWorkbook& Book, uint16_t BiffVersion);

// True when the workbook keeps a project read from a file of this format (xlsFormatBIFF5 or
// xlsFormatBIFF8).
bool VbaProjectFits(const TXLSWorkbook& Book, int Format);
// Writes the kept parts into the root of a compound file being saved in Format: 1 (also when
// there is nothing to write) or -1. A project goes only into a file of the format it came from.
int WriteVbaParts(const TXLSWorkbook& Book, qm::CompoundEntry& Root, int Format);

// Decompresses a compressed container (the module and "dir" streams of a project) that starts
// at Start: true with the bytes, false when the container is damaged.
bool VbaDecompress(const uint8_t* Data, size_t Size, size_t Start, std::vector<uint8_t>& Out);

} // namespace qm::xls
