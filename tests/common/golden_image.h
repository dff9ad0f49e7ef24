#pragma once
// Compares a drawing with its reference image in grey: font rasterisation may differ a little
// between machines, while a layout change moves whole lines, so a few strongly differing pixels
// pass and a moved line does not. With CORVANTA_UPDATE_REFERENCE set, the drawing first becomes
// the reference.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <cstdlib>

namespace corvanta::testing_images {

// `change` names what a deliberate change would be of ("the chart"), for the failure message.
inline void ExpectMatchesReference(const QImage& drawn, const QString& referencePath, const char* change) {
    const QImage image = drawn.convertToFormat(QImage::Format_Grayscale8);
    if (qEnvironmentVariableIsSet("CORVANTA_UPDATE_REFERENCE")) {
        ASSERT_TRUE(image.save(referencePath));
    }
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_FALSE(reference.isNull()) << referencePath.toStdString();
    ASSERT_EQ(image.size(), reference.size());
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* a = image.constScanLine(y);
        const uchar* b = reference.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (std::abs(int(a[x]) - int(b[x])) > 96) ++differing;
    }
    const double share = double(differing) / (image.width() * image.height());
    EXPECT_LT(share, 0.004) << differing
                            << " pixels differ; set CORVANTA_UPDATE_REFERENCE=1 to renew the reference "
                               "after a deliberate change of "
                            << change;
}

}  // namespace corvanta::testing_images
