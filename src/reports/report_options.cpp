// What a report run reads besides the study: the run options the dialog's rules leave, the
// request of a first run and the page header's texts. The window and `corvanta-cli report` both
// come here, so that the same choices give the same report.

#include "report.h"

namespace corvanta {

ReportTexts ReportTextsOf(const Settings& settings, const QString& dataFileName) {
    ReportTexts texts;
    texts.companyName = settings.CompanyName;
    texts.reportTitle = settings.ReportTitle;
    texts.fileName = dataFileName;
    texts.dataTypeNames = settings.DataTypeName;
    return texts;
}

}  // namespace corvanta
