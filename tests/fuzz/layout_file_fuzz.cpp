// Reads arbitrary bytes as a layout file (.cvb). Whatever is accepted must write back as a
// well-formed file that reads again to the same table.
#include "button_table.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvanta;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ButtonTable table;
    const Status result = ReadButtonTable(table, bytes);
    if (!result.ok()) {
        if (result.code() != StatusCode::kInvalid || result.message().isEmpty() || table != ButtonTable{}) std::abort();
        return 0;
    }
    if (table.buttonCount != kMaxButtons) std::abort();
    AssignDataTypes(table, {QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"), QStringLiteral("Bicycles"),
                            QStringLiteral("Other")});
    for (const auto& set : table.buttons) {
        for (const ButtonRecord& record : set) (void)ButtonName(record);
    }
    const QByteArray written = LayoutFileBytes(table);
    if (written.size() != static_cast<qsizetype>(kLayoutFileSize)) std::abort();
    ButtonTable again;
    if (!ReadButtonTable(again, written).ok()) std::abort();
    ButtonTable expected = table;
    expected.formatVersion = 2;
    for (int a = 0; a < 4; ++a) expected.approaches[a].enabled = 1;
    if (again != expected) std::abort();
    return 0;
}
