// Arbitrary bytes as a record file of the library, read as a photo and as a template the way
// the library folder reads them. Reading may refuse the bytes with any std::exception (the
// folder then counts the file as unreadable); a record it accepts must be written and read
// back unchanged, or saving the library would change or lose it. Anything else is a finding.
#include "LibraryCoding.h"
#include "PhotoProject.h"
#include "PhotoTemplate.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace corvia;

namespace {

template <typename Value> void readAndWriteBack(const QByteArray& bytes)
{
    Record<Value> record;
    try {
        record = LibraryCoding::decodeRecord<Value>(bytes);
    } catch (const std::exception&) {
        return;
    }
    const QByteArray written = LibraryCoding::encodeRecord(record);
    if (LibraryCoding::decodeRecord<Value>(written) != record)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    readAndWriteBack<PhotoProject>(bytes);
    readAndWriteBack<PhotoTemplate>(bytes);
    return 0;
}
