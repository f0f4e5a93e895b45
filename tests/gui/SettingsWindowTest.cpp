#include <filesystem>

#include <QCheckBox>
#include <QLineEdit>

#include "FormFixture.h"
#include "util/Encoding.h"
#include "util/Files.h"

namespace {

void FillFields(TForm1& form) {
    form.ServerName->setText(QStringLiteral("s2.game.test"));
    form.UserName->setText(QStringLiteral("Вождь"));
    form.UserPassword->setText(QStringLiteral("тайна-1"));
    form.ProxyUse->setChecked(true);
    form.ProxyAdress->setText(QStringLiteral("127.0.0.1"));
    form.ProxyPort->setText(QStringLiteral("8888"));
    form.ProxyUser->setText(QStringLiteral("proxyuser"));
    form.ProxyPassword->setText(QStringLiteral("proxy-secret"));
    form.BonusRim->setChecked(true);
}

}  // namespace

TEST_F(FormTest, SavedSettingsComeBackInTheNextRun) {
    Settings saved;
    {
        auto form = MakeForm();
        FillFields(*form);
        saved = form->SettingsFromFields();
        ASSERT_TRUE(form->SaveControlClick());
    }
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    for (const char* secret : {"тайна-1", "proxy-secret"}) {
        EXPECT_EQ(bytes.find(Utf8ToCp1251(secret)), std::string::npos) << secret;
    }
    for (const std::string& line : SplitLines(Cp1251ToUtf8(bytes))) {
        EXPECT_EQ(line.find("тайна"), std::string::npos);
    }
    auto next = MakeForm();
    EXPECT_TRUE(next->eventLog().lines().empty());
    EXPECT_EQ(next->SettingsFromFields(), saved);
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Бот: Вождь"));
}

TEST_F(FormTest, APlainPasswordIsProtectedAtTheNextSave) {
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName,
                                    "UserPassword=\"open-pw\"\r\nProxyPassword=\"open-proxy\"\r\n"));
    auto form = MakeForm();
    EXPECT_EQ(form->UserPassword->text(), QStringLiteral("open-pw"));
    ASSERT_TRUE(form->SaveControlClick());
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    EXPECT_EQ(bytes.find("open-pw"), std::string::npos);
    EXPECT_EQ(bytes.find("open-proxy"), std::string::npos);
    for (const std::string& line : form->eventLog().lines()) {
        EXPECT_EQ(line.find("open-"), std::string::npos);
    }
    auto next = MakeForm();
    EXPECT_EQ(next->UserPassword->text(), QStringLiteral("open-pw"));
    EXPECT_EQ(next->ProxyPassword->text(), QStringLiteral("open-proxy"));
}

TEST_F(FormTest, ASettingsFileThatCannotBeReplacedIsReportedAndNothingIsWritten) {
    std::filesystem::create_directory(kSettingsFileName);
    auto form = MakeForm();
    EXPECT_TRUE(LastLogLine(*form).endsWith(QStringLiteral(" >>> Невозможно прочитать файл настроек")));
    MakeVillages(*form, {"A"});
    EXPECT_FALSE(form->SaveControlClick());
    EXPECT_TRUE(LastLogLine(*form).endsWith(
        QStringLiteral(" >>> Невозможно сохранить настройки, ошибка перезаписи файла")));
    EXPECT_FALSE(std::filesystem::exists(kOptionFileName));
}

TEST_F(FormTest, OptionsFollowTheVillageNamesAndKeepUnknownVillages) {
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\n"
                                                                  "Ушедшая>9;\r\nУшедшая>9/9/9/9\r\n"
                                                                  "Близнец>auto;\r\nБлизнец>2/2/2/2\r\n"
                                                                  "Бета>3;21&Склад;\r\nБета>3/3/3/3\r\n")));
    auto form = MakeForm();
    MakeVillages(*form, {"Бета", "Близнец", "Альфа", "Близнец"});
    form->ReadOptions();
    const VillageRegistries& r = form->registries();
    const QString queues[] = {QStringLiteral("3;21&Склад;"), QStringLiteral("auto;"), QStringLiteral("1;"),
                              QStringLiteral("auto;")};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(r.edit(v, kQueueEdit)->text(), queues[v]) << v;
    }
    EXPECT_EQ(r.edit(3, kProportionEdit)->text(), QStringLiteral("2/2/2/2"));
    EXPECT_EQ(r.edit(0, kProportionEdit)->text(), QStringLiteral("3/3/3/3"));

    r.edit(2, kQueueEdit)->setText(QStringLiteral("5;"));
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), Utf8ToCp1251("Бета>3;21&Склад;\r\nБета>3/3/3/3\r\n"
                                                            "Близнец>auto;\r\nБлизнец>2/2/2/2\r\n"
                                                            "Альфа>5;\r\nАльфа>1/1/1/1\r\n"
                                                            "Близнец>auto;\r\nБлизнец>2/2/2/2\r\n"
                                                            "Ушедшая>9;\r\nУшедшая>9/9/9/9\r\n"));
}

TEST_F(FormTest, SavingBeforeTheInitializationKeepsTheStoredOptions) {
    const std::string stored = Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    auto form = MakeForm();
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), stored);
    EXPECT_TRUE(std::filesystem::exists(kSettingsFileName));
}

TEST_F(FormTest, PagesNotYetFilledFromTheOptionFileLeaveItAsItIs) {
    const std::string stored = Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\nБета>2;\r\nБета>2/2/2/2\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    auto form = MakeForm();
    MakeVillages(*form, {"Альфа", "Бета"});
    form->ReadOptions();
    // A second Initialization that ends before it reads the options: Бета's new page holds copies of
    // Альфа's edits, which are not Бета's options.
    MakeVillages(*form, {"Альфа", "Бета"});
    EXPECT_EQ(form->registries().edit(1, kQueueEdit)->text(), QStringLiteral("1;"));
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), stored);

    form->ReadOptions();
    form->registries().edit(1, kQueueEdit)->setText(QStringLiteral("5;"));
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName),
              Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\nБета>5;\r\nБета>2/2/2/2\r\n"));
}
