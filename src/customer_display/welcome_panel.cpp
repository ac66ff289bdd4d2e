/*
 * Paints a logo, the company name and the welcome text as centred blocks, leaving out the logo or
 * name when it is empty. A running gap passes the spacing on, so a part left out leaves no hole.
 */
#include "customer_display/welcome_panel.h"

#include <QPainter>
#include <algorithm>

#include "customer_display/centred_content.h"
#include "customer_display/display_text.h"
#include "customer_display/logo_frame.h"

namespace corvel {

void WelcomePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), look().primary());
    // A panel 1000 wide gives texts 800; below a width of 250 the minimum of 200 applies.
    const double textWidth = std::max(200.0, width() * 0.8);
    CentredContent content;
    const LogoFrame logo(inputs().logo, 160);
    if (!logo.isEmpty()) {
        content.add({logo.size().width(), logo.size().height(), 0,
                     [logo](QPainter& p, const QRectF& box) { logo.draw(p, box.topLeft()); }});
    }
    double gap = logo.isEmpty() ? 0 : 40;
    if (!look().config().companyName.isEmpty()) {
        const DisplayText name =
            DisplayText(look().config().companyName, look().font(56, QFont::Bold), look().direction(), 2)
                .inOwnDirection();
        content.add({textWidth, name.height(textWidth), gap, [name](QPainter& p, const QRectF& box) {
                         name.draw(p, box, Qt::white, DisplayText::Place::centre);
                     }});
        // With a name the welcome text follows at 24; without one it keeps the 40 below the logo,
        // or 0 when it stands alone.
        gap = 24;
    }
    const DisplayText welcome(look().welcome(), look().font(36, QFont::Light), look().direction(), 3);
    content.add({textWidth, welcome.height(textWidth), gap, [welcome](QPainter& p, const QRectF& box) {
                     welcome.draw(p, box, QColor(255, 255, 255, 230), DisplayText::Place::centre);
                 }});
    content.paint(painter, rect());
}

}  // namespace corvel
