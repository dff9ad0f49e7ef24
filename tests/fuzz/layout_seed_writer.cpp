// Writes seed layout files for the layout file fuzz target into the folder given: the fallback
// table as the program builds it, a 14-button table, and one with a shifted set and approaches in
// use. Run by scripts/make-fuzz-seeds; the files it writes are kept in the repository.

#include "button_table.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

using namespace corvanta;

namespace {

bool write(const QString& folder, const char* name, const ButtonTable& table) {
    QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
    const QByteArray bytes = LayoutFileBytes(table);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: cannot write\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layout_seed_writer FOLDER\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const DataTypeNames types{QStringLiteral("Vehicles"), QStringLiteral("Pedestrians"), QStringLiteral("Bicycles"),
                              QStringLiteral("Other")};

    ButtonTable fallback;
    BuildFallbackTable(fallback, DefaultLegacyButtons(true));
    AssignDataTypes(fallback, types);

    ButtonTable fourteen = fallback;
    fourteen.buttonCount = 14;

    ButtonTable shifted = fallback;
    SetButtonName(shifted.buttons[0][12], QStringLiteral("Trucks"));
    shifted.buttons[0][12].type = kButtonShift;
    for (int b = 0; b < kMaxButtons; ++b) {
        if (b == 12) continue;
        shifted.buttons[13][b].enabled = 1;
        SetButtonName(shifted.buttons[13][b], QStringLiteral("Truck %1").arg(b + 1));
        shifted.buttons[13][b].approach = static_cast<uint8_t>(b % 4 + 1);
    }
    for (int a = 0; a < kApproachCount; ++a) {
        shifted.approaches[a].enabled = 1;
        SetApproachName(shifted.approaches[a], QStringLiteral("Approach %1").arg(a + 1));
    }

    const bool ok = write(folder, "fallback.cvb", fallback) && write(folder, "fourteen.cvb", fourteen) &&
                    write(folder, "shifted.cvb", shifted);
    return ok ? 0 : 1;
}
