/*
 * Carries out the save protocol. Open fixes the target's folder as a descriptor, sweeps
 * temporaries left by killed saves, and creates an O_TMPFILE inode or else an exclusive named
 * file. Write and WriteAt fill it; Commit copies owner and permissions, syncs, names an unnamed
 * file, renames it over the target and syncs the folder. The first error sticks in err_ until the
 * next Open. flock locks on the folder and on each temporary keep the sweep away from saves still
 * running.
 */
#include "platform/core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

constexpr std::string_view kTag = ".qmsave-";
constexpr std::size_t kSuffixDigits = 8;

// A target whose name is near the system's limit gets a temporary named after its beginning.
std::string TempPrefix(const std::string& base) {
    constexpr std::size_t kNameMax = 255;
    std::string s(1, '.');
    // The name is "." + base + kTag + eight digits; base is cut to 255 - 1 - 8 - 8 = 238 bytes so
    // the whole name fits in 255. A 300-byte name gives a 238-byte prefix.
    s.append(base, 0, std::min(base.size(), kNameMax - 1 - kTag.size() - kSuffixDigits));
    s += kTag;
    return s;
}

std::string RandomSuffix() {
    unsigned v = 0;
    // A failed or short getrandom falls back to mixing the process id, a per-process counter and
    // the time. "%08x" always writes eight lowercase hex digits, the form HexTail and the sweep
    // expect.
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        static unsigned counter = 0;
        v = static_cast<unsigned>(::getpid()) * 2654435761u ^ ++counter * 40503u ^
            static_cast<unsigned>(::time(nullptr));
    }
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

bool HexTail(std::string_view s) {
    if (s.size() != kSuffixDigits) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Temporaries of earlier saves of this target whose writer is gone: a live writer holds a lock on
// its temporary for as long as it runs, and the folder lock keeps a sweep from seeing a named
// temporary between its creation and its lock. A folder that can't be locked is not swept.
void SweepStale(int dirFd, const std::string& base) {
    // Non-blocking: while any Open holds the shared folder lock, the sweep is skipped rather than
    // waited for.
    if (::flock(dirFd, LOCK_EX | LOCK_NB) != 0) return;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!d && listFd >= 0) ::close(listFd);
    if (d) {
        const std::string prefix = TempPrefix(base);
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name.size() != prefix.size() + kSuffixDigits || name.substr(0, prefix.size()) != prefix ||
                !HexTail(name.substr(prefix.size())))
                continue;
            // O_NOFOLLOW keeps a link with such a name from being followed, and O_NONBLOCK keeps a
            // FIFO from hanging the open.
            const int f = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (f < 0) continue;
            struct stat held {
            }, named{};
            // A lock taken without waiting shows no live writer holds the file. The name is then
            // checked against the locked inode, so a file put under that name meanwhile is not the
            // one removed.
            if (::fstat(f, &held) == 0 && S_ISREG(held.st_mode) && ::flock(f, LOCK_EX | LOCK_NB) == 0 &&
                ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
                named.st_dev == held.st_dev)
                ::unlinkat(dirFd, e->d_name, 0);
            ::close(f);
        }
        ::closedir(d);
    }
    ::flock(dirFd, LOCK_UN);
}

void (*syncObserver)(const std::string&) = nullptr;

} // namespace

void SetSaveSyncObserverForTesting(void (*observer)(const std::string& what)) { syncObserver = observer; }

std::string FileErrorText(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT: return "磁盘空间不足";
    case EROFS: return "磁盘是只读的";
    case EACCES:
    case EPERM: return "没有写入的权限";
    case EFBIG: return "文件超过了系统允许的大小";
    case EIO: return "磁盘读写出错";
    case ENAMETOOLONG: return "文件名太长";
    case ENOENT: return "文件夹不存在";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "目标是一个文件夹";
    case ETXTBSY:
    case EBUSY: return "文件正在使用中";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    case ENOMEM: return "内存不足";
    case ELOOP: return "路径中的链接太多";
    case EXDEV: return "不能跨磁盘替换文件";
    default: return "系统错误（代码 " + std::to_string(err) + "）";
    }
}

// Looser than the sweep: any dot name with eight lowercase hex digits after its last tag, e.g.
// ".book.xlsx.qmsave-0a1b2c3d". ".qmsave-0a1b2c3d" alone fails because the tag must not start the
// name.
bool IsSaveTemporaryName(std::string_view fileName) {
    const std::size_t at = fileName.rfind(kTag);
    return !fileName.empty() && fileName[0] == '.' && at != std::string_view::npos && at > 0 &&
           HexTail(fileName.substr(at + kTag.size()));
}

SafeFileWriter::~SafeFileWriter() { Abandon(); }

bool SafeFileWriter::fail(int err) {
    // Only the first error is kept; 0 becomes EIO so a failure never reads as success.
    if (err_ == 0) err_ = err ? err : EIO;
    return false;
}

void SafeFileWriter::Fail(int err) { fail(err); }

std::string SafeFileWriter::ErrorText() const { return FileErrorText(err_); }

void SafeFileWriter::closeAll() {
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
    fd_ = dirFd_ = -1;
}

void SafeFileWriter::Abandon() {
    if (!tempName_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
    closeAll();
}

bool SafeFileWriter::Open(const std::string& target, int mode) {
    Abandon();
    err_ = 0;
    pos_ = 0;
    mode_ = mode;
    unnamed_ = false;
    const std::filesystem::path path(target);
    base_ = path.filename().string();
    if (base_.empty() || base_ == "." || base_ == "..") return fail(target.empty() ? ENOENT : EISDIR);
    target_ = target;
    dir_ = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    dirFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return fail(errno);
    SweepStale(dirFd_, base_);

    // The mode asks for the usual permissions; the kernel takes the umask off.
#ifdef O_TMPFILE
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        unnamed_ = true;
        ::flock(fd_, LOCK_EX);
        return true;
    }
#endif
    // A named temporary, created and locked while no sweep can run.
    const bool dirLocked = ::flock(dirFd_, LOCK_SH) == 0;
    int err = 0;
    // Only a name clash (EEXIST) tries a fresh name, up to 32 times; any other error ends the loop
    // with err set.
    for (int attempt = 0; attempt < 32 && fd_ < 0; ++attempt) {
        tempName_ = TempPrefix(base_) + RandomSuffix();
        fd_ = ::openat(dirFd_, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            err = errno;
            tempName_.clear();
            if (err != EEXIST) break;
        }
    }
    // The temporary is locked before the folder is released; in the other order a sweep could find
    // it unlocked and delete it.
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    if (dirLocked) ::flock(dirFd_, LOCK_UN);
    if (fd_ < 0) {
        closeAll();
        return fail(err);
    }
    return true;
}

bool SafeFileWriter::Write(const void* data, std::size_t size) {
    if (!WriteAt(data, size, pos_)) return false;
    pos_ += size;
    return true;
}

bool SafeFileWriter::WriteAt(const void* data, std::size_t size, std::uint64_t pos) {
    if (err_) return false;
    if (fd_ < 0) return fail(EBADF);
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        // pwrite leaves the file offset alone. A short write continues where it stopped, e.g.
        // 10000 bytes written as 4096, then 5904 at pos + 4096. A zero count is taken as a full
        // disk so the loop can't spin.
        const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(pos));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (n == 0) return fail(ENOSPC);
        p += n;
        size -= static_cast<std::size_t>(n);
        pos += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool SafeFileWriter::Commit() {
    if (fd_ < 0 && !err_) fail(EBADF);
    if (err_) {
        Abandon();
        return false;
    }
    const auto failNow = [&](int err) {
        fail(err);
        Abandon();
        return false;
    };
    struct stat old {};
    const bool replacing = ::fstatat(dirFd_, base_.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    if (replacing) {
        // The owner and group too where allowed (a save by another user of a shared file).
        struct stat now {};
        // A failed fchown is ignored: an ordinary user can't give a file to another owner, and the
        // file then keeps the writer's.
        if (::fstat(fd_, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
            (void)::fchown(fd_, old.st_uid, old.st_gid);
    }
    if (mode_ >= 0 || replacing) {
        // An explicit mode wins; otherwise the replaced file's bits are kept, set-ID and sticky
        // included, e.g. 0640 stays 0640. A new file without a mode keeps 0666 less the umask.
        const mode_t mode = mode_ >= 0 ? static_cast<mode_t>(mode_) : (old.st_mode & 07777);
        if (::fchmod(fd_, mode) != 0) return failNow(errno);
    }
    // Some file systems report a lack of space only here.
    if (syncObserver) syncObserver("file:" + target_);
    if (::fsync(fd_) != 0 && errno != EINVAL) return failNow(errno);
    if (unnamed_) {
        // linkat can't replace a name: the file gets a temporary one, then the rename.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        int err = 0;
        for (int attempt = 0; attempt < 32 && tempName_.empty(); ++attempt) {
            const std::string name = TempPrefix(base_) + RandomSuffix();
            // The /proc path links the unnamed inode without extra privilege. AT_EMPTY_PATH is
            // tried only when that failed for a reason other than a name clash.
            if (::linkat(AT_FDCWD, self.c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno != EEXIST && ::linkat(fd_, "", dirFd_, name.c_str(), AT_EMPTY_PATH) == 0)) {
                tempName_ = name;
                break;
            }
            err = errno;
            if (err != EEXIST) break;
        }
        if (tempName_.empty()) return failNow(err);
    }
    // The rename replaces the target in one step. On failure failNow removes the temporary and the
    // target is left untouched.
    if (::renameat(dirFd_, tempName_.c_str(), dirFd_, base_.c_str()) != 0) return failNow(errno);
    // Cleared so that a later Abandon or the destructor does not unlink this name, which now
    // belongs to the saved file.
    tempName_.clear();
    // The new name is what a power cut would otherwise lose.
    if (syncObserver) syncObserver("folder:" + dir_);
    (void)::fsync(dirFd_);
    closeAll();
    return true;
}

bool WriteFileSafely(const std::string& target, std::string_view bytes, int* err, int mode) {
    SafeFileWriter w;
    // Stops at the first false, and the writer's destructor then removes the temporary. Errno
    // still holds the reason after Commit's Abandon, because Abandon never clears err_.
    const bool ok = w.Open(target, mode) && w.Write(bytes) && w.Commit();
    if (err) *err = ok ? 0 : w.Errno();
    return ok;
}

bool SyncAndRenameFile(const std::string& temporary, const std::string& target, int* err, int mode) {
    const auto failed = [&](int e, int fd, int dirFd) {
        if (fd >= 0) ::close(fd);
        if (dirFd >= 0) ::close(dirFd);
        if (err) *err = e ? e : EIO;
        return false;
    };
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return failed(errno, -1, -1);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno, fd, -1);
    if (!S_ISREG(st.st_mode)) return failed(EINVAL, fd, -1);
    struct stat old {};
    if (mode < 0 && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = static_cast<int>(old.st_mode & 07777);
    if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) return failed(errno, fd, -1);
    if (syncObserver) syncObserver("file:" + target);
    if (::fsync(fd) != 0 && errno != EINVAL) return failed(errno, fd, -1);
    const std::filesystem::path path(target);
    const std::string dir = path.has_parent_path() ? path.parent_path().string() : std::string(".");
    // Opened before the rename. If it can't be opened, the rename still happens and only the
    // folder sync is skipped.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failed(errno, fd, dirFd);
    ::close(fd);
    if (dirFd >= 0) {
        if (syncObserver) syncObserver("folder:" + dir);
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    if (err) *err = 0;
    return true;
}

} // namespace qm
