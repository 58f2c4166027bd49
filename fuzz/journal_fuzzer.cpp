// Fuzzes the journal reader: any bytes read as a document's journal must neither crash
// nor restore something that does not read back the same once written again.
#include "journal/journal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavolin::journal;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As it is, and behind a valid header so that most inputs reach the records.
    for (const std::string& input :
         {std::string(bytes), std::string(kMagic) + std::string(bytes)}) {
        const ParsedDocument parsed = ParseDocument(input);
        if (parsed.goodBytes > input.size())
            std::abort();
        if (!parsed.Restorable())
            continue;
        const std::string again =
            std::string(kMagic) + MetaRecord(*parsed.meta) + TextRecord(*parsed.text);
        const ParsedDocument back = ParseDocument(again);
        if (!back.Restorable() || back.damaged || *back.text != *parsed.text ||
            !(*back.meta == *parsed.meta))
            std::abort();
    }
    return 0;
}
