/*
 * Builds the preview panel once, with fixed sample texts, then adapts its margins and background
 * to the theme on each style change. The labels and the button are left out of that step; only the
 * frame's own look is set there.
 */
#include "ui/screens/settings/appearance_sample.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "ui/controls/buttons.h"
#include "ui/theme/style_sheet_builder.h"
#include "ui/theme/theme.h"

namespace corvel {

AppearanceSample::AppearanceSample(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("appearanceSample"));
    auto* row = new QHBoxLayout(this);
    auto* texts = new QVBoxLayout();
    auto* title = new QLabel(QStringLiteral("Corvel POS — مرحبا"), this);
    title->setProperty("role", "headline");
    auto* body = new QLabel(QStringLiteral("Eau minérale 1,5 L × 2   ·   قهوة مطحونة 250 غ"), this);
    body->setProperty("role", "body");
    texts->addWidget(title);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    // An amount as the till writes it, in either direction.
    QPushButton* pay = Buttons::filled(Fmt::isolated(QStringLiteral("123,45 DH")), this);
    pay->setObjectName(QStringLiteral("sampleButton"));
    row->addWidget(pay, 0, Qt::AlignVCenter);
    // Must come after the layout is installed, because applyLook sets the margins through
    // layout().
    applyLook();
}

void AppearanceSample::changeEvent(QEvent* event) {
    // A new theme reaches the panel as a style change, so the scaled sizes and the colour are read
    // again here.
    if (event->type() == QEvent::StyleChange) {
        applyLook();
    }
    QFrame::changeEvent(event);
}

void AppearanceSample::applyLook() {
    const Theme& theme = Theme::of(this);
    layout()->setContentsMargins(theme.px(20), theme.px(16), theme.px(20), theme.px(16));
    // Set on this frame alone (an object-name rule), so it never touches the labels' inherited rules.
    const QString sheet = QStringLiteral("#appearanceSample { background: %1; border-radius: %2px; }")
                              .arg(StyleSheetBuilder::css(theme.scheme.surfaceContainerHigh))
                              .arg(theme.px(16));
    // setStyleSheet itself raises a StyleChange event, which leads back here through changeEvent.
    // Skipping an identical sheet ends that loop after one round.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

}  // namespace corvel
