// corvanta-cli's one table from a command's Status to its exit code: 1 for the command line's
// form, 2 for a bad input file or option, 3 for the unit, 4 for the library or its database that
// cannot be opened, read or written, while a library's answer that the caller's input is at fault
// (a study ID it does not hold) stays 2.

#include "cli_options.h"
#include "cli_output.h"

#include <gtest/gtest.h>

namespace corvanta::cli {
namespace {

TEST(ExitCodeTable, EachSubjectAndKindGivesItsDocumentedCode) {
    const QString why = QStringLiteral("why");
    struct Case {
        const char* what;
        Status status;
        int exitCode;
    };
    const Case cases[] = {
        {"success", Status::Ok(), kExitOk},
        {"success said of the library", LibraryFailure(Status::Ok()), kExitOk},
        {"the command line's form", UsageFailure(why), kExitUsage},
        {"an unknown option", ParseOptions({QStringLiteral("--bogus")}, {}, {}).status(), kExitUsage},
        {"an option without its value",
         ParseOptions({QStringLiteral("--port")}, {QStringLiteral("--port")}, {}).status(), kExitUsage},
        {"a bad option value", BadInput(why), kExitBadInput},
        {"a file that cannot be opened", BadInput(why, StatusCode::kCannotOpen), kExitBadInput},
        {"a file that cannot be written", BadInput(why, StatusCode::kIo), kExitBadInput},
        {"a refused output", BadInput(why, StatusCode::kRefused), kExitBadInput},
        {"a failure that says nothing of its subject", Status::Error(StatusCode::kCannotOpen, why), kExitBadInput},
        {"a named file keeps its subject", UnitFailure(why).InFile(QStringLiteral("x.raw")), kExitNoUnit},
        {"a port that cannot be opened", UnitFailure(why, StatusCode::kCannotOpen), kExitNoUnit},
        {"no unit answers", UnitFailure(why, StatusCode::kNotFound), kExitNoUnit},
        {"a transfer cut short", UnitFailure(why, StatusCode::kIo), kExitNoUnit},
        {"a unit that did not answer", UnitFailure(why, StatusCode::kNoAnswer), kExitNoUnit},
        {"no answer passed on without its subject", Status(StatusCode::kNoAnswer, why), kExitNoUnit},
        {"a download stopped by Ctrl+C", UnitFailure(why, StatusCode::kDeclined), kExitNoUnit},
        {"a unit that read back another value", UnitFailure(why, StatusCode::kInvalid), kExitNoUnit},
        {"a study ID the library does not hold", LibraryFailure(Status(StatusCode::kNotFound, why)), kExitBadInput},
        {"a request the library cannot take", LibraryFailure(Status(StatusCode::kInvalid, why)), kExitBadInput},
        {"a backup over the library itself", LibraryFailure(Status(StatusCode::kRefused, why)), kExitBadInput},
        {"a library read that failed", LibraryFailure(Status(StatusCode::kIo, why)), kExitLibrary},
        {"a library that cannot be opened", LibraryFailure(Status(StatusCode::kCannotOpen, why)), kExitLibrary},
        {"any other library failure", LibraryFailure(Status::Error(why)), kExitLibrary},
        // Opening: "there is no library at PATH" is kNotFound from the library, still the library's fault.
        {"no library there", LibraryUnavailable(Status(StatusCode::kNotFound, why)), kExitLibrary},
        {"a damaged library", LibraryUnavailable(Status(StatusCode::kInvalid, why), StatusCode::kIo), kExitLibrary},
    };
    for (const Case& c : cases) EXPECT_EQ(ExitCodeFor(c.status), c.exitCode) << c.what;
}

TEST(ExitCodeTable, TheLibraryFailingKeepsItsMessage) {
    const Status open = LibraryUnavailable(Status(StatusCode::kNotFound, QStringLiteral("there is no library at x")));
    EXPECT_EQ(open.message(), QStringLiteral("there is no library at x"));
    EXPECT_EQ(open.code(), StatusCode::kCannotOpen);
    EXPECT_EQ(open.subject(), StatusSubject::kLibrary);
}

}  // namespace
}  // namespace corvanta::cli
