#pragma once
// MD5 message digests (RFC 1321) for the login password check and the upgrade's file check.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using Md5Digest = std::array<std::uint8_t, 16>;

// Digest of the bytes of Text in the program's code page (GBK), without terminator.
Md5Digest MD5String(const QString& text);
// Digest of raw bytes.
Md5Digest MD5Bytes(const QByteArray& bytes);
// Digest of the whole file's contents. False when the file cannot be opened or read; Digest is
// then the digest of the empty input, so a caller that compares must check the result first.
bool MD5File(const QString& fileName, Md5Digest& digest);
// 32 lower-case hexadecimal digits, two per byte in byte order, high digit first.
QString MD5DigestToHex(const Md5Digest& digest);
