#include "app/composition_commands.h"
#include "window_test_support.h"

#include <QLineEdit>

#include <memory>
#include <vector>

namespace kelvora {
namespace {

class CompositionCommandsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            Edits.push_back(std::make_unique<QLineEdit>(QStringLiteral("0")));
            Fields[i] = Edits.back().get();
        }
    }
    QStringList Texts() const {
        QStringList texts;
        for (QLineEdit* field : Fields) {
            texts << field->text();
        }
        return texts;
    }
    void SetTexts(const QStringList& texts) {
        for (std::size_t i = 0; i < Fields.size(); ++i) {
            Fields[i]->setText(texts[static_cast<qsizetype>(i)]);
        }
    }
    QString PathOf(const std::string& name) const { return QString::fromStdString((Folder / name).string()); }

    std::vector<std::unique_ptr<QLineEdit>> Edits;
    CompositionFields Fields{};
};

TEST_F(CompositionCommandsTest, SavedFieldsOpenAgainInTheUsersSeparator) {
    const QStringList typed = {"0,36", "0,65", "0,27", "1,1", "0,05", "0,2", "0", "0,007", "12"};
    SetTexts(typed);
    ASSERT_TRUE(SaveCompositionCommand(nullptr, Fields, PathOf("steel.cps"), ','));
    EXPECT_EQ(Read(Folder / "steel.cps"), "Kelvora composition 1\nC = 0.36\nMn = 0.65\nSi = 0.27\nCr = 1.1\n"
                                          "Ni = 0.05\nMo = 0.2\nW = 0\nV = 0.007\nAl = 12\n");
    SetTexts({"1", "1", "1", "1", "1", "1", "1", "1", "1"});
    ASSERT_TRUE(OpenCompositionCommand(nullptr, Fields, PathOf("steel.cps"), ','));
    EXPECT_EQ(Texts(), typed);
    ASSERT_TRUE(OpenCompositionCommand(nullptr, Fields, PathOf("steel.cps"), '.'));
    EXPECT_EQ(Texts()[0], QStringLiteral("0.36"));
    EXPECT_TRUE(Recorder->Texts.empty());
}

TEST_F(CompositionCommandsTest, ANameWithoutExtensionGetsCps) {
    ASSERT_TRUE(SaveCompositionCommand(nullptr, Fields, PathOf("plain"), ','));
    EXPECT_TRUE(std::filesystem::exists(Folder / "plain.cps"));
}

TEST_F(CompositionCommandsTest, MalformedOrMissingFileGivesOneMessageAndChangesNoField) {
    const std::string body = "C = 0.36\nMn = 0.65\nSi = 0.27\nCr = 1.1\nNi = 0.05\nMo = 0.2\nW = 0\nV = 0\n";
    struct Case {
        const char* Name;
        std::string Text; // empty: no file
    };
    const Case cases[] = {
        {"missing", ""},
        {"no header", body + "Al = 0\n"},
        {"bad value after good ones", "Kelvora composition 1\n" + body + "Al = 0,5\n"},
        {"missing element", "Kelvora composition 1\n" + body},
        {"out of range", "Kelvora composition 1\n" + body + "Al = 200\n"},
    };
    const QStringList before = {"0,1", "0,2", "0,3", "0,4", "0,5", "0,6", "0,7", "0,8", "0,9"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Folder / "bad.cps");
        if (!c.Text.empty()) {
            Write("bad.cps", c.Text);
        }
        SetTexts(before);
        Recorder->Texts.clear();
        EXPECT_FALSE(OpenCompositionCommand(nullptr, Fields, PathOf("bad.cps"), ','));
        EXPECT_EQ(Texts(), before);
        ASSERT_EQ(Recorder->Texts.size(), 1u);
        EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("bad.cps")))
            << Recorder->Texts[0].toStdString();
    }
}

TEST_F(CompositionCommandsTest, AFieldThatIsNotANumberIsReportedAndTheOldFileKept) {
    Write("steel.cps", "old");
    SetTexts({"0,36", "", "0", "0", "0", "0", "0", "0", "0"});
    EXPECT_FALSE(SaveCompositionCommand(nullptr, Fields, PathOf("steel.cps"), ','));
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("Mn"))) << Recorder->Texts[0].toStdString();
    EXPECT_EQ(Read(Folder / "steel.cps"), "old");
}

TEST_F(CompositionCommandsTest, ContentsThatCannotBeASteelAreRefusedAsTheComputeRefusesThem) {
    Write("steel.cps", "old");
    SetTexts({"0,4", "0", "0", "60", "50", "0", "0", "0", "0"});
    EXPECT_FALSE(SaveCompositionCommand(nullptr, Fields, PathOf("steel.cps"), ','));
    ASSERT_EQ(Recorder->Texts.size(), 1u);
    EXPECT_TRUE(Recorder->Texts[0].contains(QStringLiteral("сумма содержаний 110.4 % больше 100 %")))
        << Recorder->Texts[0].toStdString();
    EXPECT_EQ(Read(Folder / "steel.cps"), "old");
}

TEST_F(CompositionCommandsTest, CancelledDialogDoesNothing) {
    SetTexts({"0,36", "0", "0", "0", "0", "0", "0", "0", "0"});
    EXPECT_FALSE(OpenCompositionCommand(nullptr, Fields, QString(), ','));
    EXPECT_FALSE(SaveCompositionCommand(nullptr, Fields, QString(), ','));
    EXPECT_EQ(Texts()[0], QStringLiteral("0,36"));
    EXPECT_TRUE(Recorder->Texts.empty());
}

} // namespace
} // namespace kelvora
