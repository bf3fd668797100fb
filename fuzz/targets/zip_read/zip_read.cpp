// Outside archives (projects, fonts, libraries) reach ZipReader as bytes:
// open, list, read every entry under a small limit.
#include "platform/codec/ZipReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pv::ZipReader r(pv::ByteView(data, size));
    r.setEntryLimit(1 << 20);
    for (const std::string& name : r.names()) {
        (void)pv::ZipReader::isSafeEntryName(name);
        (void)r.read(name);
    }
    (void)r.readFirst();
    return 0;
}
