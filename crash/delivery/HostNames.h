#pragma once
// Host names as the network takes them: a name with letters beyond ASCII (a Chinese domain) in
// its ASCII form, each such label "xn--" and its punycode.
#include <string>

namespace qm::crash {

// "票据.example.com" -> "xn--...example.com"; ASCII letters lower-cased in converted labels; a
// name that is all ASCII comes back as it is. Empty when a label can't be converted (bytes that
// are no UTF-8).
std::string AsciiHostName(const std::string& host);
// The host of an e-mail address in its ASCII form ("dev@票据.cn").
std::string AsciiMailAddress(const std::string& address);

} // namespace qm::crash
