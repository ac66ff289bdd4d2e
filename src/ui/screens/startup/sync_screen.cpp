/*
 * Shows the progress of a synchronisation as a phase text, a bar and a count. The controller's
 * listener passes changed progress to showProgress(), which turns it into m_view, sets the bar and
 * count, and ends in applyTexts(). That method also runs alone on a style change, and then draws
 * the phase from the m_view of the last progress.
 */
#include "ui/screens/startup/sync_screen.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/icon_set.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/theme/theme.h"

namespace corvel {

SyncScreen::SyncScreen(AppContext& context, QWidget* parent) : QWidget(parent) {
    const Theme& theme = Theme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(theme.px(480));
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(theme.px(12));
    m_icon = new QLabel(column);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = ScreenLayout::label(QStringLiteral("headline"), QString(), column);
    m_phase = ScreenLayout::label(QStringLiteral("body"), QString(), column);
    m_bar = new QProgressBar(column);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(theme.px(8));
    m_count = ScreenLayout::label(QStringLiteral("caption"), QString(), column);
    m_count->setLayoutDirection(Qt::LeftToRight);  // "1200 / 3400" reads the same in every language
    for (QLabel* label : {m_title, m_phase, m_count}) {
        label->setAlignment(Qt::AlignCenter);
    }
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_phase);
    layout->addSpacing(theme.px(8));
    layout->addWidget(m_bar);
    layout->addWidget(m_count);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    column->setMinimumWidth(theme.px(360));

    AppController& controller = context.appController();
    controller.listen(
        this,
        [this](const AppState* previous, const AppState& next) {
            // With no previous state there is nothing to compare, so the progress is drawn; later,
            // state changes that leave it equal are skipped.
            if (previous == nullptr || !(previous->syncProgress() == next.syncProgress())) {
                showProgress(next.syncProgress());
            }
        },
        true);
}

void SyncScreen::showProgress(const std::optional<SyncProgress>& progress) {
    m_view = SyncView::of(progress);
    if (m_view.determinate) {
        // The bar counts whole thousandths, with the rest cut off: a fraction of 0.3529 gives 352.
        m_bar->setRange(0, 1000);
        m_bar->setValue(static_cast<int>(m_view.fraction * 1000));
    } else {
        // An empty range from 0 to 0 makes QProgressBar show a moving busy indicator instead of a
        // share.
        m_bar->setRange(0, 0);
    }
    m_count->setVisible(m_view.count.has_value());
    // A left-to-right mark keeps "1200 / 3400" in that order inside right-to-left text.
    m_count->setText(m_view.count ? QChar(0x200E) + *m_view.count : QString());
    applyTexts();
}

// applyTexts() sets a style sheet on the bar, not on this widget, so the style change it causes
// goes to the bar and does not come back here.
void SyncScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyTexts();
    }
}

void SyncScreen::applyTexts() {
    const Theme& theme = Theme::of(this);
    m_icon->setPixmap(IconSet::pixmap(Icon::Sync, theme.scheme.primary, theme.px(64), devicePixelRatioF()));
    // The colours are written into the sheet as text, so a new theme needs a new sheet. The radius
    // of 4 is half the bar's height of 8, which rounds its ends.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: %3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                             .arg(theme.scheme.surfaceContainerHighest.name(), theme.scheme.primary.name())
                             .arg(theme.px(4)));
    m_title->setText(TrContext::tr(this, QStringLiteral("sync.title")));
    m_phase->setText(TrContext::tr(this, m_view.phaseKey));
}

}  // namespace corvel
