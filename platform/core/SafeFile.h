// Whole-file saves of the program and its libraries. A save writes an exclusive temporary beside
// the target (unnamed where the file system allows), syncs it, renames it over the target and
// syncs the folder: a kill or a power cut leaves the old file or the new one, never a mix, and a
// failed save leaves the old file untouched. The old file's permissions are kept; a new file gets
// the usual ones (the process's umask, which is never changed here).
//
// No Qt: the spreadsheet library and the crash core use it too. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The reason for a failed file operation in plain Chinese: "磁盘空间不足" for a full disk or an
// exhausted quota, "磁盘是只读的", "没有写入的权限" ...; never the system's English text.
std::string FileErrorText(int err);

class SafeFileWriter {
public:
    SafeFileWriter() = default;
    // Not committed: the temporary goes, the target stays as it was.
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Opens the temporary for target. mode >= 0 gives the saved file exactly these permissions
    // (an owner-only file); otherwise an existing file's are kept. Temporaries that earlier saves
    // of the same target left behind when killed are removed first. False: Errno() says why.
    bool Open(const std::string& target, int mode = -1);

    // The temporary's descriptor (open for reading and writing) for callers that write on it
    // themselves; they report their own failures through Fail().
    int Fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // The temporary has no name (it gets one only at the rename).
    bool Unnamed() const { return unnamed_; }

    // Appends at the write position; WriteAt writes at a position without moving it. False after
    // any failure, which is kept: the save can only be abandoned then.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    bool WriteAt(const void* data, std::size_t size, std::uint64_t pos);
    std::uint64_t Position() const { return pos_; }
    void Fail(int err);

    // Syncs the temporary, puts it in the target's place and syncs the folder. False (the target
    // untouched, the temporary removed) when anything failed, now or before.
    bool Commit();
    // Drops the temporary; the target stays as it was.
    void Abandon();

    bool Failed() const { return err_ != 0; }
    int Errno() const { return err_; }
    // FileErrorText(Errno()).
    std::string ErrorText() const;

private:
    bool fail(int err);
    void closeAll();

    int fd_ = -1, dirFd_ = -1;
    bool unnamed_ = false;
    std::string target_, dir_;
    std::string base_, tempName_; // names inside the folder
    std::uint64_t pos_ = 0;
    int mode_ = -1, err_ = 0;
};

// The whole of bytes as target, through a SafeFileWriter. False with *err (errno) set on failure.
bool WriteFileSafely(const std::string& target, std::string_view bytes, int* err = nullptr, int mode = -1);

// For a file that a writer needing a name (a download, a print engine) wrote in full under a
// temporary name beside target: syncs it, gives it mode (>= 0) or else the replaced file's
// permissions, renames it over target and syncs the folder. On failure target is untouched and
// the temporary is left for the caller to remove. False with *err (errno) set.
bool SyncAndRenameFile(const std::string& temporary, const std::string& target, int* err = nullptr, int mode = -1);

// Called with "file:<target>" and "folder:<folder>" for every sync (tests check what reaches the disk).
void SetSaveSyncObserverForTesting(void (*observer)(const std::string& what));

// True for the name of a temporary that a save of some file in the folder makes (tests check
// that none is left).
bool IsSaveTemporaryName(std::string_view fileName);

} // namespace qm
