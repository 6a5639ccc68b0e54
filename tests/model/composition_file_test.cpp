/*
 * Checks the text format for a nine-value composition by writing and reading real files. Each test
 * gets its own folder, puts raw bytes there with Write or lets WriteCompositionFile make the file,
 * then compares values, exact text or exception type. Counting the folder's entries shows whether
 * a temporary file was left over. Bad input falls into two classes: a text that is no number gives
 * ConversionError, while wrong structure, range or size gives FileError.
 */
#include "model/composition_file.h"
#include "model/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards.
class CompositionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name plus a random number keeps runs going on at the same time out of each
        // other's folders, so the entry counts below stay exact.
        Folder = fs::temp_directory_path() /
                 ("kelvora-cps-" + std::string(info->name()) + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }

    // Binary mode puts the bytes on disk as given, so CR LF and the byte order mark reach the
    // reader unchanged. The temporary stream closes at the end of its statement, so the content is
    // complete before the path is returned.
    fs::path Write(const std::string& name, const std::string& text) const {
        const fs::path path = Folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Reads without newline translation, so a comparison also fixes the line ends. A file that
    // can't be opened gives an empty string.
    static std::string Read(const fs::path& path) {
        std::ifstream stream(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), {}};
    }
    // Counts direct entries only; a subfolder counts as one, whatever it holds.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(Folder), fs::directory_iterator{}));
    }

    fs::path Folder;
};

// In the order C, Mn, Si, Cr, Ni, Mo, W, V, Al. The zero and 1e-5 are there to fix how a bare 0
// and an exponent are written.
const CompositionFileValues Sample = {0.36, 0.65, 0.27, 1.1, 0.05, 0.2, 0, 0.007, 1e-5};

TEST_F(CompositionFileTest, WrittenFileHasTheDocumentedLayoutAndReadsBack) {
    const fs::path path = Folder / "steel.cps";
    WriteCompositionFile(path, Sample);
    EXPECT_EQ(Read(path), "Kelvora composition 1\nC = 0.36\nMn = 0.65\nSi = 0.27\nCr = 1.1\nNi = 0.05\n"
                          "Mo = 0.2\nW = 0\nV = 0.007\nAl = 1E-5\n");
    EXPECT_EQ(ReadCompositionFile(path), Sample);
    EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file is left behind";
}

TEST_F(CompositionFileTest, BoronGoesInACommentLineThatReadersOfTheNineValuesSkip) {
    const std::filesystem::path path = Folder / "boron.cps";
    WriteCompositionFile(path, Sample, 0.003);
    const std::string text = Read(path);
    // The boron line follows the nine values and begins with #, which is why a parser that knows
    // only the nine passes over it.
    EXPECT_EQ(text, FormatCompositionFile(Sample) + "# B = 0.003\n");
    EXPECT_EQ(ParseCompositionFile(text, "boron.cps"), Sample); // the nine values as ever
    double boron = 0;
    EXPECT_EQ(ReadCompositionFile(path, &boron), Sample);
    EXPECT_EQ(boron, 0.003);
    // none without the line, and no line without boron
    EXPECT_EQ(ParseCompositionFileBoron(FormatCompositionFile(Sample), "x"), 0);
    // Boron 0 means no boron: the text must be the same as when the argument is omitted.
    EXPECT_EQ(FormatCompositionFile(Sample, 0), FormatCompositionFile(Sample));
    // blanks allowed; other comments stay comments; a bad value is refused naming the line
    EXPECT_EQ(ParseCompositionFileBoron("Kelvora composition 1\n  #B=0.001 \r\n# Boron rich\n", "x"), 0.001);
    // Above the limit, below zero, and no number at all. Even the last is a FileError here,
    // whereas an unreadable value of the nine elements is a ConversionError.
    for (const char* bad : {"# B = 0.02\n", "# B = -0.001\n", "# B = x\n"}) {
        EXPECT_THROW(ParseCompositionFileBoron(std::string("Kelvora composition 1\n") + bad, "x"), FileError)
            << bad;
    }
    EXPECT_THROW(FormatCompositionFile(Sample, 0.02), FileError);
}

TEST_F(CompositionFileTest, EntryTextsAreWrittenWithAFullStopWhateverTheUsersSeparator) {
    const fs::path path = Folder / "entry.cps";
    // The entries include a leading blank, "1," for 1 and ",5" for 0.5. Their sum, 92.51, stays
    // under 100, so only the conversion is being tested.
    WriteCompositionFile(path, {"0,36", " 0,65", "0", "1,", ",5", "0", "0", "0", "90"}, ',');
    EXPECT_EQ(ReadCompositionFile(path), (CompositionFileValues{0.36, 0.65, 0, 1, 0.5, 0, 0, 0, 90}));
    EXPECT_NE(Read(path).find("C = 0.36\n"), std::string::npos);
}

TEST_F(CompositionFileTest, ReaderAcceptsAnyOrderCommentsBlankLinesCrLfAndByteOrderMark) {
    // The elements come in reverse order, a comment precedes the header and the last line has no
    // line end. The values must still land in the fixed order, C first.
    const fs::path path =
        Write("loose.cps", "\xEF\xBB\xBF# saved by hand\r\n\r\n  Kelvora composition 1  \r\n"
                           "Al=0\r\nV = 0\r\nW = 0\r\nMo = 0.25\r\n# nickel\r\nNi = 1.5\r\n"
                           "Cr = 0.9\r\nSi = 0.3\r\nMn = 0.7\r\n\tC\t=\t0.4\t");
    EXPECT_EQ(ReadCompositionFile(path), (CompositionFileValues{0.4, 0.7, 0.3, 0.9, 1.5, 0.25, 0, 0, 0}));
}

TEST_F(CompositionFileTest, MalformedFilesAreRefusedWithAMessageNamingTheFault) {
    const std::string body = "C = 0.36\nMn = 0.65\nSi = 0.27\nCr = 1.1\nNi = 0.05\nMo = 0.2\nW = 0\nV = 0\n";
    struct Case {
        const char* Name;
        std::string Text;
        bool Conversion; // ConversionError rather than FileError
        std::string Fragment;
    };
    // Each text carries one fault. A value that can't be converted, including 1E999 which
    // overflows, is a ConversionError; a readable number out of range is a FileError. The binary
    // case passes its length of 8, because the leading zero byte would otherwise end the string
    // and turn it into the empty case.
    const Case cases[] = {
        {"empty", "", false, "пуст"},
        {"no header", body + "Al = 0\n", false, "первая строка"},
        {"other version", "Kelvora composition 2\n" + body + "Al = 0\n", false, "версия «2»"},
        {"missing element", "Kelvora composition 1\n" + body, false, "не указано содержание Al"},
        {"duplicate", "Kelvora composition 1\n" + body + "Al = 0\nC = 0.4\n", false, "C указан повторно"},
        {"unknown element", "Kelvora composition 1\n" + body + "Al = 0\nCu = 0.1\n", false, "«Cu»"},
        {"wrong case", "Kelvora composition 1\n" + body + "AL = 0\n", false, "«AL»"},
        {"no equals sign", "Kelvora composition 1\n" + body + "Al 0\n", false, "строка 10"},
        {"comma decimal", "Kelvora composition 1\n" + body + "Al = 0,5\n", true, "«0,5»"},
        {"empty value", "Kelvora composition 1\n" + body + "Al =\n", true, "Al"},
        {"text value", "Kelvora composition 1\n" + body + "Al = much\n", true, "«much»"},
        {"infinite", "Kelvora composition 1\n" + body + "Al = 1E999\n", true, "Al"},
        {"negative", "Kelvora composition 1\n" + body + "Al = -0.1\n", false, "вне пределов"},
        {"above 100", "Kelvora composition 1\n" + body + "Al = 100.5\n", false, "вне пределов"},
        {"sum above 100", "Kelvora composition 1\n" + body + "Al = 99\n", false, "больше 100 %"},
        {"binary", std::string("\x00\xFF\xFE{\\rtf1", 8), false, "первая строка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path path = Write("bad.cps", c.Text);
        try {
            ReadCompositionFile(path);
            // Reached only if the reader did not throw, since a refusal jumps to one of the
            // handlers.
            ADD_FAILURE() << "accepted";
        } catch (const ConversionError& error) {
            EXPECT_TRUE(c.Conversion) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.Fragment), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("bad.cps"), std::string::npos) << error.what();
        } catch (const FileError& error) {
            EXPECT_FALSE(c.Conversion) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.Fragment), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("bad.cps"), std::string::npos) << error.what();
        }
    }
}

TEST_F(CompositionFileTest, MissingFoldersAndOversizedFilesAreRefusedBeforeReading) {
    EXPECT_THROW(ReadCompositionFile(Folder / "absent.cps"), FileError);
    EXPECT_THROW(ReadCompositionFile(Folder), FileError);
    std::string big =
        "Kelvora composition 1\nC = 0\nMn = 0\nSi = 0\nCr = 0\nNi = 0\nMo = 0\nW = 0\nV = 0\nAl = 0\n";
    // The text before this is a valid composition and the added # characters form a comment, so
    // size is the only reason to refuse it.
    big += std::string(CompositionFileMaxSize, '#');
    EXPECT_THROW(ReadCompositionFile(Write("big.cps", big)), FileError);
}

TEST_F(CompositionFileTest, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const fs::path path = Write("old.cps", "old content");
    // Not a number, out of range: refused before anything is written.
    EXPECT_THROW(WriteCompositionFile(path, {"0,36", "x", "0", "0", "0", "0", "0", "0", "0"}, ','),
                 ConversionError);
    // 101 converts well but exceeds 100, hence FileError where the "x" above gave ConversionError.
    EXPECT_THROW(WriteCompositionFile(path, {"0", "0", "0", "0", "0", "0", "0", "0", "101"}, ','), FileError);
    CompositionFileValues nan = Sample;
    // NaN compares false with both limits, so a check written as below 0 or above 100 would let it
    // through.
    nan[3] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(WriteCompositionFile(path, nan), FileError);
    // The target is a folder.
    fs::create_directories(Folder / "sub.cps");
    EXPECT_THROW(WriteCompositionFile(Folder / "sub.cps", Sample), FileError);
    // The folder does not exist: no temporary file can be made.
    EXPECT_THROW(WriteCompositionFile(Folder / "no" / "such.cps", Sample), FileError);
    EXPECT_EQ(Read(path), "old content");
    // Also shows that the missing folder "no" was not created on the way, as it would be a third
    // entry.
    EXPECT_EQ(FilesInFolder(), 2u) << "old.cps and sub.cps only";
}

TEST_F(CompositionFileTest, WritingReplacesAnExistingFile) {
    const fs::path path = Write("steel.cps", "old content");
    WriteCompositionFile(path, Sample);
    EXPECT_EQ(ReadCompositionFile(path), Sample);
    EXPECT_EQ(FilesInFolder(), 1u);
}

} // namespace
} // namespace kelvora
