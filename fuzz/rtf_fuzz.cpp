// Fuzzes the RTF reader: ParseRtf on any bytes either throws RtfError or gives a document whose
// indexes BuildTextDocument can lay out; parsing allocates no more than a small multiple of the input.
#include "app/rtf_reader.h"
#include "fuzz_support.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kelvora::RtfDocument parsed;
    try {
        kelvora::fuzz::AllocationBudget budget(size, 64, 256 * 1024);
        parsed = kelvora::ParseRtf(bytes);
    } catch (const kelvora::RtfError&) {
        return 0;
    }
    QTextDocument document;
    kelvora::BuildTextDocument(parsed, document);
    return 0;
}
