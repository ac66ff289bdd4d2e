#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>

#include "customer_display/monitor_info.h"
#include "ui/screens/settings/settings_page.h"

class QLabel;

namespace corvel {

class ProgressRing;

// The monitors and the customer display: where the sale window and the display go, the display's switch and
// live status, its welcome and thank-you texts, and the advertising slides.
class ScreensTabPage : public SettingsPage {
    Q_OBJECT
public:
    ScreensTabPage(SettingsEnv env, QWidget* parent = nullptr);

    bool loading() const { return m_loading; }
    const QStringList& adImages() const { return m_images; }
    QString adsFolder() const;

    QCoro::Task<void> reload();
    QCoro::Task<void> restartDisplay();
    QCoro::Task<void> reloadAds();
    QCoro::Task<void> choosePosMonitor(QString id);
    QCoro::Task<void> editWelcome();

private:
    void showThumbnails();
    QCoro::Task<void> openAdsFolder();

    bool m_loading = true;
    QList<MonitorInfo> m_monitors;
    QStringList m_images;
    ProgressRing* m_ring = nullptr;
    std::vector<QWidget*> m_sections;
    QWidget* m_thumbs = nullptr;
    QLabel* m_adsCount = nullptr;
};

}  // namespace corvel
