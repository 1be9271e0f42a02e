// Arbitrary bytes as the update site's information file and as a signature.
//
// Checked: the "MD5String" and "Version" values come back trimmed and within one line; version
// comparison is antisymmetric and reflexive; no signature made of the input's own bytes verifies
// against the built-in key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "upgrade/UpgradeConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const QString& name : {QStringLiteral("MD5String"), QStringLiteral("Version")}) {
        const QString v = qm::InfoValue(body, name);
        if (v != v.trimmed() || v.contains(QLatin1Char('\n'))) std::abort();
    }
    const QString a = qm::InfoValue(body, QStringLiteral("Version"));
    const QString b = QString::fromLatin1(body.left(16));
    if (qm::CompareVersions(a, b) != -qm::CompareVersions(b, a)) std::abort();
    if (qm::CompareVersions(a, a) != 0) std::abort();
    if (size >= 64 && qm::VerifyUpgradeSignature(body.mid(64), body.left(64))) std::abort();
    return 0;
}
