#include "ui/screens/settings/label_stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "ui/controls/buttons.h"
#include "ui/controls/icon_buttons.h"
#include "ui/screens/settings/label_job.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

LabelStepper::LabelStepper(Range range, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent), m_range(std::move(range)), m_onChanged(std::move(onChanged)) {
    const Theme& theme = Theme::of(parent ? parent : this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme.px(4));
    m_minus = Buttons::outlined(QString(), this);
    m_minus->setObjectName(QStringLiteral("minus"));
    IconButtons::setIcon(m_minus, Icon::Minus);
    m_plus = Buttons::outlined(QString(), this);
    m_plus->setObjectName(QStringLiteral("plus"));
    IconButtons::setIcon(m_plus, Icon::Plus);
    for (QPushButton* button : {m_minus, m_plus}) {
        // Square keys, sized in their own rule: the theme's padding would leave no room for the sign, and its
        // minimum sizes would replace any set in code at every polish.
        const int side = FingerSize::px(theme, 40) - 2 * theme.px(theme.shapes.borderWidth);
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; min-width: %1px; max-width: %1px; "
                                             "min-height: %1px; max-height: %1px; }")
                                  .arg(side));
    }
    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(theme.fontAt(14, 600));
    // As wide as the longest value it can show, so that the value never runs under a key.
    const QFontMetrics metrics(m_text->font());
    m_text->setFixedWidth(
        std::max(metrics.horizontalAdvance(LabelJob::stepperText(m_range.max, m_range.decimals, m_range.suffix)),
                 metrics.horizontalAdvance(LabelJob::stepperText(m_range.min, m_range.decimals, m_range.suffix))) +
        theme.px(16));
    // A number with its unit reads left to right in every language.
    m_text->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(m_minus);
    row->addWidget(m_text);
    row->addWidget(m_plus);
    connect(m_minus, &QPushButton::clicked, this,
            [this] { m_onChanged(LabelJob::stepped(m_value, m_range.step, -1)); });
    connect(m_plus, &QPushButton::clicked, this, [this] { m_onChanged(LabelJob::stepped(m_value, m_range.step, 1)); });
}

void LabelStepper::setValue(double value) {
    m_value = value;
    m_text->setText(LabelJob::stepperText(value, m_range.decimals, m_range.suffix));
    m_minus->setEnabled(LabelJob::canStep(value, m_range.step, m_range.min, m_range.max, -1));
    m_plus->setEnabled(LabelJob::canStep(value, m_range.step, m_range.min, m_range.max, 1));
}

QString LabelStepper::text() const {
    return m_text->text();
}

}  // namespace corvel
