// Answers from the network: DNS answers to an MX question and tracker pages. Any bytes give a
// result or ETrivaneSocketError, never a crash or a hang.
#include "crash/delivery/HttpConnection.h"
#include "crash/delivery/Socket.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        uint16_t id = size >= 2 ? static_cast<uint16_t>(data[0] << 8 | data[1]) : 0;
        (void)qm::crash::ParseMXAnswer(data, size, "example.test", id);
    } catch (const qm::crash::ETrivaneSocketError&) {}
    std::string page(reinterpret_cast<const char*>(data), size);
    (void)qm::crash::DecodeHTMLText(page);
    (void)qm::crash::SelectOptions(page, "status");
    (void)qm::crash::FindTextAfter(page, "id=", 2);
    std::string value;
    (void)qm::crash::SelectedOption(page, "project_id", value);
    return 0;
}
