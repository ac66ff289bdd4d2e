#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>

namespace corvel {
namespace {

// The middle of the ink of a field's text, in pixels from the field's top.
double inkMiddle(QLineEdit& field) {
    field.ensurePolished();
    const QImage image = field.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int background = qGray(image.pixel(image.width() / 2, 3));
    int top = -1;
    int bottom = -1;
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 20; x < image.width() - 20; ++x) {
            if (qGray(image.pixel(x, y)) < background - 80) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
    }
    EXPECT_GE(top, 0) << "no text drawn";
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
    field.setFixedSize(latin);
    EXPECT_NEAR(inkMiddle(field), latin.height() / 2.0, 1.5);
}

}  // namespace
}  // namespace corvel
