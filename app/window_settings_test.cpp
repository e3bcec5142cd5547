// The window settings' output level as the file holds it: written as decibels, read back the
// same, and any text that is no level read as 0 dB (the first start's level).
#include <QSettings>
#include <QTemporaryDir>
#include <string>

#include <gtest/gtest.h>

#include "app/window_settings.h"
#include "output/output_level.h"

namespace {

TEST(WindowSettingsTest, OutputLevelTextsReadAndWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("varnel-tone-generator.conf");
    LWindowSettings settings(path);
    EXPECT_EQ(settings.OutputLevel(), kOutputLevelMax) << "nothing kept";
    EXPECT_FALSE(settings.OutputMuted());

    struct Case {
        const char* pszText;
        int nLevel;
    };
    for (const Case& c : {Case{"-12.5", -25}, Case{"0", 0}, Case{"mute", kOutputLevelMute}, Case{"-60", -120},
                          Case{"-61", kOutputLevelMute}, Case{"3", 0}, Case{"-0.3", -1}, Case{"loud", 0},
                          Case{"nan", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.pszText);
        {
            QSettings file(path, QSettings::IniFormat);
            file.setValue("output/level", QString::fromLatin1(c.pszText));
        }
        EXPECT_EQ(settings.OutputLevel(), c.nLevel);
    }

    for (int nLevel : {-25, 0, -120, kOutputLevelMute}) {
        settings.SetOutputLevel(nLevel);
        EXPECT_EQ(settings.OutputLevel(), nLevel);
    }
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("output/level").toString(), "mute");
    settings.SetOutputLevel(-25);
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value("output/level").toString(), "-12.5");
}

}  // namespace
