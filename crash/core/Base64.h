#pragma once
// Base64 of RFC 4648 with "=" padding and no line breaks.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::crash {

size_t Base64EncodedLength(size_t n);
// 0 when length is 0 or not a multiple of 4; padding characters reduce the count.
size_t Base64DecodedLength(const char* text, size_t length);
// Block coders: dest must hold the lengths above. Decoding ignores input whose length is not
// a multiple of 4 and returns the bytes written.
size_t Base64EncodeBuffer(const void* source, size_t length, char* dest);
size_t Base64DecodeBuffer(const char* source, size_t length, void* dest);
std::string Base64Encode(std::string_view s);
// Empty when the length is not a multiple of 4.
std::string Base64Decode(std::string_view s);

} // namespace qm::crash
