// The keys inside a text field: where they stand, what they leave of the field to its text, what a press does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/controls/field_key.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel {
namespace {

void applyLook(bool touch, const QString& language) {
    ThemeInputs in;
    in.language = language;
    in.touch = touch;
    ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme(in)));
}

// In touch mode the clearing key is a fingertip wide over the field's whole height, at the field's end in either
// direction; the text stops before it; it shows with the text and a press empties the field and gives it the focus.
TEST(FieldKeyTest, TheClearingKeyIsAFingertipAtTheFieldsEndAndEmptiesIt) {
    for (const QString& language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        SCOPED_TRACE(language.toStdString());
        applyLook(true, language);
        QWidget window;
        auto* field = new QLineEdit(&window);
        field->setGeometry(10, 10, 300, 50);
        FieldKey* key = FieldKey::clearing(field, QStringLiteral("clear"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_FALSE(key->isVisible()) << "an empty field has nothing to clear";
        field->setText(QStringLiteral("savon"));
        EXPECT_TRUE(key->isVisible());
        EXPECT_GE(key->width(), FingerSize::kFingertip);
        EXPECT_EQ(key->height(), field->height());
        const bool rtl = language == QLatin1String("ar");
        EXPECT_EQ(key->x(), rtl ? 0 : field->width() - key->width()) << "at the field's end";
        const QMargins margins = field->textMargins();
        EXPECT_GT(rtl ? margins.left() : margins.right(), key->width() / 2) << "the text stops before the key";
        QTest::mouseClick(key, Qt::LeftButton);
        EXPECT_EQ(field->text(), QString());
        EXPECT_FALSE(key->isVisible());
    }
    applyLook(false, QStringLiteral("fr"));
}

}  // namespace
}  // namespace corvel
