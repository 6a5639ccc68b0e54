// One language per run: kelvora-cli speaks Russian under a Russian locale and English otherwise, the
// model's messages and its own alike.
#include "cli_runner.h"
#include "message_language.h"
#include "model_networks.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// What the tests compute themselves speaks the locale's language, as the runs of kelvora-cli they are
// compared with (the tests run under LC_ALL=C.UTF-8 unless one sets a Russian locale).
class LocaleLanguage : public ::testing::Environment {
public:
    void SetUp() override { SetLanguage(LanguageFromEnvironment()); }
};
[[maybe_unused]] ::testing::Environment* const InTheLocalesLanguage =
    ::testing::AddGlobalTestEnvironment(new LocaleLanguage);

// A few representative messages: the reader's, the model's range rules, the composition rule, the
// command line's own and a plausibility warning, each with its Russian and English text.
TEST(CliLanguage, EveryMessageOfARunInTheLocalesLanguage) {
    test::TempDir dir;
    test::WriteModel(dir.Path / "Nets", 17);
    const fs::path table = dir.Path / "in.csv";
    std::ofstream(table, std::ios::binary) << "id,C,Mn\nshort,0.4\nword,abc,1\nnegative,0.4,-1\n";
    const std::vector<std::string> steel = {"0.4", "0.65", "0.27", "1.05", "0", "0", "0", "0", "0"};
    const auto with = [&](std::vector<std::string> args, const std::vector<std::string>& composition) {
        args.insert(args.begin() + 1, {"--workdir", dir.Path.string()});
        args.push_back("--");
        args.insert(args.end(), composition.begin(), composition.end());
        return args;
    };
    struct Case {
        std::vector<std::string> Args;
        std::string Russian;
        std::string English;
    };
    const Case cases[] = {
        {with({"compute"}, {"abc", "0.65", "0", "0", "0", "0", "0", "0", "0"}),
         "состав: C: \"abc\" не является числом.", "composition: C: \"abc\" is not a number."},
        {with({"compute"}, {"0.4", "0.7", "0", "-50", "0", "0", "0", "0", "0"}),
         "состав: Cr = -50 % вне пределов от 0 до 100 %; это не сталь",
         "composition: Cr = -50 % is outside 0 .. 100 %; that is not a steel"},
        {with({"cct", "--grain-size", "20"}, steel), "Номер зерна 20 вне пределов от 0 до 14.",
         "Grain size number 20 is outside 0 .. 14."},
        {with({"cct", "--rates", "0"}, steel), "Скорость охлаждения 0 °C/с вне пределов",
         "Cooling rate 0 °C/s is outside"},
        {{"batch", "--workdir", dir.Path.string(), "--threads", "5000", "--input", table.string()},
         "--threads: 5000 не от 1 до 1024",
         "--threads: 5000 is not from 1 to 1024"},
        {{"batch", "--workdir", dir.Path.string(), "--input", table.string()},
         "\"строка 2: полей 2, а в заголовке 3\"",
         "\"line 2: 2 fields, the header has 3\""},
        {{"batch", "--workdir", dir.Path.string(), "--input", table.string()},
         "C: \"\"abc\"\" не является числом.",
         "C: \"\"abc\"\" is not a number."},
        {{"batch", "--workdir", dir.Path.string(), "--input", table.string()},
         "Mn = -1 % вне пределов от 0 до 100 %; это не сталь",
         "Mn = -1 % is outside 0 .. 100 %; that is not a steel"},
        {with({"compute"}, {"0.05", "0", "0", "0", "0", "0", "0", "0", "0"}),
         "message: При углероде меньше 0.1 или больше 0.7 данная модель неадекватна.",
         "message: With carbon below 0.1 or above 0.7 % the model does not hold."},
    };
    for (const Case& c : cases) {
        for (const Language language : {Language::Russian, Language::English}) {
            const std::string& expected = language == Language::Russian ? c.Russian : c.English;
            SCOPED_TRACE(expected);
            const test::ScopedLocale locale(test::LocaleOf(language));
            const test::CliRun run = test::RunCliWith(c.Args);
            const std::string said = run.Out + run.Err;
            EXPECT_NE(said.find(expected), std::string::npos) << said;
            if (language == Language::English) { // the messages; results lines are the window's
                EXPECT_EQ(test::LanguageOfText(run.Err), Language::English) << run.Err;
            }
        }
    }
}

} // namespace
} // namespace kelvora
