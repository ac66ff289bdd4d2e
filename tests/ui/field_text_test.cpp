/*
 * Finds where the ink of a line edit's text falls by drawing the field into an image, and holds it
 * to the middle of the field for Latin and Arabic, in both layout directions. The second test
 * starts this same program again, limited to the first test, with a font configuration that forces
 * full hinting. The configuration has to be on disk and in the child's environment before the
 * child starts.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

namespace corvel {
namespace {

// The middle of the ink of a field's text, in pixels from the field's top.
double inkMiddle(QLineEdit& field) {
    // The field is never shown, so its style and font have to be settled here before it is drawn.
    field.ensurePolished();
    const QImage image = field.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Row 3 of the middle column lies above the text and gives the field's own shade. Ink must be
    // over 80 grey levels darker: on white, 255, that means below 175, which drops faint smoothed
    // edges.
    const int background = qGray(image.pixel(image.width() / 2, 3));
    int top = -1;
    int bottom = -1;
    // The skipped rows and columns keep the frame from counting as ink.
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 20; x < image.width() - 20; ++x) {
            if (qGray(image.pixel(x, y)) < background - 80) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    EXPECT_GE(top, 0) << "no text drawn";
    // Ink on rows 16 to 31 gives 23.5. With no ink both ends stay -1 and so does the result, which
    // fails the caller's check as well.
    return (top + bottom) / 2.0;
}

TEST(FieldText, ArabicSitsOnTheMiddleOfTheFieldLikeLatin) {
    struct Case {
        QString text;
        bool placeholder;
    };
    const Case cases[] = {
        {"Nadia", false},
        {"مرحبا", false},
        {"سعاد العلوي", false},
        {"ابحث عن منتج", true},
    };
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const Case& c : cases) {
            QLineEdit field;
            field.setLayoutDirection(direction);
            field.setFixedSize(300, 48);
            if (c.placeholder) {
                field.setPlaceholderText(c.text);
            } else {
                field.setText(c.text);
            }
            EXPECT_NEAR(inkMiddle(field), 24, 1.5) << c.text.toStdString() << " " << direction;
        }
    }
    // Typing Arabic moves the text, never the field.
    QLineEdit field(QStringLiteral("Nadia"));
    field.ensurePolished();
    const QSize latin = field.sizeHint();
    field.setText(QStringLiteral("مرحبا"));
    EXPECT_EQ(field.sizeHint(), latin);
    // At its own hinted height the field has little room to spare, and the expected middle becomes
    // half of that height instead of 24.
    field.setFixedSize(latin);
    EXPECT_NEAR(inkMiddle(field), latin.height() / 2.0, 1.5);
}

// A desktop whose font configuration asks for full hinting (a user's own fonts.conf) must not move the text off the
// field's middle: the check above runs again in a process that reads such a configuration.
TEST(FieldText, TheMiddleHoldsUnderADesktopsFullHinting) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("fontconfig")));
    QFile conf(home.filePath(QStringLiteral("fontconfig/fonts.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintfull</const></edit>
  </match>
</fontconfig>
)");
    // Closing writes out what is still buffered, before the child reads the file.
    conf.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter leaves this test out, so the child does not start a child of its own. It names
    // the other test by its full name and must change with it.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FieldText.ArabicSitsOnTheMiddleOfTheFieldLikeLatin")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches nothing also exits with 0, so the count shows that the test really
    // ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
}  // namespace corvel
