#include "crash/core/ClassInfo.h"

#include "crash/core/Symbols.h"

#include <cctype>
#include <cxxabi.h>

namespace qm::crash {

namespace {

std::string key(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    std::string r = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    for (auto& c : r) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return r;
}

// The type of the object an exception_ptr holds.
const std::type_info* heldType(const std::exception_ptr& e) {
    if (!e) return nullptr;
    try {
        std::rethrow_exception(e);
    } catch (...) {
        return abi::__cxa_current_exception_type();
    }
}

bool inherits(const std::type_info* t, const std::string& wanted, int depth) {
    if (!t || depth > 64) return false;
    if (key(ClassNameOf(*t)) == wanted) return true;
    if (auto si = dynamic_cast<const abi::__si_class_type_info*>(t))
        return inherits(si->__base_type, wanted, depth + 1);
    if (auto vmi = dynamic_cast<const abi::__vmi_class_type_info*>(t)) {
        for (unsigned i = 0; i < vmi->__base_count; ++i)
            if (inherits(vmi->__base_info[i].__base_type, wanted, depth + 1)) return true;
    }
    return false;
}

thread_local std::string tRememberedClass;
thread_local uint64_t tRememberedAddress = 0;

} // namespace

std::string ClassNameOf(const std::type_info& type) { return Demangle(type.name()); }

std::string ClassNameOf(const std::exception_ptr& e) {
    const std::type_info* t = heldType(e);
    return t ? ClassNameOf(*t) : std::string();
}

bool InheritsFromName(const std::type_info& type, const std::string& name) { return inherits(&type, key(name), 0); }

bool IsInstanceOfAny(const std::exception_ptr& e, const std::vector<std::string>& names) {
    const std::type_info* t = heldType(e);
    if (!t) return false;
    for (const auto& n : names)
        if (inherits(t, key(n), 0)) return true;
    return false;
}

bool IsLanguageException(const std::exception_ptr& e) {
    const std::type_info* t = heldType(e);
    return t && inherits(t, key("std::exception"), 0);
}

void RememberExceptionClass(const std::string& className, uint64_t address) {
    tRememberedClass = className.substr(0, 64);
    tRememberedAddress = address;
}

bool IsRememberedException(const std::string& className, uint64_t address) {
    return address == tRememberedAddress && className.substr(0, 64) == tRememberedClass;
}

} // namespace qm::crash
