#pragma once
// The attachment archive and the inflate helper.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::crash {

class EZLibError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deflate level 9 entries, traditional encryption when a password is given.
class TZipWriter {
public:
    // Deletes an existing file of that name and creates a new archive; ok() tells whether it opened.
    TZipWriter(const std::string& fileName, std::string password);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;
    bool ok() const { return zip_ != nullptr; }
    bool AddFile(const std::string& fileName, const std::string& nameInZip);
    // Closes the archive; false when the central directory could not be written.
    bool Close();

private:
    void* zip_ = nullptr;
    std::string password_;
};

// Inflates a whole zlib stream. A truncated or corrupt stream throws EZLibError (never a
// shortened buffer reported as success).
// Output beyond maxOut bytes is refused as well (a few bytes of a damaged block must not claim
// gigabytes).
constexpr size_t kMaxInflatedSize = size_t(256) << 20;
std::string DecompressBuffer(const void* in, size_t inSize, size_t maxOut = kMaxInflatedSize);
inline std::string DecompressBuffer(std::string_view in, size_t maxOut = kMaxInflatedSize) {
    return DecompressBuffer(in.data(), in.size(), maxOut);
}
// zlib compression at zlib's default level, for the module data block (level 9 took ten times as
// long on a program's table, run at every link, for 4 % less).
std::string CompressBuffer(std::string_view in);

// Font charset number of the locale's code set (134 for the Chinese GB code sets).
int GetDefaultCharset();

} // namespace qm::crash
