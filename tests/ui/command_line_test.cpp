// Corvanta's command line.

#include "command_line.h"

#include <gtest/gtest.h>

namespace corvanta {
namespace {

TEST(CommandLine, FilesAndOptions) {
    struct Case {
        const char* what;
        QStringList args;
        QString fileToOpen;
        QStringList ports;
        bool demo;
        bool error;
    } cases[] = {
        {"nothing", {}, "", {}, false, false},
        {"one file", {"/data/a.cvd"}, "/data/a.cvd", {}, false, false},
        {"two files open none", {"/data/a.cvd", "/data/b.cvd"}, "", {}, false, false},
        {"demo", {"--demo"}, "", {}, true, false},
        {"ports", {"--port", "/dev/ttyUSB1", "--port=COM4"}, "", {"/dev/ttyUSB1", "COM4"}, false, false},
        {"options around a file", {"--demo", "x.cvd", "--port", "/dev/pts/3"}, "x.cvd", {"/dev/pts/3"}, true, false},
        {"port without a name", {"--port"}, "", {}, false, true},
        {"port with an empty name", {"--port="}, "", {}, false, true},
        {"unknown option", {"--frobnicate"}, "", {}, false, true},
        {"a file after --", {"--", "--odd.cvd"}, "--odd.cvd", {}, false, false},
        {"single dash is a file", {"-"}, "-", {}, false, false},
    };
    for (const Case& c : cases) {
        const StatusOr<CommandLine> line = ParseCommandLine(c.args);
        if (c.error) {
            EXPECT_EQ(line.code(), StatusCode::kInvalid) << c.what;
            EXPECT_FALSE(line.message().isEmpty()) << c.what;
            continue;
        }
        ASSERT_TRUE(line.ok()) << c.what << ": " << line.message().toStdString();
        EXPECT_EQ(line->fileToOpen, c.fileToOpen) << c.what;
        EXPECT_EQ(line->ports, c.ports) << c.what;
        EXPECT_EQ(line->demo, c.demo) << c.what;
    }
    EXPECT_TRUE(ParseCommandLine({"--help"})->help);
    EXPECT_EQ(ParseCommandLine({"a", "b"})->files.size(), 2);
}

// Before the application object exists, Qt's own options are still among the arguments: they are
// left to Qt, and only what remains is judged.
TEST(CommandLine, EarlyCheckSetsTheWindowingSystemsOptionsAside) {
    struct Case {
        const char* what;
        QStringList args;
        QString error;
    } cases[] = {
        {"nothing", {}, ""},
        {"an unknown option", {"--bogus"}, "unknown option --bogus"},
        {"after a file", {"x.cvd", "--bogus"}, "unknown option --bogus"},
        {"port without a name", {"--demo", "--port"}, "--port needs a port name"},
        {"Qt's options with one dash or two", {"-platform", "offscreen", "--style", "fusion", "--reverse"}, ""},
        {"Qt's option holding its value", {"--style=fusion", "x.cvd"}, ""},
        {"the value of Qt's option is not ours", {"--platform", "--bogus"}, ""},
        {"ours beside Qt's", {"--platform", "offscreen", "--frobnicate"}, "unknown option --frobnicate"},
        {"an option-like file after --", {"--", "--bogus"}, ""},
        {"--help is not an error", {"--help"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckArgumentsEarly(c.args).message(), c.error) << c.what;
}

}  // namespace
}  // namespace corvanta
