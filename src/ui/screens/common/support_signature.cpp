/*
 * Stacks two centred, wrapping labels and fills both texts and colours from the current theme,
 * translations and product data. One function does this at construction and again on a style
 * change, so text() returns what the labels last received.
 */
#include "ui/screens/common/support_signature.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/screens/common/product_info.h"
#include "ui/theme/theme.h"

namespace corvel {

SupportSignature::SupportSignature(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_product = new QLabel(this);
    m_support = new QLabel(this);
    for (QLabel* label : {m_product, m_support}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    applyLook();
}

QString SupportSignature::text() const {
    return m_product->text() + QLatin1Char('\n') + m_support->text();
}

void SupportSignature::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyLook() sets style sheets on the labels, not on this widget, so the style changes it
    // causes go to them and do not loop back here.
    if (event->type() == QEvent::StyleChange) {
        applyLook();
    }
}

void SupportSignature::applyLook() {
    const Theme& theme = Theme::of(this);
    m_product->setText(ProductInfo::title() + QLatin1Char(' ') + ProductInfo::version());
    m_support->setText(TrContext::tr(this, QStringLiteral("support.label")) + QStringLiteral(" : ") +
                       ProductInfo::supportContact());
    const QColor color = theme.scheme.outline.isValid() ? theme.scheme.outline : theme.scheme.onSurface;
    for (QLabel* label : {m_product, m_support}) {
        label->setFont(theme.fontAt(12));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        // The colour is set in a style sheet too, because a sheet inherited from an ancestor can
        // override the palette. HexArgb keeps the alpha.
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    }
}

}  // namespace corvel
