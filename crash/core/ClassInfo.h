#pragma once
// Class relations by name, for exception filters: classes are compared by their upper-cased,
// trimmed names so that the same class seen through another module still matches.
#include <cstdint>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

namespace qm::crash {

std::string ClassNameOf(const std::type_info& type); // demangled
// The class of the exception held, "" when there is none; non-class objects give their type name.
std::string ClassNameOf(const std::exception_ptr& e);
// The class or one of its bases (public or not, walked through the run time's type records) has
// that name.
bool InheritsFromName(const std::type_info& type, const std::string& name);
bool IsInstanceOfAny(const std::exception_ptr& e, const std::vector<std::string>& names);
// Whether the object is one of the program's own exceptions (derived from std::exception).
bool IsLanguageException(const std::exception_ptr& e);

// The last reported exception of this thread (class name, at most 64 characters, and address),
// so that one already reported is not reported again on its way up.
void RememberExceptionClass(const std::string& className, uint64_t address);
bool IsRememberedException(const std::string& className, uint64_t address);

} // namespace qm::crash
